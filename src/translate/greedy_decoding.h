#pragma once
// Batched greedy translation with an encoder and a merged decoder that keeps
// a key/value cache between steps.
//
// Tensors of one group of N texts whose longest has L tokens (row-major):
//   encoder   input_ids, attention_mask      int64 [N, L]
//             output 0                       float [N, L, d_model]
//   decoder   encoder_attention_mask         int64 [N, L]
//             input_ids                      int64 [N, 1]   current token of each row
//             encoder_hidden_states          float, the encoder output
//             past_key_values.{i}.decoder.key/value   float [N, heads, D, head size]
//             past_key_values.{i}.encoder.key/value   float [N, heads, E, head size]
//             use_cache_branch               bool [1]       false at step 0 only
//             logits                         float [N, S, V]
//             present.{i}.decoder/encoder.key/value   float [N, heads, positions, head size]
// At step 0 every past input is zeros with D = E = 1; later the decoder cache
// is the previous step's present values and the cross-attention cache is
// step 0's, both fed back with the shapes the model returned.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "translate/translate_state.h"

namespace pagora {

inline constexpr std::size_t TRANSLATION_GROUP_SIZE = 8;

// The texts as the tokenizer gets them: "<prefix> <text>", or the text alone
// without a prefix.
std::vector<std::string> prefixed_inputs(const std::vector<std::string>& texts, const std::optional<std::string>& prefix);

// Indices of the inputs sorted by byte length (stable, shortest first), cut
// into consecutive groups of TRANSLATION_GROUP_SIZE; the last holds the rest.
std::vector<std::vector<std::size_t>> plan_translation_groups(const std::vector<std::string>& inputs);

// The last step index of a group whose longest text has `longest` tokens:
// min(2 L, 390) + 9, so the decoder runs at most min(2 L + 10, 400) times.
std::size_t decoder_step_limit(std::size_t longest);

// The greedy choice over one row's scores: the highest score, the lower index
// on ties, never the pad id, never NaN; 0 when no score beats -infinity.
std::int64_t greedy_choice(std::span<const float> scores, std::int64_t pad_token_id);

// Cuts an encoding longer than `limit` tokens to its first limit - 1 tokens
// and its last one (the end-of-sentence token).
void cut_to_position_limit(std::vector<std::int64_t>& ids, std::size_t limit);

// Translates one group (1 to 8 texts) and answers in the group's order.
// Texts: the tokenizer's, the runtime's, "bad logits" (logits of rank < 2),
// or a text naming the output that does not fit the shapes above.
Result<std::vector<std::string>> generate_translations(const TranslationModel& model,
                                                       std::span<const std::string> texts);

// Translates every text with the model, group by group, holding the state's
// run mutex throughout; answers in input order. The first failing group fails
// the whole run. Blocking work.
Result<std::vector<std::string>> translate_in_batches(TranslateState& state, const TranslationModel& model,
                                                      const std::vector<std::string>& texts,
                                                      const std::optional<std::string>& prefix);

}  // namespace pagora
