/*
 * Runs the file commands end to end through a CommandRunner. The store commands read, write, copy
 * and delete named documents in the data folder. The cover commands keep .jpg files in its Covers
 * folder. read_file, files_exist and debug_log work on any path. UserFolders supplies the root,
 * data and Covers folders, so each test checks both the answer text and what is on disk. The tests
 * pin the error texts, the refusal of names that could leave the data folder, folder recreation
 * and permissions, and the differences between Windows and POSIX systems.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>

#include "storage/file_io.h"
#include "support/command_runner.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

using testing::bytes_of;
using testing::CommandRunner;
using testing::names_in;
using testing::read_text;
using testing::write_text;
using json = nlohmann::json;

struct FilesCommands : ::testing::Test {
    testing::UserFolders folders;
    CommandRunner runner;

    // cover_write takes its bytes as a raw body and the id in the x-id header. show turns the
    // reply into the same text run gives.
    std::string write_cover(const std::string& id, const std::string& bytes) {
        return CommandRunner::show(runner.call_raw("cover_write", bytes_of(bytes), {{"x-id", id}}));
    }
};

#ifdef _WIN32
// Who may open the data folder is the user profile's access list there, which
// the folder inherits; there are no mode bits to open or close.
constexpr const char* no_file_modes = "Windows has no POSIX file modes";
#endif

TEST_F(FilesCommands, StoreRoundTripsTextExactly) {
    // The texts cover the empty document, non-ASCII characters, CR LF and U+2028, so no line
    // ending may change. store_read answers with the text as a JSON string, hence
    // json(text).dump().
    for (std::string text : {"[]", "", "{\"title\":\"Caf\xC3\xA9 \xF0\x9F\x93\x96\"}\n", "line\r\nline\u2028"}) {
        ASSERT_EQ(runner.run("store_write", {{"name", "history.json"}, {"contents", text}}), "null");
        EXPECT_EQ(runner.run("store_read", {{"name", "history.json"}}), json(text).dump());
        EXPECT_EQ(read_text(folders.data() / "history.json"), text);
    }
    // The first command also created Covers, and no temporary file remains.
    EXPECT_EQ(names_in(folders.data()), (std::vector<std::string>{"Covers", "history.json"}));
}

TEST_F(FilesCommands, StoreReadAnswersNullForAMissingDocumentAndRefusesInvalidText) {
    // A missing document is not an error; it answers null.
    EXPECT_EQ(runner.run("store_read", {{"name", "collections.json"}}), "null");
    // \xC3 must be followed by a continuation byte, so store_read refuses the document instead of
    // answering with replaced text.
    write_text(folders.data() / "bad.json", "ok \xC3\x28 not");
    EXPECT_EQ(runner.run("store_read", {{"name", "bad.json"}}), "error: stream did not contain valid UTF-8");
    std::filesystem::create_directory(folders.data() / "folder.json");
    EXPECT_EQ(runner.run("store_read", {{"name", "folder.json"}}), "error: Is a directory");
}

TEST_F(FilesCommands, StoreCopyKeepsTheBytesAsTheyAreEvenWhenTheyAreNotText) {
    // The bytes are not valid UTF-8, yet store_copy copies them unchanged and leaves the source as
    // it was.
    const std::string bytes = "[\"caf\xE9\"]\x00\xFF";
    write_text(folders.data() / "history.json", bytes);
    EXPECT_EQ(runner.run("store_copy", {{"name", "history.json"}, {"copy", "history.bad-20261216T030512Z.json"}}),
              "null");
    EXPECT_EQ(read_text(folders.data() / "history.bad-20261216T030512Z.json"), bytes);
    EXPECT_EQ(read_text(folders.data() / "history.json"), bytes);
    // A missing source fails with the system's text, and as checked below no copy is made.
    EXPECT_EQ(runner.run("store_copy", {{"name", "missing.json"}, {"copy", "x.json"}}),
              "error: No such file or directory");
    EXPECT_EQ(runner.run("store_copy", {{"name", "history.json"}}),
              "error: command store_copy missing required key copy");
    EXPECT_FALSE(std::filesystem::exists(folders.data() / "x.json"));
}

TEST_F(FilesCommands, StoreDeleteRemovesAndToleratesMissingDocuments) {
    ASSERT_EQ(runner.run("store_write", {{"name", "a.json"}, {"contents", "1"}}), "null");
    EXPECT_EQ(runner.run("store_delete", {{"name", "a.json"}}), "null");
    EXPECT_FALSE(std::filesystem::exists(folders.data() / "a.json"));
    // Deleting a missing document answers null, but a folder in its place is an error and is left
    // alone.
    EXPECT_EQ(runner.run("store_delete", {{"name", "a.json"}}), "null");
    std::filesystem::create_directory(folders.data() / "dir.json");
    EXPECT_EQ(runner.run("store_delete", {{"name", "dir.json"}}), "error: Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(folders.data() / "dir.json"));
}

TEST_F(FilesCommands, ArgumentErrorsUseTheDispatcherTexts) {
    EXPECT_EQ(runner.run("store_read"), "error: command store_read missing required key name");
    EXPECT_EQ(runner.run("store_write", {{"name", "a"}}), "error: command store_write missing required key contents");
    EXPECT_EQ(runner.run("files_exist", {{"paths", "/x"}}),
              "error: invalid args `paths` for command `files_exist`: invalid type: string \"/x\", expected a sequence");
    EXPECT_EQ(runner.run("read_file", {{"path", 5}}),
              "error: invalid args `path` for command `read_file`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(runner.run("Store_read", {{"name", "a"}}), "error: Command Store_read not found");
}

// Names from the page never reach a file outside the data folder.
TEST_F(FilesCommands, HostileNamesAreRefusedBeforeAnyFileIsTouched) {
    // A file one level above the data folder, which the ../ names aim at; it must stay untouched.
    write_text(folders.root() / "outside.json", "secret");
    // Besides path tricks, the list shows that a backslash, a leading dot, NUL, non-ASCII and a
    // space are all refused.
    const std::string hostile[] = {"../outside.json", "..",          "/etc/passwd", "a\\b",      ".history",
                                   std::string("x\0y", 3), "\xC3\xA9.json", "a b",        "Covers/../x"};
    for (const std::string& name : hostile) {
        // Each command refuses with the name in the message, whether the name is a source or a
        // copy target.
        const std::string refused = "error: invalid name: " + name;
        EXPECT_EQ(runner.run("store_read", {{"name", name}}), refused);
        EXPECT_EQ(runner.run("store_write", {{"name", name}, {"contents", "x"}}), refused);
        EXPECT_EQ(runner.run("store_delete", {{"name", name}}), refused);
        EXPECT_EQ(runner.run("store_copy", {{"name", name}, {"copy", "kept.json"}}), refused);
        EXPECT_EQ(runner.run("store_copy", {{"name", "outside.json"}, {"copy", name}}), refused);
        EXPECT_EQ(runner.run("cover_read", {{"id", name}}), refused);
        EXPECT_EQ(runner.run("cover_delete", {{"ids", {name}}}), refused);
    }
    // These names reach cover_write through the x-id header and are refused by the same name
    // check.
    for (const std::string name : {"../outside", "..", "a\\b"}) {
        EXPECT_EQ(write_cover(name, "jpeg"), "error: invalid name: " + name);
    }
    EXPECT_EQ(read_text(folders.root() / "outside.json"), "secret");
    // The root holds only the folder the commands made and the planted file; the data folder holds
    // only Covers.
    EXPECT_EQ(names_in(folders.root()), (std::vector<std::string>{"app.pagora.desktop", "outside.json"}));
    EXPECT_EQ(names_in(folders.data()), std::vector<std::string>{"Covers"});
    EXPECT_TRUE(names_in(folders.covers()).empty());
}

TEST_F(FilesCommands, CoversRoundTripAsGiven) {
    // NULs inside, hence the explicit length of 25; the bytes are stored as given, without
    // checking that they are JPEG.
    const std::string bytes("\xFF\xD8\xFF\x00 not really a jpeg \x00\xFF", 25);
    EXPECT_EQ(write_cover("0F8C-11", bytes), "null");
    EXPECT_EQ(read_text(folders.covers() / "0F8C-11.jpg"), bytes);
    EXPECT_EQ(runner.run("cover_read", {{"id", "0F8C-11"}}), "bytes: " + bytes);
    // An empty cover replaces the old one and reads back as zero bytes.
    EXPECT_EQ(write_cover("0F8C-11", ""), "null");
    EXPECT_EQ(runner.run("cover_read", {{"id", "0F8C-11"}}), "bytes: ");
    EXPECT_EQ(runner.run("cover_read", {{"id", "never-written"}}), "error: No such file or directory");
}

TEST_F(FilesCommands, CoverWriteChecksHeaderThenNameThenBody) {
    // Sends a JSON body, with headers of the test's choosing, to see which check fails first.
    auto json_body = [&](std::vector<std::pair<std::string, std::string>> headers) {
        return CommandRunner::show(runner.send(Request{"cover_write", JsonBody{"{}"}, std::move(headers)}));
    };
    // The order is: the x-id header, then the name, then the body. A header with non-ASCII counts
    // as missing, and the name matches in any case.
    EXPECT_EQ(json_body({}), "error: missing header x-id");
    EXPECT_EQ(CommandRunner::show(runner.call_raw("cover_write", {})), "error: missing header x-id");
    EXPECT_EQ(json_body({{"x-id", "caf\xC3\xA9"}}), "error: missing header x-id");
    EXPECT_EQ(json_body({{"x-id", "a/b"}}), "error: invalid name: a/b");
    EXPECT_EQ(json_body({{"X-Id", "book"}}), "error: expected binary body");
    EXPECT_FALSE(std::filesystem::exists(folders.covers() / "book.jpg"));
}

TEST_F(FilesCommands, CoverDeleteStopsAtTheFirstInvalidId) {
    for (const char* id : {"one", "three"}) ASSERT_EQ(write_cover(id, "x"), "null");
    // Ids are handled in order and the first invalid one stops the command, so "one" is already
    // gone while "three" remains.
    EXPECT_EQ(runner.run("cover_delete", {{"ids", {"one", "bad id", "three"}}}), "error: invalid name: bad id");
    EXPECT_EQ(names_in(folders.covers()), std::vector<std::string>{"three.jpg"});
    // Missing covers are skipped without error, and an empty list does nothing.
    EXPECT_EQ(runner.run("cover_delete", {{"ids", {"missing", "three"}}}), "null");
    EXPECT_TRUE(names_in(folders.covers()).empty());
    EXPECT_EQ(runner.run("cover_delete", {{"ids", json::array()}}), "null");
}

// A plain file named Covers blocks preparing the folders. Every data-folder command, even a read
// or an empty delete, fails the same way before its own work.
TEST_F(FilesCommands, ABlockedCoversFolderFailsEveryDataFolderCommand) {
    std::filesystem::create_directories(folders.data());
    write_text(folders.data() / "Covers", "a plain file");
    const std::string blocked = "error: File exists";
    EXPECT_EQ(runner.run("store_read", {{"name", "history.json"}}), blocked);
    EXPECT_EQ(runner.run("store_write", {{"name", "history.json"}, {"contents", "[]"}}), blocked);
    EXPECT_EQ(runner.run("store_delete", {{"name", "history.json"}}), blocked);
    EXPECT_EQ(runner.run("cover_read", {{"id", "a"}}), blocked);
    EXPECT_EQ(write_cover("a", "x"), blocked);
    EXPECT_EQ(runner.run("cover_delete", {{"ids", json::array()}}), blocked);
    EXPECT_FALSE(std::filesystem::exists(folders.data() / "history.json"));
}

// Each command prepares the folders again: after the data folder or even its parent is removed,
// the next command recreates them with Covers inside.
TEST_F(FilesCommands, ADeletedDataFolderIsRecreatedByTheNextCommand) {
    ASSERT_EQ(runner.run("store_write", {{"name", "history.json"}, {"contents", "[1]"}}), "null");
    std::filesystem::remove_all(folders.data());
    EXPECT_EQ(runner.run("store_read", {{"name", "history.json"}}), "null");
    EXPECT_TRUE(std::filesystem::is_directory(folders.covers()));
    std::filesystem::remove_all(folders.root());
    EXPECT_EQ(write_cover("c", "x"), "null");
    EXPECT_EQ(read_text(folders.covers() / "c.jpg"), "x");
}

// The user's history, highlights and covers are for the user alone, as
// trusted desktop programs keep their profiles, whatever the umask says.
TEST_F(FilesCommands, TheDataFolderAndItsFilesAreTheUsersAlone) {
#ifdef _WIN32
    GTEST_SKIP() << no_file_modes;
#else
    // A umask of 022 would give 0755 folders and 0644 files by default, so getting 0700 and 0600
    // shows that the commands set the modes themselves.
    const mode_t old_mask = ::umask(022);
    ASSERT_EQ(runner.run("store_write", {{"name", "history.json"}, {"contents", "[]"}}), "null");
    ASSERT_EQ(write_cover("a", "jpeg"), "null");
    ASSERT_EQ(runner.run("store_copy", {{"name", "history.json"}, {"copy", "history.bad.json"}}), "null");
    ::umask(old_mask);
    auto mode_of = [](const std::filesystem::path& path) {
        struct stat info {};
        // Compares only the permission bits; -1 marks a path that cannot be stat'ed.
        return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    };
    struct Case {
        std::filesystem::path path;
        int mode;
    };
    // Both folders are owner-only 0700, and the document, its copy and the cover are 0600.
    for (const Case& item : {Case{folders.data(), 0700}, Case{folders.covers(), 0700},
                             Case{folders.data() / "history.json", 0600}, Case{folders.data() / "history.bad.json", 0600},
                             Case{folders.covers() / "a.jpg", 0600}}) {
        EXPECT_EQ(mode_of(item.path), item.mode) << item.path;
    }
#endif
}

TEST_F(FilesCommands, ADataFolderOpenToOthersIsClosedByTheNextCommand) {
#ifdef _WIN32
    GTEST_SKIP() << no_file_modes;
#else
    // Opened to group and others first; a store_read that writes nothing must still close the
    // folder back to 0700.
    std::filesystem::create_directories(folders.covers());
    ::chmod(folders.data().c_str(), 0755);
    EXPECT_EQ(runner.run("store_read", {{"name", "history.json"}}), "null");
    struct stat info {};
    ASSERT_EQ(::stat(folders.data().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
}

TEST_F(FilesCommands, AnUnresolvableDataFolderIsAnUnknownPath) {
#ifdef _WIN32
    {
        // The shell's record of the folder names none.
        testing::ShellFolderRecord roaming(L"AppData");
        // With the record emptied, commands answer unknown path. Once the record's scope ends, the
        // next command succeeds and creates Covers again.
        roaming.write(L"");
        EXPECT_EQ(runner.run("store_read", {{"name", "history.json"}}), "error: unknown path");
        EXPECT_EQ(runner.run("cover_delete", {{"ids", json::array()}}), "error: unknown path");
    }
    EXPECT_EQ(runner.run("store_read", {{"name", "history.json"}}), "null");
    EXPECT_TRUE(std::filesystem::is_directory(folders.covers()));
#else
    const std::string home = std::getenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither XDG_DATA_HOME nor HOME set, no data folder can be resolved.
    EXPECT_EQ(runner.run("store_read", {{"name", "history.json"}}), "error: unknown path");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    // A relative XDG_DATA_HOME is refused as well while HOME is still unset.
    EXPECT_EQ(runner.run("cover_delete", {{"ids", json::array()}}), "error: unknown path");
    ::setenv("HOME", home.c_str(), 1);
    // With only HOME set, the data folder falls back to .local/share under it; that folder lies
    // outside the temporary folders, so it is removed afterward.
    EXPECT_EQ(runner.run("store_read", {{"name", "history.json"}}), "null");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(home) / ".local/share/app.pagora.desktop/Covers"));
    std::filesystem::remove_all(std::filesystem::path(home) / ".local");
#endif
}

TEST_F(FilesCommands, ReadFileAnswersRegularFilesOnly) {
#ifdef _WIN32
    // Windows allows no "|" in a name.
    const std::filesystem::path book = folders.root() / "Book, one.pdf";
#else
    // A "|" and spaces in the name check that the path is used exactly as given.
    const std::filesystem::path book = folders.root() / "Book | one.pdf";
#endif
    // Ten bytes including NUL and 0xFF; the answer must be these raw bytes.
    write_text(book, std::string("%PDF-1.7\0\xFF", 10));
    EXPECT_EQ(runner.run("read_file", {{"path", book.string()}}), "bytes: " + std::string("%PDF-1.7\0\xFF", 10));
    EXPECT_EQ(runner.run("read_file", {{"path", (folders.root() / "missing.pdf").string()}}),
              "error: No such file or directory");
    EXPECT_EQ(runner.run("read_file", {{"path", folders.root().string()}}), "error: Is a directory");
#ifdef _WIN32
    EXPECT_EQ(runner.run("read_file", {{"path", "NUL"}}), "error: not a regular file");
#else
    // Special files are refused even when they exist: a FIFO here, and the null device below.
    const std::filesystem::path fifo = folders.root() / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(runner.run("read_file", {{"path", fifo.string()}}), "error: not a regular file");
    EXPECT_EQ(runner.run("read_file", {{"path", "/dev/null"}}), "error: not a regular file");
#endif
    // An embedded NUL makes its own error instead of the path being read only up to the NUL.
    EXPECT_EQ(runner.run("read_file", {{"path", book.string() + std::string("\0.txt", 5)}}),
              "error: path contains a NUL byte");
}

// read_file only opens the file: its bytes are read on their way to the page.
TEST_F(FilesCommands, ReadFileAnswersTheOpenFileWithoutReadingIt) {
    const std::filesystem::path book = folders.root() / "Book.pdf";
    write_text(book, "0123456789");
    Reply reply = runner.call("read_file", {{"path", book.string()}});
    ASSERT_TRUE(reply.ok());
    const auto* file = std::get_if<OpenFile>(&*reply);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 10u);
    // Read as it was when opened; a file that shrank since then fails.
    std::filesystem::resize_file(book, 4);
    EXPECT_EQ(read_open_file(*file).error(), "unexpected end of file");
    // An empty file opens with size 0 and reads as no bytes.
    std::filesystem::resize_file(book, 0);
    reply = runner.call("read_file", {{"path", book.string()}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(read_open_file(std::get<OpenFile>(*reply))->size(), 0u);
}

TEST_F(FilesCommands, FilesExistTellsRegularFilesFromEverythingElse) {
    const std::filesystem::path file = folders.root() / "a.pdf";
    write_text(file, "x");
    // Only existing regular files count. A folder, a missing file, the empty path, a path that
    // does not exist here and a path through a file are all false.
    std::vector<std::string> paths = {file.string(), folders.root().string(), (folders.root() / "missing.pdf").string(),
                                      "", "C:\\Books\\a.pdf", file.string() + "/inside"};
    std::string expected = "[true,false,false,false,false,false";
#ifdef _WIN32
    // Symbolic links need a privilege there that a test cannot count on.
    paths.push_back("NUL");
    expected += ",false]";
#else
    // A link to the file counts as true, while a dangling link and the null device do not.
    std::filesystem::create_symlink(file, folders.root() / "link.pdf");
    std::filesystem::create_symlink(folders.root() / "gone.pdf", folders.root() / "dangling.pdf");
    for (const char* more : {"link.pdf", "dangling.pdf"}) paths.push_back((folders.root() / more).string());
    paths.push_back("/dev/null");
    expected += ",true,false,false]";
#endif
    EXPECT_EQ(runner.run("files_exist", {{"paths", paths}}), expected);
    // An empty list answers an empty array.
    EXPECT_EQ(runner.run("files_exist", {{"paths", json::array()}}), "[]");
}

TEST_F(FilesCommands, DebugLogWritesOneLineToStandardError) {
    ::testing::internal::CaptureStderr();
    // The message reaches standard error with a "[webview] " prefix and one newline, and the
    // answer is null.
    const std::string answer = runner.run("debug_log", {{"message", "page ready: 3 books"}});
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, "null");
    EXPECT_EQ(written, "[webview] page ready: 3 books\n");
}

}  // namespace
}  // namespace pagora
