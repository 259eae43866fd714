#include "storage/new_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "support/temp_folders.h"

namespace pagora {
namespace {

using testing::names_in;
using testing::read_text;

std::span<const std::uint8_t> span_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string numbered(unsigned long attempt, std::size_t) {
    return attempt == 1 ? "Book.pdf" : "Book " + std::to_string(attempt) + ".pdf";
}

// Both ways of saving behave alike; the named one is what file systems
// without unnamed files get.
struct SaveAsNewFile : ::testing::TestWithParam<UnnamedFile> {
    std::filesystem::path folder = testing::make_temporary_folder("new-file");
    ~SaveAsNewFile() override { std::filesystem::remove_all(folder); }
};

TEST_P(SaveAsNewFile, TakesTheFirstFreeNameAndLeavesNothingElse) {
    testing::write_text(folder / "Book.pdf", "kept");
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
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 100;
    ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto saved = save_as_new_file(folder, numbered, span_of(std::string(1000, 'x')), GetParam());
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, SIG_DFL);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "File too large");
    EXPECT_TRUE(names_in(folder).empty());
}

TEST_P(SaveAsNewFile, AMissingFolderFailsWithTheSystemText) {
    auto saved = save_as_new_file(folder / "missing", numbered, span_of("x"), GetParam());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(BothWays, SaveAsNewFile,
                         ::testing::Values(UnnamedFile::use_when_possible, UnnamedFile::prefer_named),
                         [](const auto& info) {
                             return info.param == UnnamedFile::use_when_possible ? "UnnamedFile" : "NamedFile";
                         });

}  // namespace
}  // namespace pagora
