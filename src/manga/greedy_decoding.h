#pragma once
// Greedy decoding of the recogniser: the decoder is run step by step over the
// whole sequence so far, and each open row takes its most probable next token
// that does not repeat a run of three tokens it already holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "common/result.h"

namespace pagora {

constexpr std::int64_t kPaddingToken = 0;
constexpr std::int64_t kStartToken = 2;
constexpr std::int64_t kEndToken = 3;
constexpr int kMostDecoderSteps = 120;

// A decoder output: its shape and its 32-bit float values, which `owner`
// keeps alive (the run's outputs, or a buffer of the caller's).
struct Logits {
    std::vector<std::int64_t> shape;
    std::span<const float> values;
    std::shared_ptr<const void> owner;
};

// One decoder run over some rows of the batch: `rows` lists them (indices in
// the batch, rising) and `ids` holds their ids, `length` per row, row-major;
// the answer is the output named "logits", with their rows in that order.
using DecoderStep = std::function<Result<Logits>(std::span<const std::int64_t> ids,
                                                 std::span<const std::size_t> rows, std::size_t length)>;

// The ids that would repeat a run of three: every id that directly follows an
// earlier occurrence of the row's last two ids. Empty for rows under two ids.
std::vector<std::int64_t> banned_tokens(std::span<const std::int64_t> row);

struct TokenChoice {
    std::int64_t id = kEndToken;
    float probability = 0;
};

// The first id 1..V−1 with the strictly greatest score that is not banned
// (id 0 is never taken, NaN never wins) and its softmax probability over all
// scores; the end id with probability 0 when no id could be taken.
TokenChoice choose_token(std::span<const float> scores, std::span<const std::int64_t> banned);

struct DecodedRow {
    // Start id, chosen ids, then 0 for every step after the row ended.
    std::vector<std::int64_t> ids;
    // The probability of each id the row chose, the end id included.
    std::vector<float> probabilities;
};

// Whether a row that has chosen the end id is still run by the later steps.
enum class FinishedRows { stay, leave };

// Decodes `rows` rows from the start id until every row has chosen the end id
// or 120 steps have run. Finished rows get the id 0 at every later step; with
// FinishedRows::leave they are no longer run, which changes nothing for a
// decoder that reads each row on its own and spares its work. Fails with the
// step's own text, "bad logits" for a logits tensor without dimensions, or
// "decoder logits hold <n> values, expected <m>" when the output is shorter
// than its shape requires.
Result<std::vector<DecodedRow>> greedy_decode(std::size_t rows, const DecoderStep& step,
                                              FinishedRows finished_rows = FinishedRows::stay);

}  // namespace pagora
