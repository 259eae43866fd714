/*
 * Turns the ids a recogniser row chose into text, cleans that text, and averages the per-token
 * probabilities into one confidence. tokens_to_text joins the vocabulary pieces. clean_text then
 * normalises what they spell: white space is dropped, ellipses are expanded, and dots are folded.
 */
#include "manga/text_cleanup.h"

#include <cstddef>

#include "common/utf8.h"
#include "manga/greedy_decoding.h"

namespace pagora {

namespace {

constexpr std::int64_t kFirstTextToken = 5;
constexpr char32_t kEllipsis = U'\u2026';
constexpr char32_t kMiddleDot = U'\u30FB';

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_dot(char32_t c) { return c == U'.' || c == kMiddleDot; }

}  // namespace

std::string tokens_to_text(std::span<const std::int64_t> ids, const std::vector<std::string>& vocabulary) {
    std::string text;
    // Starts at index 1 so the start id is never written. An empty span or a single id gives "".
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const std::int64_t id = ids[i];
        if (id == kEndToken) break;
        // Negative ids are already caught by the lower bound, so the unsigned cast only widens the
        // range check against the vocabulary size.
        if (id < kFirstTextToken || static_cast<std::uint64_t>(id) >= vocabulary.size()) continue;
        std::string_view piece = vocabulary[static_cast<std::size_t>(id)];
        while (piece.starts_with("##")) piece.remove_prefix(2);
        text += piece;
    }
    return text;
}

std::string clean_text(std::string_view text) {
    std::vector<char32_t> characters;
    for (char32_t c : decode_utf8(text)) {
        if (is_white_space(c)) continue;
        if (c == kEllipsis) {
            // Expanding here lets the dot pass below treat the ellipsis as part of a run: "…・"
            // becomes a run of four and is written as "....".
            characters.insert(characters.end(), {U'.', U'.', U'.'});
            continue;
        }
        characters.push_back(c);
    }

    std::u32string out;
    for (std::size_t i = 0; i < characters.size();) {
        if (!is_dot(characters[i])) {
            if (characters[i] != U'\0') out.push_back(characters[i]);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < characters.size() && is_dot(characters[end])) ++end;
        const std::size_t run = end - i;
        // For example, "a.b" gives "a・b". A lone dot while `out` is still empty is dropped, and
        // this includes one that follows only white space or NULs, since those were never written.
        if (run >= 2) out.append(run, U'.');
        else if (!out.empty()) out.push_back(kMiddleDot);
        i = end;
    }
    return encode_utf8(out);
}

float mean_confidence(std::span<const float> probabilities) {
    if (probabilities.empty()) return 0.0f;
    double sum = 0.0;
    // Sums in double so long rows lose little to rounding before the single conversion back to
    // float.
    for (float p : probabilities) sum += p;
    return static_cast<float>(sum / static_cast<double>(probabilities.size()));
}

}  // namespace pagora
