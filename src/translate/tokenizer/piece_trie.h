#pragma once
// A byte trie over a set of strings, each with an id: exact lookups and the
// keys that are prefixes of a text. Built once; each node's children lie side
// by side in flat arrays, so a large vocabulary stays compact.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::tokenizer {

class PieceTrie {
public:
    PieceTrie() = default;

    // Empty keys are left out; a key given twice keeps the later id.
    static PieceTrie build(std::vector<std::pair<std::string_view, int64_t>> entries);

    std::optional<int64_t> find(std::string_view key) const;

    // Calls `visit(length, id)` for every key that is a prefix of `text`,
    // shortest first.
    template <typename Visit>
    void for_each_prefix(std::string_view text, Visit&& visit) const {
        uint32_t node = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            node = child(node, static_cast<unsigned char>(text[i]));
            if (node == kNone) return;
            if (m_ids[node] >= 0) visit(i + 1, static_cast<int64_t>(m_ids[node]));
        }
    }

    // Length of the longest key that is a prefix of `text` and its id.
    std::optional<std::pair<std::size_t, int64_t>> longest_prefix(std::string_view text) const;

    bool empty() const { return m_ids.size() <= 1; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    uint32_t child(uint32_t node, unsigned char byte) const;

    // Per node (0 is the root): the byte leading to it, its id or -1, and
    // where its children begin and how many there are.
    std::vector<unsigned char> m_labels{0};
    std::vector<int32_t> m_ids{-1};
    std::vector<uint32_t> m_first_child{0};
    std::vector<uint16_t> m_child_count{0};
    // The root's children by byte, for the first step of every search.
    std::vector<uint32_t> m_root = std::vector<uint32_t>(256, kNone);
};

}  // namespace pagora::tokenizer
