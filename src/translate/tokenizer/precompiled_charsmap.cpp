/*
 * Loads and applies a character map stored as a little-endian array of 32-bit trie units followed
 * by a pool of replacement strings ended by NUL bytes. It also decodes the base64 text the map
 * arrives in. from_bytes splits the blob into m_units and m_strings, and transform walks a chunk's
 * bytes through the units to find a replacement. normalize drives transform over grapheme clusters
 * and then code points.
 */
#include "translate/tokenizer/precompiled_charsmap.h"

#include <cstring>

#include "common/utf8.h"
#include "translate/tokenizer/unicode_text.h"

namespace pagora::tokenizer {

namespace {

// Fields of one double-array unit.
bool unit_has_leaf(uint32_t unit) { return ((unit >> 8) & 1) != 0; }
// unit_value keeps the low 31 bits.
uint32_t unit_value(uint32_t unit) { return unit & ((1U << 31) - 1); }
// unit_label keeps bit 31 and the low byte, so a unit with bit 31 set never equals a byte label.
uint32_t unit_label(uint32_t unit) { return unit & ((1U << 31) | 0xFF); }
// Takes the bits from 10 up and shifts them left by 8 when bit 9 is set, or by 0 otherwise: (1 <<
// 9) >> 6 is 8.
uint32_t unit_offset(uint32_t unit) { return (unit >> 10) << ((unit & (1U << 9)) >> 6); }

// The caller must ensure that four bytes exist from at.
uint32_t read_u32(std::string_view bytes, std::size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

}  // namespace

Result<PrecompiledCharsmap> PrecompiledCharsmap::from_bytes(std::string_view blob) {
    // The first four bytes give the size of the unit array in bytes.
    if (blob.size() < 4) return fail("precompiled_charsmap is too short");
    const uint32_t trie_size = read_u32(blob, 0);
    // The size must be a whole number of units and must fit after the header. blob.size() - 4
    // cannot wrap because the size is at least 4. For example, a 20-byte blob with trie_size 12
    // gives 3 units and a 4-byte string pool.
    if (trie_size % 4 != 0 || trie_size > blob.size() - 4) return fail("precompiled_charsmap trie is cut short");
    PrecompiledCharsmap map;
    map.m_units.resize(trie_size / 4);
    for (std::size_t i = 0; i < map.m_units.size(); ++i) map.m_units[i] = read_u32(blob, 4 + i * 4);
    // Every byte after the units belongs to the string pool, which may be empty.
    map.m_strings.assign(blob.substr(4 + trie_size));
    return map;
}

std::optional<std::string_view> PrecompiledCharsmap::transform(std::string_view chunk) const {
    // An empty map matches nothing.
    if (m_units.empty()) return std::nullopt;
    std::size_t node = 0;
    node ^= unit_offset(m_units[0]);
    for (char ch : chunk) {
        const auto byte = static_cast<unsigned char>(ch);
        // A NUL byte stops the walk with no match.
        if (byte == 0) break;
        node ^= byte;
        // Each index is bounds-checked, so a malformed map gives no match instead of a read past
        // m_units.
        if (node >= m_units.size()) return std::nullopt;
        const uint32_t unit = m_units[node];
        if (unit_label(unit) != byte) return std::nullopt;
        node ^= unit_offset(unit);
        if (node >= m_units.size()) return std::nullopt;
        // The search ends at the first unit on the path with the leaf flag. The value of the unit
        // at the next node is an offset into m_strings.
        if (unit_has_leaf(unit)) {
            const uint32_t offset = unit_value(m_units[node]);
            // An offset past the pool gives an empty replacement, which removes the chunk from the
            // output.
            if (offset >= m_strings.size()) return std::string_view();
            const char* start = m_strings.data() + offset;
            const std::size_t limit = m_strings.size() - offset;
            const void* nul = std::memchr(start, 0, limit);
            // The replacement runs to the next NUL, or to the end of the pool if there is none.
            const std::size_t length = nul ? static_cast<const char*>(nul) - start : limit;
            return std::string_view(start, length);
        }
    }
    return std::nullopt;
}

std::string PrecompiledCharsmap::normalize(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // Works per grapheme cluster so that a whole cluster can map to one replacement.
        const std::size_t cluster_length = grapheme_length_at(text, at);
        const std::string_view cluster = text.substr(at, cluster_length);
        at += cluster_length;
        // Clusters of 6 bytes or more skip the whole-cluster lookup and go straight to single code
        // points.
        if (cluster.size() < 6) {
            if (auto replacement = transform(cluster)) {
                out.append(*replacement);
                continue;
            }
        }
        // For each code point, a matched one is replaced and an unmatched one is copied unchanged.
        std::size_t inner = 0;
        while (inner < cluster.size()) {
            const std::size_t length = decode_utf8_at(cluster, inner).length;
            const std::string_view part = cluster.substr(inner, length);
            if (auto replacement = transform(part)) {
                out.append(*replacement);
            } else {
                out.append(part);
            }
            inner += length;
        }
    }
    return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
    auto value_of = [](char ch) -> int {
        if (ch >= 'A' && ch <= 'Z') return ch - 'A';
        if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
        if (ch >= '0' && ch <= '9') return ch - '0' + 52;
        if (ch == '+') return 62;
        if (ch == '/') return 63;
        return -1;
    };
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t buffer = 0;
    int bits = 0;
    for (char ch : text) {
        const int value = value_of(ch);
        if (value < 0) return std::nullopt;
        // Bits collect in buffer, and a byte is emitted whenever 8 are available. The mask
        // discards the older bits still left in buffer.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // After n characters, 6, 4, 2 or 0 bits are left over. Six means one dangling character, as
    // with 5 characters, and is rejected. Two or four leftover bits are dropped.
    if (bits >= 6) return std::nullopt;
    return out;
}

}  // namespace pagora::tokenizer
