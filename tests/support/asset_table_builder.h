/*
 * Collects files through add and script hashes through script_hash, then build makes an AssetTable
 * whose entries point into the builder's own storage. Each file is kept Brotli-compressed next to
 * its uncompressed size; build lists them sorted by path and views the hash texts, so the builder
 * must outlive any table it returns.
 */
#pragma once
// Builds a small embedded asset table in memory for tests: each file is
// brotli-compressed like the build's packer does.

#include <brotli/encode.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/embedded_assets.h"

namespace pagora::testing {

class AssetTableBuilder {
public:
    AssetTableBuilder& add(std::string path, std::string contents) {
        m_paths.push_back(std::move(path));
        // Sized by the encoder's worst-case bound plus some slack; size goes in as the buffer's
        // capacity and comes back as the compressed length, which the resize keeps.
        std::vector<unsigned char> compressed(BrotliEncoderMaxCompressedSize(contents.size()) + 16);
        std::size_t size = compressed.size();
        BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, contents.size(),
                              reinterpret_cast<const std::uint8_t*>(contents.data()), &size, compressed.data());
        compressed.resize(size);
        m_blobs.push_back(std::move(compressed));
        m_sizes.push_back(contents.size());
        return *this;
    }
    AssetTableBuilder& script_hash(std::string hash) {
        m_hash_texts.push_back(std::move(hash));
        return *this;
    }
    AssetTable build() {
        // Rebuilt from scratch on each call, so calling build after more adds lists every file
        // exactly once.
        m_assets.clear();
        for (std::size_t i = 0; i < m_paths.size(); ++i) {
            const auto& blob = m_blobs[i];
            m_assets.push_back(EmbeddedAsset{m_paths[i], blob.data(), blob.data() + blob.size(), m_sizes[i]});
        }
        std::sort(m_assets.begin(), m_assets.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        m_hashes.assign(m_hash_texts.begin(), m_hash_texts.end());
        return AssetTable{m_assets, m_hashes};
    }

private:
    // Deques keep each element at one address as more are added, so the pointers and views handed
    // out by earlier builds stay valid.
    std::deque<std::string> m_paths;
    std::deque<std::vector<unsigned char>> m_blobs;
    std::vector<std::size_t> m_sizes;
    std::deque<std::string> m_hash_texts;
    std::vector<EmbeddedAsset> m_assets;
    std::vector<std::string_view> m_hashes;
};

}  // namespace pagora::testing
