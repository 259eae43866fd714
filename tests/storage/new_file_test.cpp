/*
 * Tests save_as_new_file, which asks a callback for a name per attempt number and writes the
 * content under the first free one, once for each UnnamedFile way. The expectations cover skipping
 * names already taken by files or folders, leaving no file at all when the write fails, passing
 * the system's error text up, and Windows device names counting as taken.
 */
#include "storage/new_file.h"

#include <gtest/gtest.h>

#include "common/path_text.h"
#include "support/file_size_limit.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

using testing::names_in;
using testing::with_file_size_limit;
using testing::read_text;

std::span<const std::uint8_t> span_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Attempt 1 gives the plain name, later ones "Book 2.pdf", "Book 3.pdf" and so on; the size
// argument is not used.
std::string numbered(unsigned long attempt, std::size_t) {
    return attempt == 1 ? "Book.pdf" : "Book " + std::to_string(attempt) + ".pdf";
}

// Both ways of saving behave alike; the named one is what file systems
// without unnamed files get.
struct SaveAsNewFile : ::testing::TestWithParam<UnnamedFile> {
    // A folder of its own per test, removed with its contents by the destructor.
    std::filesystem::path folder = testing::make_temporary_folder("new-file");
    ~SaveAsNewFile() override { std::filesystem::remove_all(folder); }
};

TEST_P(SaveAsNewFile, TakesTheFirstFreeNameAndLeavesNothingElse) {
    testing::write_text(folder / "Book.pdf", "kept");
    // A folder at "Book 3.pdf" counts as taken: the first save gets attempt 2, and the second
    // passes 1, 2 and 3 and lands on 4.
    std::filesystem::create_directory(folder / "Book 3.pdf");
    auto first = save_as_new_file(folder, numbered, span_of("one"), GetParam());
    auto second = save_as_new_file(folder, numbered, span_of("two"), GetParam());
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*first, folder / "Book 2.pdf");
    EXPECT_EQ(*second, folder / "Book 4.pdf");
    EXPECT_EQ(read_text(folder / "Book.pdf"), "kept");
    EXPECT_EQ(read_text(*first), "one");
    EXPECT_EQ(read_text(*second), "two");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Book 2.pdf", "Book 3.pdf", "Book 4.pdf", "Book.pdf"}));
}

TEST_P(SaveAsNewFile, AFailedWriteLeavesNoFileAtAll) {
    if (!testing::can_limit_file_size()) GTEST_SKIP() << testing::no_file_size_limit;
    // Under a 100-byte file size limit the 1000-byte content fails with "File too large", and not
    // even the chosen name is left in the folder.
    auto saved = with_file_size_limit(
        100, [&] { return save_as_new_file(folder, numbered, span_of(std::string(1000, 'x')), GetParam()); });
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "File too large");
    EXPECT_TRUE(names_in(folder).empty());
}

TEST_P(SaveAsNewFile, AMissingFolderFailsWithTheSystemText) {
    auto saved = save_as_new_file(folder / "missing", numbered, span_of("x"), GetParam());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "No such file or directory");
}

// Windows keeps device names (CON, NUL, COM1, ...) whatever follows them: a
// book named so takes the next numbered name there, and its own name on Linux.
TEST_P(SaveAsNewFile, DeviceNamesCountAsTakenOnWindows) {
    struct Case {
        std::string stem;
        std::string on_windows;
    };
    // "lpt9 " ends in a space and is still expected to be taken on Windows; CONSOLE and COM are
    // expected to keep attempt 1 on every system.
    for (const Case& item : {Case{"CON", "CON 2.pdf"}, Case{"nul", "nul 2.pdf"}, Case{"Com1", "Com1 2.pdf"},
                             Case{"lpt9 ", "lpt9  2.pdf"}, Case{"CONSOLE", "CONSOLE.pdf"}, Case{"COM", "COM.pdf"}}) {
        auto name = [&](unsigned long attempt, std::size_t) {
            return item.stem + (attempt == 1 ? "" : " " + std::to_string(attempt)) + ".pdf";
        };
        auto saved = save_as_new_file(folder, name, span_of("x"), GetParam());
        ASSERT_TRUE(saved.ok()) << item.stem << ": " << saved.error();
#ifdef _WIN32
        EXPECT_EQ(path_to_utf8(saved->filename()), item.on_windows);
#else
        EXPECT_EQ(path_to_utf8(saved->filename()), item.stem + ".pdf");
#endif
        // Each case's file is removed so the folder is empty again for the next stem.
        std::filesystem::remove(*saved);
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, SaveAsNewFile,
                         ::testing::Values(UnnamedFile::use_when_possible, UnnamedFile::prefer_named),
                         [](const auto& info) {
                             // The suffix that tells the two ways apart in the test names.
                             return info.param == UnnamedFile::use_when_possible ? "UnnamedFile" : "NamedFile";
                         });

}  // namespace
}  // namespace pagora
