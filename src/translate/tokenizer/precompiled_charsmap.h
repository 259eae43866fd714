#pragma once
// The character map of a "Precompiled" normalizer: a double-array trie whose
// keys are UTF-8 sequences and whose values are offsets into a block of
// NUL-terminated replacement strings.
//
// Blob layout (little-endian): u32 trie size in bytes, the trie's 32-bit
// units, then the replacement strings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace pagora::tokenizer {

class PrecompiledCharsmap {
public:
    // Errors: "precompiled_charsmap is too short", "precompiled_charsmap
    // trie is cut short".
    static Result<PrecompiledCharsmap> from_bytes(std::string_view blob);

    // The replacement of the shortest key that is a prefix of `chunk`, or
    // nothing when no key is.
    std::optional<std::string_view> transform(std::string_view chunk) const;

    // The whole text mapped: each grapheme cluster shorter than six bytes is
    // looked up whole first; otherwise (or without a match) each of its code
    // points is looked up alone and kept when it has no replacement.
    std::string normalize(std::string_view text) const;

private:
    std::vector<uint32_t> m_units;
    std::string m_strings;
};

// Standard base64 (padding optional); nothing on a malformed text.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace pagora::tokenizer
