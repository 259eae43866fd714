#pragma once
// A byte trie over a set of strings, each with an id: exact lookups and the
// keys that are prefixes of a text.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pagora::tokenizer {

class PieceTrie {
public:
    // Adds `key` with `id`; a key added again keeps the later id.
    void insert(std::string_view key, int64_t id);

    std::optional<int64_t> find(std::string_view key) const;

    // Calls `visit(length, id)` for every key that is a prefix of `text`,
    // shortest first.
    template <typename Visit>
    void for_each_prefix(std::string_view text, Visit&& visit) const {
        uint32_t node = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            node = child(node, static_cast<unsigned char>(text[i]));
            if (node == kNone) return;
            if (m_nodes[node].id >= 0) visit(i + 1, m_nodes[node].id);
        }
    }

    // Length of the longest key that is a prefix of `text` and its id.
    std::optional<std::pair<std::size_t, int64_t>> longest_prefix(std::string_view text) const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Node {
        int64_t id = -1;
        // Children sorted by byte.
        std::vector<std::pair<unsigned char, uint32_t>> children;
    };

    uint32_t child(uint32_t node, unsigned char byte) const;

    std::vector<Node> m_nodes{Node{}};
    // The root's children by byte, for the first step of every search.
    std::vector<uint32_t> m_root = std::vector<uint32_t>(256, kNone);
};

}  // namespace pagora::tokenizer
