#include "translate/tokenizer/piece_trie.h"

#include <algorithm>

namespace pagora::tokenizer {

uint32_t PieceTrie::child(uint32_t node, unsigned char byte) const {
    if (node == 0) return m_root[byte];
    const auto& children = m_nodes[node].children;
    auto found = std::lower_bound(children.begin(), children.end(), byte,
                                  [](const auto& entry, unsigned char value) { return entry.first < value; });
    if (found == children.end() || found->first != byte) return kNone;
    return found->second;
}

void PieceTrie::insert(std::string_view key, int64_t id) {
    uint32_t node = 0;
    for (char ch : key) {
        const auto byte = static_cast<unsigned char>(ch);
        uint32_t next = child(node, byte);
        if (next == kNone) {
            next = static_cast<uint32_t>(m_nodes.size());
            m_nodes.emplace_back();
            if (node == 0) {
                m_root[byte] = next;
            } else {
                auto& children = m_nodes[node].children;
                auto at = std::lower_bound(children.begin(), children.end(), byte,
                                           [](const auto& entry, unsigned char value) { return entry.first < value; });
                children.insert(at, {byte, next});
            }
        }
        node = next;
    }
    if (node != 0) m_nodes[node].id = id;
}

std::optional<int64_t> PieceTrie::find(std::string_view key) const {
    if (key.empty()) return std::nullopt;
    uint32_t node = 0;
    for (char ch : key) {
        node = child(node, static_cast<unsigned char>(ch));
        if (node == kNone) return std::nullopt;
    }
    if (m_nodes[node].id < 0) return std::nullopt;
    return m_nodes[node].id;
}

std::optional<std::pair<std::size_t, int64_t>> PieceTrie::longest_prefix(std::string_view text) const {
    std::optional<std::pair<std::size_t, int64_t>> best;
    for_each_prefix(text, [&](std::size_t length, int64_t id) { best = std::pair{length, id}; });
    return best;
}

}  // namespace pagora::tokenizer
