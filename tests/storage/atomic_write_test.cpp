/*
 * Tests for the atomic writer: temporary_name_for, and write_atomic with whole content or with a
 * callback that appends to a FileSink, each WriteAtomic case run once for each UnnamedFile way,
 * plus two Linux-only stress cases. Each WriteAtomic test gets a folder of its own and checks both
 * the target's content and, through names_in, that no temporary file remains after success or
 * failure. The full-disk case runs in a forked child with its own tmpfs mount and sends one line
 * of text back through a pipe. The kill case forks a writer that goes through CommandRunner and
 * checks the store document after a SIGKILL at a random moment.
 */
#include "storage/atomic_write.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "support/command_runner.h"
#include "support/file_size_limit.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

using testing::names_in;
using testing::with_file_size_limit;
using testing::read_text;
using testing::write_text;

// Views the string's bytes without copying, so the span is valid only while the string lives; a
// temporary such as std::string(1000, 'x') passed in a call lasts to the end of that full
// expression, which covers the write.
std::span<const std::uint8_t> span_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(TemporaryName, HoldsTheWholeNameAndAPartOfItsOwn) {
    // Two calls with the same arguments must give different names, so besides the whole target
    // name and the .tmp ending the name carries a part of its own.
    const std::string first = temporary_name_for("notes.json", 1, 255);
    const std::string second = temporary_name_for("notes.json", 1, 255);
    EXPECT_EQ(first.rfind("notes.json.", 0), 0u) << first;
    EXPECT_TRUE(first.ends_with(".tmp")) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(temporary_name_for("notes.tmp", 1, 255).rfind("notes.tmp.", 0), 0u);
    const std::string long_name(250, 'n');
    // A 250-character name plus a dot, a part of its own and "-7.tmp" would pass 255, so these
    // checks require the result to fit within the third argument and still end in "-7.tmp" built
    // from the second.
    EXPECT_LE(temporary_name_for(long_name, 7, 255).size(), 255u);
    EXPECT_TRUE(temporary_name_for(long_name, 7, 255).ends_with("-7.tmp"));
}

// Both ways of writing behave alike; the named one is what file systems
// without unnamed files get.
struct WriteAtomic : ::testing::TestWithParam<UnnamedFile> {
    // A fresh folder per test, removed with all its contents when the fixture is destroyed, so
    // names_in sees only what the test made.
    std::filesystem::path folder = testing::make_temporary_folder("atomic");
    ~WriteAtomic() override { std::filesystem::remove_all(folder); }
};

TEST_P(WriteAtomic, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    // The old content is longer than the new, so reading back exactly "new" shows the file was
    // replaced rather than overwritten in place, which would leave old bytes after it.
    write_text(folder / "collections.json", "old contents that are longer");
    ASSERT_TRUE(write_atomic(folder / "collections.json", span_of("new"), GetParam()).ok());
    EXPECT_EQ(read_text(folder / "collections.json"), "new");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"collections.json"});
}

TEST_P(WriteAtomic, NamesThatShareAStemAreSeparateFiles) {
    // notes.tmp was once the temporary file of notes.json.
    for (const char* name : {"notes.tmp", "notes.json", "notes"}) {
        ASSERT_TRUE(write_atomic(folder / name, span_of(name), GetParam()).ok()) << name;
    }
    // A folder named history.tmp sits where a temporary file for history.json could be named; the
    // write must neither fail on it nor remove it, as the final listing checks.
    std::filesystem::create_directory(folder / "history.tmp");
    ASSERT_TRUE(write_atomic(folder / "history.json", span_of("[]"), GetParam()).ok());
    EXPECT_EQ(read_text(folder / "notes.tmp"), "notes.tmp");
    EXPECT_EQ(read_text(folder / "notes.json"), "notes.json");
    EXPECT_EQ(read_text(folder / "notes"), "notes");
    EXPECT_EQ(read_text(folder / "history.json"), "[]");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"history.json", "history.tmp", "notes", "notes.json", "notes.tmp"}));
}

TEST_P(WriteAtomic, ContentWrittenPieceByPieceReplacesTheTargetOnlyWhenItSucceeds) {
    write_text(folder / "model.onnx", "kept");
    // While the pieces are written the target is still the old file.
    Status written = write_atomic(folder / "model.onnx", [&](FileSink& file) -> Status {
        for (const char* piece : {"first ", "second ", "third"}) {
            PAGORA_CHECK(file.append(span_of(piece)));
            // Checked after every append: the pieces go to a separate file, so the target still
            // reads "kept" until the whole write has succeeded.
            EXPECT_EQ(read_text(folder / "model.onnx"), "kept");
        }
        return {};
    }, GetParam());
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(read_text(folder / "model.onnx"), "first second third");

    // Content that fails after some pieces: its text, the target unchanged,
    // nothing left beside it.
    Status cut = write_atomic(folder / "model.onnx", [](FileSink& file) -> Status {
        PAGORA_CHECK(file.append(span_of("half of a new file")));
        return fail("network: the body ended after 18 of 40 bytes");
    }, GetParam());
    ASSERT_FALSE(cut.ok());
    // The callback's own error text comes back unchanged, and the half-written temporary file is
    // gone, so only model.onnx is listed.
    EXPECT_EQ(cut.error(), "network: the body ended after 18 of 40 bytes");
    EXPECT_EQ(read_text(folder / "model.onnx"), "first second third");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"model.onnx"});
}

TEST_P(WriteAtomic, FailsInAMissingFolderAndCreatesNothing) {
    Status status = write_atomic(folder / "missing" / "history.json", span_of("x"), GetParam());
    ASSERT_FALSE(status.ok());
    // The error is the system's text for a missing directory, and the empty listing shows nothing
    // was created in the parent folder either.
    EXPECT_EQ(status.error(), "No such file or directory");
    EXPECT_TRUE(names_in(folder).empty());
}

TEST_P(WriteAtomic, KeepsTheTargetAndLeavesNothingWhenTheRenameFails) {
    // A non-empty folder at the target's name makes the final replacement fail with "Is a
    // directory"; the folder and its content must survive and the temporary file must be gone.
    std::filesystem::create_directories(folder / "history.json" / "inside");
    Status status = write_atomic(folder / "history.json", span_of("x"), GetParam());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "history.json" / "inside"));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"history.json"});
}

TEST_P(WriteAtomic, AFailedWriteKeepsTheTargetAndLeavesNoTemporaryFile) {
    if (!testing::can_limit_file_size()) GTEST_SKIP() << testing::no_file_size_limit;
    write_text(folder / "history.json", "kept");
    // Under a 100-byte file size limit the 1000-byte write fails with the system's "File too
    // large" text; the old content and the folder listing must be as before.
    Status status = with_file_size_limit(
        100, [&] { return write_atomic(folder / "history.json", span_of(std::string(1000, 'x')), GetParam()); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "File too large");
    EXPECT_EQ(read_text(folder / "history.json"), "kept");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"history.json"});
}

#ifndef _WIN32

// Runs `report` in a child process that has a small file system of its own
// (256 KiB) mounted at `mount_point`, and answers what it reported; nothing
// when no such file system can be made here.
std::optional<std::string> on_small_file_system(const std::filesystem::path& mount_point,
                                                const std::function<std::string()>& report) {
    // The child writes its report into out[1] and the parent reads out[0]; if the pipe or the fork
    // cannot be made, the answer is nothing and the caller skips.
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    // In the child, each setup step that fails ends it with a non-zero status, which the parent
    // turns into nullopt; _exit leaves without running the exit handlers and static destructors
    // inherited from the parent.
    if (child == 0) {
        ::close(out[0]);
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // As root a mount namespace of its own will do; otherwise a user
        // namespace that maps this user to its root.
        const bool own_user = uid != 0;
        if (::unshare(CLONE_NEWNS | (own_user ? CLONE_NEWUSER : 0)) != 0) ::_exit(77);
        if (own_user) {
            // An unprivileged process must deny setgroups before it may write gid_map; each map
            // line "0 <id> 1" makes id 0 inside the namespace stand for this one user or group
            // outside.
            testing::write_text("/proc/self/setgroups", "deny");
            testing::write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            testing::write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        // Nothing mounted here may reach the parent's view of the files.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        // Mounted over the test's own folder, so everything report writes under that folder lands
        // in the 256 KiB tmpfs, seen only inside the child's namespace.
        if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0) ::_exit(77);
        const std::string text = report();
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char chunk[512];
    // read returns 0 only once every write end is closed; the parent closed its copy above, so the
    // loop ends when the child has exited.
    for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal or leaving with a non-zero status, which includes every setup
    // failure, gives nullopt.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

#endif

TEST_P(WriteAtomic, OnAFullDiskTheSpaceComesBackAndTheTargetStays) {
#ifdef _WIN32
    GTEST_SKIP() << "a small file system of the test's own can be mounted only on Linux";
#else
    const UnnamedFile way = GetParam();
    auto report = on_small_file_system(folder, [&] {
        // f_bfree counts the small file system's free blocks, compared before and after the failed
        // write to show that its space was released.
        auto free_blocks = [&] {
            struct statvfs info {};
            ::statvfs(folder.c_str(), &info);
            return info.f_bfree;
        };
        write_text(folder / "history.json", "kept");
        // Taken after "kept" is written, so only blocks held by the failed write can make the
        // counts differ.
        const auto before = free_blocks();
        // 1 MiB cannot fit into 256 KiB, so the write must fail with "No space left on device".
        Status status = write_atomic(folder / "history.json", span_of(std::string(1 << 20, 'x')), way);
        std::string out = status.ok() ? "written" : status.error();
        out += "; " + read_text(folder / "history.json");
        for (const auto& name : names_in(folder)) out += "; " + name;
        out += free_blocks() == before ? "; space back" : "; space held";
        // A 64 KiB write afterwards shows that the failed attempt's blocks can be used again.
        out += write_atomic(folder / "history.json", span_of(std::string(64 << 10, 'y')), way).ok() ? "; then written"
                                                                                                     : "; then failed";
        return out;
    });
    if (!report) GTEST_SKIP() << "no small file system can be mounted here";
    // One line of "; "-joined parts: the error text, the target's content, each remaining name,
    // the space check and the second write's result.
    EXPECT_EQ(*report, "No space left on device; kept; history.json; space back; then written");
#endif
}

// Runs each WriteAtomic test once per UnnamedFile way, with UnnamedFile or NamedFile as the suffix
// of the test names.
INSTANTIATE_TEST_SUITE_P(BothWays, WriteAtomic,
                         ::testing::Values(UnnamedFile::use_when_possible, UnnamedFile::prefer_named),
                         [](const auto& info) { return info.param == UnnamedFile::use_when_possible ? "UnnamedFile" : "NamedFile"; });

// A writer process replaces a large store document over and over and is
// killed at a random moment; the document must always be one whole version.
TEST(StoreWriteUnderKill, TheDocumentIsAlwaysAWholeVersion) {
#ifdef _WIN32
    GTEST_SKIP() << "the writer is a forked child process, which Windows cannot make";
#else
    testing::UserFolders folders;
    // The two versions differ in length and in letter, so any cut or mix of them differs from
    // both.
    const std::string versions[] = {std::string(2 << 20, 'a'), std::string(1 << 20, 'b') + "end"};
    {
        testing::CommandRunner runner;
        // The document starts as versions[0], so a kill before the child's first write still
        // leaves a whole version.
        ASSERT_EQ(runner.run("store_write", {{"name", "history.json"}, {"contents", versions[0]}}), "null");
    }
    // A fixed seed repeats the same sleep times on every run.
    std::mt19937 random(20261216);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            testing::CommandRunner runner;
            // Alternates starting from versions[1]; the loop never ends, and only SIGKILL stops
            // the child.
            for (int i = 1;; ++i) {
                (void)runner.call("store_write", {{"name", "history.json"}, {"contents", versions[i % 2]}});
            }
        }
        // Sleeps 0 to 39,999 microseconds, so the kill lands at a different point of a write in
        // each round.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string seen = read_text(folders.data() / "history.json");
        ASSERT_TRUE(seen == versions[0] || seen == versions[1])
            << "round " << round << ": " << seen.size() << " bytes";
    }
#endif
}

}  // namespace
}  // namespace pagora
