// Read-only views of whole files over real files in a temporary folder.

#include "platform/file_mapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace pagora {
namespace {

// Copies the bytes into a string, NULs included, so views compare over their full length.
std::string text_of(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Kilobytes of the process's memory that the view at `address` holds, from
// the system's account of the process's mappings; nullopt where there is none.
std::optional<long> resident_kb(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    if (!smaps) return std::nullopt;
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        // A header line starts with the mapping's hex range and has its first colon in the device
        // column, after the first space. A field line has its colon right after its name.
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
            // Each header decides whether the fields below it belong to the mapping that holds the
            // address.
            inside = from <= wanted && wanted < to;
        } else if (inside && line.starts_with("Rss:")) {
            // stol skips the spaces after "Rss:" and stops before "kB".
            return std::stol(line.substr(4));
        }
    }
    return std::nullopt;
}

// A missing path fails with the system's own message and a folder with "not a regular file"; an
// empty file opens as an empty view.
TEST(FileMapping, ShowsTheWholeFileOrTheSystemsReason) {
    testing::TempDir folder;
    // Sixteen bytes with a NUL inside, so the view must cover the whole file length rather than
    // stop at the NUL.
    testing::write_text(folder / "model.onnx", std::string("weights\0and more", 16));
    testing::write_text(folder / "empty.onnx", "");
    std::filesystem::create_directory(folder / "folder");
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::string error;
    };
    const Case cases[] = {
        {"model.onnx", std::string("weights\0and more", 16), ""},
        {"empty.onnx", std::string(), ""},
        {"missing.onnx", std::nullopt, "No such file or directory"},
        {"folder", std::nullopt, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mapped = FileMapping::open(folder / c.name);
        if (c.bytes) {
            ASSERT_TRUE(mapped.ok()) << mapped.error();
            EXPECT_EQ(text_of(mapped->bytes()), *c.bytes);
        } else {
            ASSERT_FALSE(mapped.ok());
            EXPECT_EQ(mapped.error(), c.error);
        }
    }
}

TEST(FileMapping, KeepsItsContentsWhenTheFileIsReplacedOrRemoved) {
    testing::TempDir folder;
    testing::write_text(folder / "decoder.onnx", "first download");
    auto mapped = FileMapping::open(folder / "decoder.onnx");
    ASSERT_TRUE(mapped.ok()) << mapped.error();
    // Pages are released before the file is swapped, so later reads come back from the file that
    // was opened rather than from memory already held.
    mapped->release_pages();

    // A new download is stored beside the file and renamed over it.
    testing::write_text(folder / "decoder.onnx.tmp", "second download, longer");
    std::filesystem::rename(folder / "decoder.onnx.tmp", folder / "decoder.onnx");
    EXPECT_EQ(text_of(mapped->bytes()), "first download");
    std::filesystem::remove(folder / "decoder.onnx");
    // Even after the path is removed, released pages reload with the first contents: the view
    // keeps the file it opened.
    mapped->release_pages();
    EXPECT_EQ(text_of(mapped->bytes()), "first download");

    // Moving hands the view over; the one moved from shows nothing.
    FileMapping moved = std::move(*mapped);
    EXPECT_TRUE(mapped->bytes().empty());
    EXPECT_EQ(text_of(moved.bytes()), "first download");
    // Assigning an empty mapping ends the view the moved-to object held.
    moved = FileMapping();
    EXPECT_TRUE(moved.bytes().empty());
}

TEST(FileMapping, ReleasedPagesLeaveTheProcessAndComeBackFromTheFile) {
    testing::TempDir folder;
    std::string contents(8 << 20, '\0');
    // Byte values vary within and across 4096-byte blocks, so a page read back from the wrong
    // place would change both the sum and the text.
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7 + i / 4096);
    testing::write_text(folder / "weights.bin", contents);
    auto mapped = FileMapping::open(folder / "weights.bin");
    ASSERT_TRUE(mapped.ok()) << mapped.error();
    const auto bytes = mapped->bytes();
    const auto sum = [&] { return std::accumulate(bytes.begin(), bytes.end(), std::uint64_t{0}); };
    const std::uint64_t expected = sum();

    const auto touched = resident_kb(bytes.data());
    if (!touched) GTEST_SKIP() << "the system gives no account of a process's mappings";
    // Summing read every byte, so nearly all 8 MiB should be resident: at least 7 << 10 kB.
    EXPECT_GE(*touched, 7 << 10);
    mapped->release_pages();
    // After release at most 64 kB of the view stay resident, yet the sum and text read afterwards
    // still match, so the pages come back from the file.
    EXPECT_LE(*resident_kb(bytes.data()), 64);
    EXPECT_EQ(sum(), expected);
    EXPECT_EQ(text_of(bytes), contents);
}

}  // namespace
}  // namespace pagora
