/*
 * Tests the write_book command end to end through a CommandRunner: each call posts a binary body
 * with an x-name header, and the reply is compared with the JSON-quoted path where the book should
 * land in the books folder. The fixture's save and saved helpers build the two sides of that
 * comparison, so most checks compare reply text and only take a path apart where they must. After
 * each call the tests look at the books folder on disk: its file contents, the names left there
 * and their POSIX modes. Together they cover numbering, skipping taken names, cleaning names,
 * length limits, order of checks and failures that leave nothing behind.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/command_runner.h"
#include "support/file_size_limit.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

using testing::bytes_of;
using testing::CommandRunner;
using testing::names_in;
using testing::with_file_size_limit;
using testing::read_text;
using testing::UserFolders;
using json = nlohmann::json;

struct WriteBook : ::testing::Test {
    UserFolders folders;
    CommandRunner runner;

    // Returns the reply's shown form: the JSON path on success, or "error: " and its text on
    // failure.
    std::string save(const std::string& name, const std::string& pdf = "%PDF-1.7 book") {
        return CommandRunner::show(runner.call_raw("write_book", bytes_of(pdf), {{"x-name", name}}));
    }
    // Builds the success text save should return: the books folder joined with file, as UTF-8,
    // dumped as a JSON string so its quotes and escapes match the reply.
    static std::string saved(const std::string& file) {
        return json(path_to_utf8(UserFolders::books() / path_from_utf8(file))).dump();
    }
};

// The plain name is used first, then " 2" and " 3"; no "Report 1" ever appears, and each file
// keeps its own body, so nothing is overwritten.
TEST_F(WriteBook, NeverOverwritesAndNumbersFromTwo) {
    EXPECT_EQ(save("Report", "first"), saved("Report.pdf"));
    EXPECT_EQ(save("Report", "second"), saved("Report 2.pdf"));
    EXPECT_EQ(save("Report", "third"), saved("Report 3.pdf"));
    EXPECT_EQ(read_text(UserFolders::books() / "Report.pdf"), "first");
    EXPECT_EQ(read_text(UserFolders::books() / "Report 2.pdf"), "second");
    EXPECT_EQ(read_text(UserFolders::books() / "Report 3.pdf"), "third");
    // The expected order is byte order, where a space (0x20) sorts before a dot (0x2E).
    EXPECT_EQ(names_in(UserFolders::books()), (std::vector<std::string>{"Report 2.pdf", "Report 3.pdf", "Report.pdf"}));
}

// A directory takes the plain name and a second entry takes " 2", so the save must skip both, land
// on " 3" and leave both entries as they were.
TEST_F(WriteBook, AnythingHoldingTheNameIsSkipped) {
    std::filesystem::create_directories(UserFolders::books() / "Report.pdf");
#ifdef _WIN32
    // Symbolic links need a privilege there that a test cannot count on: a
    // hidden file holds the name instead.
    testing::write_text(UserFolders::books() / "Report 2.pdf", "");
    SetFileAttributesW((UserFolders::books() / "Report 2.pdf").c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(save("Report"), saved("Report 3.pdf"));
    EXPECT_EQ(read_text(UserFolders::books() / "Report 2.pdf"), "");
#else
    // The link points at nothing, so a check that followed links would see the name as free and
    // write through it.
    std::filesystem::create_symlink("/nonexistent/target", UserFolders::books() / "Report 2.pdf");
    EXPECT_EQ(save("Report"), saved("Report 3.pdf"));
    EXPECT_TRUE(std::filesystem::is_symlink(UserFolders::books() / "Report 2.pdf"));
#endif
    EXPECT_TRUE(std::filesystem::is_directory(UserFolders::books() / "Report.pdf"));
}

// Names are percent-decoded and cleaned: "%20.%20" decodes to " . ", which cleans to nothing and
// becomes Book, and "..." does too, so it shares Book's numbering and gets " 2". A lone "%" with
// no two hex digits after it stays literal, and /, :, " and ? each become "-".
TEST_F(WriteBook, NamesAreDecodedCleanedOrReplacedByBook) {
    EXPECT_EQ(save("%20.%20"), saved("Book.pdf"));
    EXPECT_EQ(save("..."), saved("Book 2.pdf"));
    EXPECT_EQ(save("caf%C3%A9"), saved("caf\xC3\xA9.pdf"));
    EXPECT_EQ(save("100%"), saved("100%.pdf"));
    EXPECT_EQ(save("a%2Fb%3Ac%22d%3F"), saved("a-b-c-d-.pdf"));
}

// Whatever the page sends as a name, the book lands in the books folder.
TEST_F(WriteBook, HostileNamesStayInTheBooksFolder) {
    // Dot-dot parts, encoded slashes and backslashes, NUL bytes and bytes that are not UTF-8,
    // alone and mixed.
    const std::string hostile[] = {"..",          "%2E%2E",    "..%2F..%2Fescape", "%2Fetc%2Fpasswd",
                                   "a%5C..%5Cb",  "%00",       "x%00%2F..",        "%FF%FE",
                                   "%2E%2E%2F%2E%2E%2F%2E%2E%2Ftmp%2Fx"};
    for (const std::string& name : hostile) {
        const Reply reply = runner.call_raw("write_book", bytes_of("pdf"), {{"x-name", name}});
        // Hostile names are not refused: each still gets a book, only under a cleaned name.
        ASSERT_TRUE(reply.ok()) << name;
        const std::filesystem::path path = std::get<AnswerJson>(*reply).get<std::string>();
        EXPECT_EQ(path.parent_path(), UserFolders::books()) << name;
        EXPECT_EQ(path.extension(), ".pdf") << name;
    }
    // The documents folder still holds nothing but its Pagora entry, so no name reached a level
    // above the books folder.
    EXPECT_EQ(names_in(UserFolders::documents()), std::vector<std::string>{"Pagora"});
    // One file per name: names that clean to the same text get numbers instead of overwriting each
    // other.
    EXPECT_EQ(names_in(UserFolders::books()).size(), std::size(hostile));
}

TEST_F(WriteBook, ALongNameIsCutToTheFileSystemLimit) {
    std::string encoded;
    // Each "%C3%A9" decodes to the two bytes of one é.
    for (int i = 0; i < 200; ++i) encoded += "%C3%A9";  // 400 bytes once decoded
    const Reply first = runner.call_raw("write_book", bytes_of("1"), {{"x-name", encoded}});
    const Reply second = runner.call_raw("write_book", bytes_of("2"), {{"x-name", encoded}});
    ASSERT_TRUE(first.ok() && second.ok()) << CommandRunner::show(first) << CommandRunner::show(second);
    const std::string one = path_to_utf8(path_from_utf8(std::get<AnswerJson>(*first).get<std::string>()).filename());
    const std::string two = path_to_utf8(path_from_utf8(std::get<AnswerJson>(*second).get<std::string>()).filename());
    std::string kept;
    // 125 characters of two bytes each, 250 bytes in all.
    for (int i = 0; i < 125; ++i) kept += "\xC3\xA9";
    // 255 bytes at most: 250 + ".pdf", then 248 + " 2.pdf" (249 would split a character).
    EXPECT_EQ(one, kept + ".pdf");
    // 248 bytes are 124 whole characters; keeping 249 would end on the first byte of a character.
    EXPECT_EQ(two, kept.substr(0, 248) + " 2.pdf");
}

// Books are the user's documents: the folder and the file get the user's
// usual mode, not the data folder's privacy.
TEST_F(WriteBook, BooksKeepTheUsersUsualMode) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no POSIX file modes";
#else
    // With 022 the folder must be 0755 and the file 0644; with 077 they must be 0700 and 0600.
    for (const mode_t mask : {022, 077}) {
        // The folder is removed each round so it is made again under the new mask.
        std::filesystem::remove_all(UserFolders::books());
        const mode_t old_mask = ::umask(mask);
        const std::string answer = save("Report");
        ::umask(old_mask);
        ASSERT_EQ(answer, saved("Report.pdf"));
        struct stat folder {}, file {};
        ASSERT_EQ(::stat(UserFolders::books().c_str(), &folder), 0);
        ASSERT_EQ(::stat((UserFolders::books() / "Report.pdf").c_str(), &file), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0777u & ~mask) << "umask " << mask;
        EXPECT_EQ(file.st_mode & 0777, 0666u & ~mask) << "umask " << mask;
    }
#endif
}

// The body's kind is checked before the header: a JSON body is refused as not binary even when
// x-name is present.
TEST_F(WriteBook, ChecksBodyThenHeader) {
    auto json_body = [&](std::vector<std::pair<std::string, std::string>> headers) {
        return CommandRunner::show(runner.send(Request{"write_book", JsonBody{"{}"}, std::move(headers)}));
    };
    EXPECT_EQ(json_body({}), "error: expected binary body");
    EXPECT_EQ(json_body({{"x-name", "Report"}}), "error: expected binary body");
    EXPECT_EQ(CommandRunner::show(runner.call_raw("write_book", bytes_of("x"))), "error: missing header x-name");
    // A header value holding raw non-ASCII bytes counts as missing.
    EXPECT_EQ(save("caf\xC3\xA9"), "error: missing header x-name");
    // Every refusal happens before any folder is made.
    EXPECT_FALSE(std::filesystem::exists(UserFolders::documents()));
}

TEST_F(WriteBook, FolderFailuresCarryTheSystemText) {
    std::filesystem::create_directories(UserFolders::documents());
    // A regular file sits where the books folder must be made, so the system's own error text
    // comes back.
    testing::write_text(UserFolders::books(), "a file where the folder belongs");
    EXPECT_EQ(save("Report"), "error: File exists");
    std::filesystem::remove(UserFolders::books());

#ifdef _WIN32
    {
        // The shell's record of the folder names none.
        testing::ShellFolderRecord documents(L"Personal");
        documents.write(L"");
        EXPECT_EQ(save("Report"), "error: unknown path");
    }
#else
    const std::string home = std::getenv("HOME");
    ::unsetenv("HOME");
    // Without HOME the documents folder cannot be found.
    EXPECT_EQ(save("Report"), "error: unknown path");
    ::setenv("HOME", home.c_str(), 1);
#endif
    // No failure above leaves a books folder behind.
    EXPECT_FALSE(std::filesystem::exists(UserFolders::books()));
}

TEST_F(WriteBook, AFailedWriteLeavesNothingBehind) {
    if (!testing::can_limit_file_size()) GTEST_SKIP() << testing::no_file_size_limit;
    std::filesystem::create_directories(UserFolders::books());
    // A file system that is full: a small tmpfs is not at hand, so the
    // process's own file-size limit plays it.
    const std::string answer = with_file_size_limit(1024, [&] { return save("Big", std::string(4096, 'x')); });
    EXPECT_EQ(answer, "error: File too large");
    // The part already written is removed.
    EXPECT_TRUE(names_in(UserFolders::books()).empty());
}

}  // namespace
}  // namespace pagora
