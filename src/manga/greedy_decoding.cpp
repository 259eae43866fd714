/*
 * Greedy decoding for the recogniser. banned_tokens finds the ids that would repeat a run of
 * three, and choose_token takes the best remaining id with its softmax probability. greedy_decode
 * repeatedly calls the caller's DecoderStep with the full id sequences of the running rows and
 * appends one id to every row per step. Because of that, all rows always hold the same number of
 * ids.
 */
#include "manga/greedy_decoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace pagora {

namespace {

float softmax_probability(std::span<const float> scores, float chosen) {
    float greatest = -std::numeric_limits<float>::infinity();
    for (float score : scores) {
        if (score > greatest) greatest = score;
    }
    // With a +∞ maximum, exp(∞ − ∞) would be NaN, so the +∞ scores split the probability evenly.
    // Example: for {∞, ∞, 1}, choosing ∞ gives 0.5.
    if (std::isinf(greatest) && greatest > 0) {
        // Scores of +∞ share the whole probability.
        const auto infinite = std::count(scores.begin(), scores.end(), greatest);
        return chosen == greatest ? 1.0f / static_cast<float>(infinite) : 0.0f;
    }
    // NaN scores take no share, so the probability stays within 0..1.
    float total = 0.0f;
    for (float score : scores) {
        // Subtracting the greatest score keeps every exponent at or below 0, so exp cannot
        // overflow.
        if (!std::isnan(score)) total += std::exp(score - greatest);
    }
    return std::exp(chosen - greatest) / total;
}

}  // namespace

std::vector<std::int64_t> banned_tokens(std::span<const std::int64_t> row) {
    std::vector<std::int64_t> banned;
    const std::size_t length = row.size();
    if (length < 2) return banned;
    const std::int64_t before_last = row[length - 2];
    const std::int64_t last = row[length - 1];
    // Stopping at length − 3 leaves out the final pair itself. Example: for {2,5,7,9,5,7} the pair
    // 5,7 occurs at i = 1, so 9 is banned.
    for (std::size_t i = 0; i + 2 < length; ++i) {
        if (row[i] == before_last && row[i + 1] == last) banned.push_back(row[i + 2]);
    }
    return banned;
}

TokenChoice choose_token(std::span<const float> scores, std::span<const std::int64_t> banned) {
    TokenChoice choice;
    float best = -std::numeric_limits<float>::infinity();
    bool taken = false;
    // Starting at 1 means the padding id 0 is never chosen.
    for (std::size_t v = 1; v < scores.size(); ++v) {
        if (!(scores[v] > best)) continue;
        const auto id = static_cast<std::int64_t>(v);
        // The ban is checked only for a score that beats the current best, so a banned top id lets
        // the next best through.
        if (std::find(banned.begin(), banned.end(), id) != banned.end()) continue;
        best = scores[v];
        choice.id = id;
        taken = true;
    }
    // This happens when every score is NaN, −∞ or banned, or when there is at most one score.
    if (!taken) return TokenChoice{kEndToken, 0.0f};
    choice.probability = softmax_probability(scores, best);
    return choice;
}

Result<std::vector<DecodedRow>> greedy_decode(std::size_t rows, const DecoderStep& step,
                                              FinishedRows finished_rows) {
    std::vector<DecodedRow> decoded(rows);
    // Zero rows return at once, and the step is never called.
    if (rows == 0) return decoded;
    for (DecodedRow& row : decoded) row.ids.push_back(kStartToken);
    std::vector<bool> finished(rows, false);
    std::vector<std::int64_t> ids;
    std::vector<std::size_t> running;
    for (int steps = 0; steps < kMostDecoderSteps;) {
        // Every row gains one id per step, finished or not, so the first row's length holds for
        // all.
        const std::size_t length = decoded.empty() ? 0 : decoded.front().ids.size();
        running.clear();
        for (std::size_t r = 0; r < rows; ++r) {
            // Rows are listed in rising order, as DecoderStep requires.
            if (finished_rows == FinishedRows::stay || !finished[r]) running.push_back(r);
        }
        ids.clear();
        for (std::size_t r : running) ids.insert(ids.end(), decoded[r].ids.begin(), decoded[r].ids.end());
        PAGORA_TRY(Logits logits, step(ids, running, length));
        if (logits.shape.empty()) return fail("bad logits");
        const std::int64_t last_dimension = logits.shape.back();
        const std::size_t vocabulary = last_dimension > 0 ? static_cast<std::size_t>(last_dimension) : 0;
        const std::size_t positions = running.size() * length;
        // With a vocabulary of 0 the check is skipped. Every score span is then empty, so each
        // open row takes the end id.
        if (vocabulary > 0 && (logits.values.size() / vocabulary < positions)) {
            return fail("decoder logits hold " + std::to_string(logits.values.size()) + " values, expected " +
                        std::to_string(positions) + " × " + std::to_string(vocabulary));
        }
        ++steps;
        // `k` walks `running` alongside `r`. After a running row it holds that row's batch
        // position plus one.
        for (std::size_t r = 0, k = 0; r < rows; ++r) {
            DecodedRow& row = decoded[r];
            const bool ran = k < running.size() && running[k] == r;
            if (ran) ++k;
            if (finished[r]) {
                // Finished rows get padding but no probability, so `probabilities` stops at the
                // end id.
                row.ids.push_back(kPaddingToken);
                continue;
            }
            // An open row is always running, so k ≥ 1 here. This picks the scores at the row's
            // last position. Example: with length 3 and k = 2, the offset is 5 × vocabulary.
            const std::span<const float> scores(logits.values.data() + (k * length - 1) * vocabulary, vocabulary);
            const TokenChoice choice = choose_token(scores, banned_tokens(row.ids));
            row.probabilities.push_back(choice.probability);
            if (choice.id == kEndToken) finished[r] = true;
            row.ids.push_back(choice.id);
        }
        // Without this break the loop stops after 120 steps.
        if (std::all_of(finished.begin(), finished.end(), [](bool done) { return done; })) break;
    }
    return decoded;
}

}  // namespace pagora
