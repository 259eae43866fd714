#pragma once
// From the ids a recogniser row chose to the text and confidence answered.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pagora {

// The vocabulary strings of the ids after the start id, up to the first end
// id, passing over ids below 5 and ids outside the vocabulary; every leading
// "##" of a string is removed; the strings are joined without separators.
std::string tokens_to_text(std::span<const std::int64_t> ids, const std::vector<std::string>& vocabulary);

// Removes every white-space character (the Unicode White_Space property),
// writes "…" as "...", writes a run of two or more "." or "・" as as many
// full stops and a single one as "・" (dropped at the very start), and drops
// U+0000. `text` is valid UTF-8.
std::string clean_text(std::string_view text);

// The mean of the probabilities, 0 for none.
float mean_confidence(std::span<const float> probabilities);

}  // namespace pagora
