/*
 * Checks atomic file replacement. temporary_path_for names the sibling file that a write goes to
 * first, and write_atomic writes there and then renames it over the target. Each fixture test gets
 * a fresh folder and checks both the target's contents and the folder listing, so a leftover
 * temporary file shows up as an extra name. The failure cases show the target unchanged whether
 * the temporary write or the rename fails. The last test kills a writer process at random moments
 * to show the document is never seen half written.
 */
#include "commands/atomic_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "support/command_runner.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

using testing::names_in;
using testing::read_text;
using testing::write_text;

// Views the string's bytes as unsigned bytes without copying, so the span is only valid while the
// string lives; a temporary argument lasts until the end of the write_atomic call that uses it.
std::span<const std::uint8_t> span_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(TemporaryPath, ReplacesTheExtensionOrAppendsOne) {
    // Only the last extension is replaced, so x.onnx.json becomes x.onnx.tmp. A dot in a folder
    // name, a leading dot, or no dot at all gets .tmp appended. A target already ending in .tmp
    // gets a second one, so its temporary path never equals the target.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/history.json", "/d/history.tmp"}, {"/d/x.onnx.json", "/d/x.onnx.tmp"},
        {"/d/speaker_0.mp3", "/d/speaker_0.tmp"}, {"/d/config", "/d/config.tmp"},
        {"/d/.hidden", "/d/.hidden.tmp"},        {"/d/a.b/config", "/d/a.b/config.tmp"},
        {"/d/notes.tmp", "/d/notes.tmp.tmp"},    {"/d/tmp", "/d/tmp.tmp"},
    };
    for (const auto& [target, temporary] : cases) {
        EXPECT_EQ(temporary_path_for(target), std::filesystem::path(temporary)) << target;
    }
}

struct WriteAtomic : ::testing::Test {
    // A new folder per test; the destructor removes it with everything in it, even after a failed
    // assertion.
    std::filesystem::path folder = testing::make_temporary_folder("atomic");
    ~WriteAtomic() override { std::filesystem::remove_all(folder); }
};

TEST_F(WriteAtomic, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    // The old contents are longer than the new, so any tail left behind would show in the
    // comparison.
    write_text(folder / "collections.json", "old contents that are longer");
    ASSERT_TRUE(write_atomic(folder / "collections.json", span_of("new")).ok());
    EXPECT_EQ(read_text(folder / "collections.json"), "new");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"collections.json"});
}

TEST_F(WriteAtomic, ConsumesATemporaryFileLeftByAnEarlierFailure) {
    // The stale file sits exactly at the temporary path for history.json, so the write must
    // overwrite it and rename it away instead of failing on it.
    write_text(folder / "history.tmp", "stale half-written bytes");
    ASSERT_TRUE(write_atomic(folder / "history.json", span_of("[]")).ok());
    EXPECT_EQ(read_text(folder / "history.json"), "[]");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"history.json"});
}

// The parent folder does not exist, so the temporary file cannot be opened and neither it nor the
// target appears.
TEST_F(WriteAtomic, FailsInAMissingFolderAndCreatesNothing) {
    Status status = write_atomic(folder / "missing" / "history.json", span_of("x"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "No such file or directory");
    EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(WriteAtomic, KeepsTheTargetWhenTheTemporaryFileCannotBeWritten) {
    write_text(folder / "history.json", "kept");
    // A folder at the temporary path makes the first step fail, before the target is touched.
    std::filesystem::create_directory(folder / "history.tmp");
    Status status = write_atomic(folder / "history.json", span_of("lost"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Is a directory");
    EXPECT_EQ(read_text(folder / "history.json"), "kept");
}

TEST_F(WriteAtomic, KeepsTheTargetWhenTheRenameFails) {
    // A non-empty folder at the target lets the temporary write succeed but makes the rename fail;
    // the folder and its contents must survive.
    std::filesystem::create_directories(folder / "history.json" / "inside");
    Status status = write_atomic(folder / "history.json", span_of("x"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "history.json" / "inside"));
}

// A writer process replaces a large store document over and over and is
// killed at a random moment; the document must always be one whole version.
TEST(StoreWriteUnderKill, TheDocumentIsAlwaysAWholeVersion) {
    // Supplies the data folder that store_write uses, read back through folders.data() below.
    testing::UserFolders folders;
    // 2 MiB of 'a' and 1 MiB of 'b' plus "end": a torn or mixed write would match neither in
    // length or contents.
    const std::string versions[] = {std::string(2 << 20, 'a'), std::string(1 << 20, 'b') + "end"};
    {
        // The first version is written once before any child runs, so the document exists when the
        // first round reads it.
        testing::CommandRunner runner;
        ASSERT_EQ(runner.run("store_write", {{"name", "history.json"}, {"contents", versions[0]}}), "null");
    }
    // A fixed seed gives the same kill delays on every run, so a failing round can be repeated.
    std::mt19937 random(20261216);
    for (int round = 0; round < 25; ++round) {
        // The child writes versions[1], versions[0], versions[1] and so on, since i starts at 1;
        // it never leaves the loop and ends only when killed.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            testing::CommandRunner runner;
            for (int i = 1;; ++i) {
                (void)runner.call("store_write", {{"name", "history.json"}, {"contents", versions[i % 2]}});
            }
        }
        // A delay of 0 to 39999 microseconds, then SIGKILL, which cannot be caught, so the child
        // may die in the middle of any write.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ::kill(child, SIGKILL);
        // Reaping the child makes sure its writing has stopped before the document is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string seen = read_text(folders.data() / "history.json");
        // On failure the byte count is printed instead of megabytes of text.
        ASSERT_TRUE(seen == versions[0] || seen == versions[1])
            << "round " << round << ": " << seen.size() << " bytes";
    }
}

}  // namespace
}  // namespace pagora
