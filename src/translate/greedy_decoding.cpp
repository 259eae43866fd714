/*
 * Translates texts by greedy decoding. The inputs are prefixed, grouped by length, and each group
 * is encoded once and then decoded one token per row per step. Each step gathers every possible
 * decoder input: the current tokens, the encoder mask and hidden states, the per-layer caches and
 * the branch switch. It then drops the inputs the chosen session does not declare. The last
 * position's logits pick each row's next token, and the step's cache outputs feed the next step.
 * The outputs of step 0 and of the latest step are held in shared pointers, because the cache
 * pointers refer into them.
 */
#include "translate/greedy_decoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "translate/target_tag.h"

namespace pagora {

namespace {

// The eight input and output names of one decoder layer, built once per group so that the step
// loop does not rebuild strings.
struct LayerNames {
    std::string past_decoder_key, past_decoder_value, past_encoder_key, past_encoder_value;
    std::string present_decoder_key, present_decoder_value, present_encoder_key, present_encoder_value;
};

// With layers = 2, entry 1 holds "past_key_values.1.decoder.key" through
// "present.1.encoder.value"; the cache vectors index these pairs as 2 i (key) and 2 i + 1 (value).
std::vector<LayerNames> layer_names(std::size_t layers) {
    std::vector<LayerNames> names;
    for (std::size_t i = 0; i < layers; ++i) {
        const std::string n = std::to_string(i);
        names.push_back({"past_key_values." + n + ".decoder.key", "past_key_values." + n + ".decoder.value",
                         "past_key_values." + n + ".encoder.key", "past_key_values." + n + ".encoder.value",
                         "present." + n + ".decoder.key", "present." + n + ".decoder.value",
                         "present." + n + ".encoder.key", "present." + n + ".encoder.value"});
    }
    return names;
}

// Formats {8, 16, 1, 64} as "[8, 16, 1, 64]" for error texts.
std::string shape_text(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

// A cache output fed back as the next step's input: a float tensor of rank 4
// with one entry per row.
Result<const OrtValue*> cache_output(const SessionOutputs& outputs, const std::string& name, std::size_t rows) {
    PAGORA_TRY(const OrtValue* value, outputs.named(name));
    PAGORA_TRY(TensorLayout layout, tensor_layout(value));
    // Only the element type, the rank and the row count are checked; the other dimensions go back
    // to the model as it returned them.
    if (layout.element_type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || layout.shape.size() != 4 ||
        layout.shape[0] != static_cast<std::int64_t>(rows)) {
        return fail("output " + name + " of shape " + shape_text(layout.shape) + " is not a cache for " +
                    std::to_string(rows) + " rows");
    }
    // The pointer is owned by `outputs`, which must stay alive for as long as the next step reads
    // it.
    return value;
}

// A linear search of the declared input names, used to drop the inputs a session does not take.
bool takes(const Session& session, std::string_view input) {
    const auto& names = session.input_names();
    return std::find(names.begin(), names.end(), input) != names.end();
}

// A view of the logits' floats, borrowed from the outputs they were read from; row r, position p
// starts at (r * positions + p) * vocabulary.
struct Logits {
    std::span<const float> values;
    std::size_t positions = 0;
    std::size_t vocabulary = 0;
};

Result<Logits> read_logits(const SessionOutputs& outputs, std::size_t rows) {
    PAGORA_TRY(const OrtValue* value, outputs.named("logits"));
    PAGORA_TRY(TensorLayout layout, tensor_layout(value));
    if (layout.shape.size() < 2) return fail("bad logits");
    PAGORA_TRY(auto values, float_values(value));
    Logits logits{values, static_cast<std::size_t>(layout.shape[1]), static_cast<std::size_t>(layout.shape.back())};
    // Zero sizes would divide by zero; otherwise the floored divisions require at least rows *
    // positions * vocabulary floats, so 8 rows, 3 positions and 1000 entries need 24000.
    if (logits.positions == 0 || logits.vocabulary == 0 ||
        values.size() / logits.positions / logits.vocabulary < rows) {
        return fail("logits of shape " + shape_text(layout.shape) + " do not hold " + std::to_string(rows) + " rows");
    }
    return logits;
}

}  // namespace

// Prefix "translate" and text "hi" give "translate hi"; a present but empty prefix still adds the
// space.
std::vector<std::string> prefixed_inputs(const std::vector<std::string>& texts,
                                         const std::optional<std::string>& prefix) {
    std::vector<std::string> inputs;
    inputs.reserve(texts.size());
    for (const std::string& text : texts) inputs.push_back(prefix ? *prefix + " " + text : text);
    return inputs;
}

// Texts of similar length share a group, so less padding goes to the longest. Lengths 5, 2, 5 give
// the order 1, 0, 2, and 20 inputs give groups of 8, 8 and 4.
std::vector<std::vector<std::size_t>> plan_translation_groups(const std::vector<std::string>& inputs) {
    std::vector<std::size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return inputs[a].size() < inputs[b].size(); });
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t start = 0; start < order.size(); start += TRANSLATION_GROUP_SIZE) {
        const std::size_t end = std::min(order.size(), start + TRANSLATION_GROUP_SIZE);
        groups.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(start),
                            order.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return groups;
}

// Longest 3 gives last step 15, so up to 16 decoder runs.
std::size_t decoder_step_limit(std::size_t longest) { return std::min<std::size_t>(2 * longest, 390) + 9; }

std::int64_t greedy_choice(std::span<const float> scores, std::int64_t pad_token_id) {
    // The greatest score first, then the first index that holds it: the same
    // choice as keeping each score strictly greater than the best so far, but
    // over eight independent maxima, which a vocabulary of tens of thousands
    // of entries at every step of every row goes through several times faster.
    const float lowest = -std::numeric_limits<float>::infinity();
    // A negative pad id maps to scores.size(), so no index is excluded.
    const std::size_t pad = pad_token_id >= 0 ? static_cast<std::size_t>(pad_token_id) : scores.size();
    // Finds the maximum over [begin, end) in eight lanes, and the tail goes into lane 0; a NaN
    // never replaces a lane because its comparison is false.
    const auto greatest = [&](std::size_t begin, std::size_t end) {
        float lanes[8] = {lowest, lowest, lowest, lowest, lowest, lowest, lowest, lowest};
        std::size_t k = begin;
        for (; k + 8 <= end; k += 8) {
            for (std::size_t j = 0; j < 8; ++j) lanes[j] = scores[k + j] > lanes[j] ? scores[k + j] : lanes[j];
        }
        for (; k < end; ++k) lanes[0] = scores[k] > lanes[0] ? scores[k] : lanes[0];  // false for NaN
        return *std::max_element(std::begin(lanes), std::end(lanes));
    };
    // Splitting around pad keeps its score out of the maximum: with pad 1 over {0.2, 0.9, 0.5},
    // only 0.2 and 0.5 compete, so best is 0.5.
    const std::size_t split = std::min(pad, scores.size());
    const float after_pad = split < scores.size() ? greatest(split + 1, scores.size()) : lowest;
    const float best = std::max(greatest(0, split), after_pad);
    // Empty scores, or scores that are all NaN or -infinity apart from pad, leave best at
    // -infinity and answer 0.
    if (!(best > lowest)) return 0;
    // The pad index is skipped because it may hold the same value as best; in the example above
    // this returns index 2.
    for (std::size_t k = 0; k < scores.size(); ++k) {
        if (scores[k] == best && k != pad) return static_cast<std::int64_t>(k);
    }
    return 0;
}

// A limit of 0 means no limit. Six ids a to f with limit 4 become {a, b, c, f}.
void cut_to_position_limit(std::vector<std::int64_t>& ids, std::size_t limit) {
    if (limit == 0 || ids.size() <= limit) return;
    const std::int64_t last = ids.back();
    ids.resize(limit - 1);
    ids.push_back(last);
}

Result<std::vector<std::string>> generate_translations(const TranslationModel& model,
                                                       std::span<const std::string> texts) {
    // An empty group runs neither session.
    const std::size_t rows = texts.size();
    if (rows == 0) return std::vector<std::string>();

    std::vector<std::vector<std::int64_t>> encoded;
    // Starting at 1 gives the tensors at least one column even when every encoding is empty.
    std::size_t longest = 1;
    for (const std::string& text : texts) {
        PAGORA_TRY(std::vector<std::int64_t> ids, encode_source_text(model.tokenizer, text));
        cut_to_position_limit(ids, model.max_positions);
        longest = std::max(longest, ids.size());
        encoded.push_back(std::move(ids));
    }
    const auto n = static_cast<std::int64_t>(rows);
    const auto l = static_cast<std::int64_t>(longest);
    // Rows are padded with the pad id and masked with 0: a row of 3 tokens in a group whose
    // longest has 5 gets the mask 1, 1, 1, 0, 0.
    std::vector<std::int64_t> input_ids(rows * longest, model.pad_token_id);
    std::vector<std::int64_t> attention_mask(rows * longest, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        std::copy(encoded[r].begin(), encoded[r].end(), input_ids.begin() + static_cast<std::ptrdiff_t>(r * longest));
        std::fill_n(attention_mask.begin() + static_cast<std::ptrdiff_t>(r * longest), encoded[r].size(), 1);
    }
    PAGORA_TRY(Tensor input_ids_tensor, Tensor::int64(std::move(input_ids), {n, l}));
    PAGORA_TRY(Tensor mask_tensor, Tensor::int64(std::move(attention_mask), {n, l}));

    const SessionInput encoder_inputs[] = {{"input_ids", input_ids_tensor.value()},
                                           {"attention_mask", mask_tensor.value()}};
    PAGORA_TRY(SessionOutputs encoded_outputs, model.encoder.run(encoder_inputs));
    // Output 0 becomes the hidden states for every step; the float read below fails the group
    // early if that output is not floats.
    const OrtValue* hidden_states = encoded_outputs.at(0);
    if (hidden_states == nullptr) return fail("the encoder has no output");
    PAGORA_CHECK(float_values(hidden_states));

    const auto heads = static_cast<std::int64_t>(model.decoder_attention_heads);
    const auto head_size = static_cast<std::int64_t>(model.head_size);
    // One zero tensor of shape [n, heads, 1, head_size] stands for every past input at step 0.
    PAGORA_TRY(Tensor empty_cache,
               Tensor::float32(std::vector<float>(rows * model.decoder_attention_heads * model.head_size, 0.0f),
                               {n, heads, 1, head_size}));
    // The two switch tensors are built once and chosen per step.
    PAGORA_TRY(Tensor first_step, Tensor::boolean({false}, {1}));
    PAGORA_TRY(Tensor later_step, Tensor::boolean({true}, {1}));
    const std::vector<LayerNames> names = layer_names(model.decoder_layers);

    std::vector<std::int64_t> current(rows, model.decoder_start_token_id);
    std::vector<bool> finished(rows, false);
    std::vector<std::vector<std::int64_t>> output_ids(rows);
    // Step 0's outputs hold the cross-attention cache for every later step;
    // the previous step's outputs hold the decoder cache.
    std::shared_ptr<SessionOutputs> first_outputs;
    std::shared_ptr<SessionOutputs> previous_outputs;
    // These vectors hold key and value pointers per layer, pointing into first_outputs or
    // previous_outputs, which keep those outputs alive.
    std::vector<const OrtValue*> decoder_cache(2 * names.size(), empty_cache.value());
    std::vector<const OrtValue*> encoder_cache(2 * names.size(), empty_cache.value());

    const std::size_t last_step = decoder_step_limit(longest);
    std::vector<SessionInput> inputs;
    for (std::size_t step = 0;; ++step) {
        // The current tokens are rebuilt as an [n, 1] tensor at each step.
        PAGORA_TRY(Tensor current_tensor, Tensor::int64(current, {n, 1}));
        inputs.clear();
        inputs.push_back({"encoder_attention_mask", mask_tensor.value()});
        inputs.push_back({"input_ids", current_tensor.value()});
        inputs.push_back({"encoder_hidden_states", hidden_states});
        for (std::size_t i = 0; i < names.size(); ++i) {
            inputs.push_back({names[i].past_decoder_key, decoder_cache[2 * i]});
            inputs.push_back({names[i].past_decoder_value, decoder_cache[2 * i + 1]});
            inputs.push_back({names[i].past_encoder_key, encoder_cache[2 * i]});
            inputs.push_back({names[i].past_encoder_value, encoder_cache[2 * i + 1]});
        }
        // The switch is always added; the filter below removes it for a session that does not
        // declare it.
        inputs.push_back({"use_cache_branch", step > 0 ? later_step.value() : first_step.value()});

        // The steps after the first go through the cached branch on its own
        // when the model has it. A branch on its own takes only the inputs it
        // reads (the first step's takes neither the switch nor the caches).
        const Session* decoder = step > 0 && model.decoder.cached ? &*model.decoder.cached : &model.decoder.first;
        // The merged decoder keeps every input, while a promoted branch keeps only the subset it
        // declares.
        std::erase_if(inputs, [&](const SessionInput& input) { return !takes(*decoder, input.name); });
        PAGORA_TRY(SessionOutputs step_outputs, decoder->run(inputs));
        // A shared pointer lets step 0's outputs outlive later steps as first_outputs.
        auto outputs = std::make_shared<SessionOutputs>(std::move(step_outputs));
        PAGORA_TRY(Logits logits, read_logits(*outputs, rows));

        for (std::size_t r = 0; r < rows; ++r) {
            // With 4 positions and a vocabulary of 1000, row 1 reads from (1 * 4 + 3) * 1000 =
            // 7000.
            const std::size_t start = (r * logits.positions + logits.positions - 1) * logits.vocabulary;
            const std::int64_t choice =
                greedy_choice(logits.values.subspan(start, logits.vocabulary), model.pad_token_id);
            // A choice made after a row has finished is ignored, and the end-of-sentence token
            // never enters the output.
            if (!finished[r]) {
                if (choice == model.eos_token_id) finished[r] = true;
                else output_ids[r].push_back(choice);
            }
            // Finished rows keep feeding the end-of-sentence token so that the batch stays [n, 1].
            current[r] = finished[r] ? model.eos_token_id : choice;
        }

        for (std::size_t i = 0; i < names.size(); ++i) {
            PAGORA_TRY(decoder_cache[2 * i], cache_output(*outputs, names[i].present_decoder_key, rows));
            PAGORA_TRY(decoder_cache[2 * i + 1], cache_output(*outputs, names[i].present_decoder_value, rows));
            // The cross-attention cache is taken from step 0 only; later steps' encoder outputs
            // are not read.
            if (step == 0) {
                PAGORA_TRY(encoder_cache[2 * i], cache_output(*outputs, names[i].present_encoder_key, rows));
                PAGORA_TRY(encoder_cache[2 * i + 1], cache_output(*outputs, names[i].present_encoder_value, rows));
            }
        }
        if (step == 0) first_outputs = outputs;
        // The new cache pointers were read before this assignment releases the step before;
        // without it, they would dangle.
        previous_outputs = std::move(outputs);

        if (std::all_of(finished.begin(), finished.end(), [](bool done) { return done; })) break;
        // The loop stops at last_step, so the decoder runs at most last_step + 1 times; rows still
        // unfinished keep what they produced.
        if (step == last_step) break;
    }

    std::vector<std::string> translations;
    translations.reserve(rows);
    for (const auto& ids : output_ids) translations.push_back(model.tokenizer.decode(ids, true));
    return translations;
}

Result<std::vector<std::string>> translate_in_batches(TranslateState& state, const TranslationModel& model,
                                                      const std::vector<std::string>& texts,
                                                      const std::optional<std::string>& prefix) {
    // The lock is held across every group, so runs on one state do not overlap.
    std::lock_guard run(state.run_mutex());
    const std::vector<std::string> inputs = prefixed_inputs(texts, prefix);
    std::vector<std::string> answers(texts.size());
    // Groups run in turn; a failing group returns at once and discards the answers already made.
    for (const auto& group : plan_translation_groups(inputs)) {
        std::vector<std::string> group_inputs;
        for (std::size_t index : group) group_inputs.push_back(inputs[index]);
        PAGORA_TRY(auto translations, generate_translations(model, group_inputs));
        // Each translation goes back to its text's original index, undoing the length sort.
        for (std::size_t i = 0; i < group.size(); ++i) answers[group[i]] = std::move(translations[i]);
    }
    return answers;
}

}  // namespace pagora
