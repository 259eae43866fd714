#include "storage/file_io.h"

#include <gtest/gtest.h>

#include "common/path_text.h"
#include "storage/atomic_write.h"
#include "support/temp_folders.h"
#include "support/wine.h"

namespace pagora {
namespace {

using testing::names_in;
using testing::read_text;
using testing::write_text;

std::span<const std::uint8_t> span_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct FileIo : ::testing::Test {
    std::filesystem::path folder = testing::make_temporary_folder("file-io");
    ~FileIo() override { std::filesystem::remove_all(folder); }
};

// Every system words these failures as Linux does, so the page sees one text.
TEST_F(FileIo, FailuresReadTheSameOnEverySystem) {
    write_text(folder / "plain", "x");
    std::filesystem::create_directory(folder / "folder");
    struct Case {
        std::filesystem::path path;
        std::string read;         // what read_regular_file answers
        std::string make_folder;  // what make_directories answers ("" for success)
    };
    const Case cases[] = {
        {folder / "missing", "No such file or directory", ""},
        {folder / "folder", "Is a directory", ""},
        {folder / "plain", "x", "File exists"},
        {folder / std::string("nul\0inside", 10), "path contains a NUL byte", ""},
    };
    for (const Case& item : cases) {
        auto read = read_regular_file(item.path);
        EXPECT_EQ(read.ok() ? text_of(*read) : read.error(), item.read) << path_to_utf8(item.path);
        if (item.read == "path contains a NUL byte") continue;
        Status made = make_directories(item.path);
        EXPECT_EQ(made.ok() ? "" : made.error(), item.make_folder) << path_to_utf8(item.path);
    }
    EXPECT_FALSE(read_regular_file_if_exists(folder / "still missing")->has_value());
}

TEST_F(FileIo, RemovingAMissingFileIsNoError) {
    write_text(folder / "a", "x");
    EXPECT_TRUE(remove_file(folder / "a").ok());
    EXPECT_TRUE(remove_file(folder / "a").ok());
    EXPECT_TRUE(names_in(folder).empty());
}

// Removing is for files: a folder stays, even an empty one, as unlink leaves it.
TEST_F(FileIo, RemovingAFolderFailsAndLeavesIt) {
    std::filesystem::create_directory(folder / "empty");
    EXPECT_EQ(remove_file(folder / "empty").error(), "Is a directory");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"empty"});
}

// A book the reader holds open stays readable while its file is replaced or
// deleted (Windows allows both only when every opener shares delete access,
// and gives them Linux's meaning only through renames and deletions by
// handle with POSIX semantics).
TEST_F(FileIo, AnOpenFileCanBeRemovedAndStillReads) {
    if (testing::running_under_wine()) GTEST_SKIP() << "wine keeps a deleted file's name until its last handle closes";
    write_text(folder / "book.pdf", "old contents");
    auto opened = open_regular_file(folder / "book.pdf");
    ASSERT_TRUE(opened.ok()) << opened.error();
    Status removed = remove_file(folder / "book.pdf");
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(names_in(folder), std::vector<std::string>{});
    auto old_bytes = read_open_file(*opened);
    ASSERT_TRUE(old_bytes.ok()) << old_bytes.error();
    EXPECT_EQ(text_of(*old_bytes), "old contents");
}

TEST_F(FileIo, AnOpenFileCanBeReplacedAndStillReads) {
    if (testing::running_under_wine()) GTEST_SKIP() << "wine cannot rename over a file that is open";
    write_text(folder / "book.pdf", "old contents");
    auto opened = open_regular_file(folder / "book.pdf");
    ASSERT_TRUE(opened.ok()) << opened.error();
    Status replaced = write_atomic(folder / "book.pdf", span_of("new"));
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(read_text(folder / "book.pdf"), "new");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"book.pdf"});
    auto old_bytes = read_open_file(*opened);
    ASSERT_TRUE(old_bytes.ok()) << old_bytes.error();
    EXPECT_EQ(text_of(*old_bytes), "old contents");
}

// Names beyond ASCII reach the same file whichever way they travel.
TEST_F(FileIo, UnicodeNamesRoundTrip) {
    for (const std::string name : {"caf\xC3\xA9.json", "\xE6\x9B\xB8.pdf", "\xF0\x9F\x93\x96 book"}) {
        const std::filesystem::path file = folder / path_from_utf8(name);
        ASSERT_TRUE(write_atomic(file, span_of(name)).ok()) << name;
        EXPECT_TRUE(pagora::is_regular_file(file)) << name;
        auto read = read_regular_file(file);
        ASSERT_TRUE(read.ok()) << name << ": " << read.error();
        EXPECT_EQ(text_of(*read), name);
        EXPECT_EQ(path_to_utf8(file.filename()), name);
    }
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"caf\xC3\xA9.json", "\xE6\x9B\xB8.pdf", "\xF0\x9F\x93\x96 book"}));
}

// An answer held in a file the system removes once the last holder lets go.
TEST_F(FileIo, AFileHoldingBytesReadsBackAtAnyTime) {
    for (const std::string bytes : {std::string(), std::string("short"), std::string(3 << 20, 'z')}) {
        auto held = file_holding(span_of(bytes));
        ASSERT_TRUE(held.ok()) << held.error();
        EXPECT_EQ(held->size, bytes.size());
        auto read = read_open_file(*held);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(text_of(*read), bytes);
    }
}

TEST_F(FileIo, AFileHoldingBytesLeavesNothingBehindOnceLetGo) {
    // The temporary folder is where Windows keeps the held file.
    const std::string old_tmp = std::getenv("TMP") ? std::getenv("TMP") : "";
    testing::set_environment("TMP", path_to_utf8(folder));
    {
        auto held = file_holding(span_of("answer"));
        ASSERT_TRUE(held.ok()) << held.error();
        EXPECT_EQ(text_of(*read_open_file(*held)), "answer");
    }
    if (old_tmp.empty()) testing::clear_environment("TMP");
    else testing::set_environment("TMP", old_tmp);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace pagora
