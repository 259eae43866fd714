/*
 * Builds and searches the flat-array byte trie. build sorts and deduplicates the keys, then
 * creates nodes from an explicit stack so that each node's children are appended as one contiguous
 * run in ascending label order. child relies on that order for its binary search. find and
 * for_each_prefix walk nodes one byte at a time through child.
 */
#include "translate/tokenizer/piece_trie.h"

#include <algorithm>

namespace pagora::tokenizer {

PieceTrie PieceTrie::build(std::vector<std::pair<std::string_view, int64_t>> entries) {
    PieceTrie trie;
    std::erase_if(entries, [](const auto& entry) { return entry.first.empty(); });
    // Sorted by key; of equal keys only the last one given stays.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::pair<std::string_view, int64_t>> unique;
    unique.reserve(entries.size());
    // The sort is stable, so equal keys stay in input order, and overwriting here leaves the last
    // id given.
    for (const auto& entry : entries) {
        if (!unique.empty() && unique.back().first == entry.first) {
            unique.back().second = entry.second;
        } else {
            unique.push_back(entry);
        }
    }

    // Each node covers a range of keys sharing its prefix; its children are
    // made side by side, then each child's range is taken up in turn. At
    // most one node per key byte, so the arrays never grow past that.
    std::size_t key_bytes = 1;
    // The starting 1 is the root's slot.
    for (const auto& entry : unique) key_bytes += entry.first.size();
    trie.m_labels.reserve(key_bytes);
    trie.m_ids.reserve(key_bytes);
    trie.m_first_child.reserve(key_bytes);
    trie.m_child_count.reserve(key_bytes);
    struct Pending {
        uint32_t node;
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
    };
    // pending is a stack. All of a node's children are created before any of them is popped, which
    // keeps each run of siblings contiguous.
    std::vector<Pending> pending{{0, 0, unique.size(), 0}};
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        std::size_t at = current.begin;
        // In sorted order, a key equal to the range's shared prefix comes first, so only the first
        // entry can end at this node. For example, with keys "a", "ab" and "b", the node for 'a'
        // takes the id of "a", then its rest [1,2) yields one child 'b'.
        if (at < current.end && unique[at].first.size() == current.depth) {
            trie.m_ids[current.node] = static_cast<int32_t>(unique[at].second);
            ++at;
        }
        // Children start at the next free index, since they are pushed right after this.
        trie.m_first_child[current.node] = static_cast<uint32_t>(trie.m_ids.size());
        uint16_t count = 0;
        while (at < current.end) {
            const auto byte = static_cast<unsigned char>(unique[at].first[current.depth]);
            std::size_t group_end = at;
            // Entries with the same byte at this depth are adjacent after sorting, and each such
            // group becomes one child.
            while (group_end < current.end &&
                   static_cast<unsigned char>(unique[group_end].first[current.depth]) == byte) {
                ++group_end;
            }
            const auto node = static_cast<uint32_t>(trie.m_ids.size());
            trie.m_labels.push_back(byte);
            trie.m_ids.push_back(-1);
            trie.m_first_child.push_back(0);
            trie.m_child_count.push_back(0);
            // Root children are also stored in the 256-entry table so the first step needs no
            // search.
            if (current.node == 0) trie.m_root[byte] = node;
            pending.push_back(Pending{node, at, group_end, current.depth + 1});
            ++count;
            at = group_end;
        }
        trie.m_child_count[current.node] = count;
    }
    return trie;
}

uint32_t PieceTrie::child(uint32_t node, unsigned char byte) const {
    // The root uses the table. Any other node binary-searches the sorted labels in its run of
    // children.
    if (node == 0) return m_root[byte];
    const uint32_t first = m_first_child[node];
    const auto begin = m_labels.begin() + first;
    const auto end = begin + m_child_count[node];
    const auto found = std::lower_bound(begin, end, byte);
    if (found == end || *found != byte) return kNone;
    return static_cast<uint32_t>(found - m_labels.begin());
}

std::optional<int64_t> PieceTrie::find(std::string_view key) const {
    // The root holds no id, so an empty key is never found.
    if (key.empty()) return std::nullopt;
    uint32_t node = 0;
    for (char ch : key) {
        node = child(node, static_cast<unsigned char>(ch));
        if (node == kNone) return std::nullopt;
    }
    // A node that lies only on the path to longer keys has id -1.
    if (m_ids[node] < 0) return std::nullopt;
    return m_ids[node];
}

std::optional<std::pair<std::size_t, int64_t>> PieceTrie::longest_prefix(std::string_view text) const {
    std::optional<std::pair<std::size_t, int64_t>> best;
    // for_each_prefix reports shorter keys first, so the last one kept is the longest. With no
    // matching key the result is nullopt.
    for_each_prefix(text, [&](std::size_t length, int64_t id) { best = std::pair{length, id}; });
    return best;
}

}  // namespace pagora::tokenizer
