/*
 * Tests the single-instance lock and the hand-off of a later launch's folder and arguments over a
 * Unix socket, with a fresh XDG_RUNTIME_DIR for each test. SingleInstance::acquire holds the lock
 * and, while the default main context is iterated, reads hand-offs and passes each to its
 * receiver. forward_to_first_instance connects as a later launch would and reports a
 * ForwardOutcome. The instance serves only from the main context, so tests that forward from this
 * process run the forwarding on another thread while this one iterates the context. Other tests
 * cover stop_listening, acquire_when_free, malformed messages and the choice of socket folder.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include <glib.h>

#include "platform/hand_off_message.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

using namespace std::chrono_literals;

// The socket in the runtime folder is named after this, as the path in send_raw shows.
constexpr std::string_view identifier = "app.pagora.desktop";

// One call to the receiver, kept in the order the calls came.
struct HandOff {
    std::string working_folder;
    std::vector<std::string> arguments;
};

// Each test gets its own runtime folder, removed at the end, so a socket or lock left by one test
// cannot reach another.
struct SingleInstanceTest : ::testing::Test {
    std::filesystem::path runtime = testing::make_temporary_folder("runtime");
    std::vector<HandOff> received;

    // The folder already exists here, since member initializers run before the constructor body.
    SingleInstanceTest() { ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); }
    ~SingleInstanceTest() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(runtime);
    }

    // Captures this, so every instance made with it must end before the fixture does; the
    // instances are locals of the test bodies and end first.
    HandOffReceiver recorder() {
        return [this](std::string folder, std::vector<std::string> arguments) {
            received.push_back(HandOff{std::move(folder), std::move(arguments)});
        };
    }

    // Runs the main context, as the program's main loop would, until the work
    // on another thread ends.
    template <typename T>
    T serve_while(std::future<T> work) {
        while (work.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
        // The future is ready, so get returns at once and rethrows any exception the work threw.
        return work.get();
    }
    // Sends the bytes as a later launch would, closing its writing side after
    // them when `half_close`, and answers what the instance answered before it
    // closed the connection.
    std::string send_raw(const std::string& bytes, bool half_close) {
        // SOCK_CLOEXEC keeps the descriptor out of programs that a child process may start.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The socket path is built from the fixture's runtime folder and the identifier, which is
        // where the instance is expected to listen.
        std::strcpy(address.sun_path, (runtime / "app.pagora.desktop.sock").c_str());
        // With no instance listening, connect fails; the tests see this as the answer "no
        // connect".
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return "no connect";
        }
        // All of it is on its way before the instance looks at the connection.
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Shutting the writing side gives the instance end of file after the bytes, which
        // separates a message that ended early from one that stalls.
        if (half_close) ::shutdown(fd, SHUT_WR);
        // The read blocks until the instance answers or closes, so it runs on another thread while
        // this one iterates the context that serves the connection.
        return serve_while(std::async(std::launch::async, [fd] {
            char answer[8];
            // One read is enough, since the only answer the tests expect is the single byte "k".
            const ssize_t got = ::read(fd, answer, sizeof answer);  // ends when the instance closes
            ::close(fd);
            // Both a failed read (-1) and end of file (0) give the empty answer, which the tests
            // read as closed without an answer.
            return std::string(answer, got > 0 ? static_cast<std::size_t>(got) : 0);
        }));
    }

    // The lambda copies the folder and arguments, so the other thread does not depend on this
    // call's frame. The long default timeout is reached only when serving fails.
    ForwardOutcome forward_served(const std::string& folder, std::vector<std::string> arguments,
                                  std::chrono::milliseconds timeout = 10000ms) {
        return serve_while(std::async(std::launch::async, [=, this] {
            return forward_to_first_instance(identifier, folder, arguments, timeout);
        }));
    }
};

// acquire answers null while another instance holds the lock; resetting the pointer ends the
// instance and frees the lock for the next acquire.
TEST_F(SingleInstanceTest, OnlyTheFirstTakesTheLockUntilItEnds) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SingleInstance::acquire(identifier, recorder()), nullptr);
    first.reset();
    EXPECT_NE(SingleInstance::acquire(identifier, recorder()), nullptr);
}

// The bar, the spaces, the newline and the empty argument must arrive unchanged, while the invalid
// byte makes argument 2 be skipped with a warning on stderr.
TEST_F(SingleInstanceTest, AHandOffCarriesEveryByteOfThePathsAndSkipsNonUtf8Arguments) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    ::testing::internal::CaptureStderr();
    const ForwardOutcome outcome = forward_served(
        "/home/u/with | bar", {"/usr/bin/pagora", "a|b.pdf", "bad\xFF.pdf", "", "caf\xC3\xA9 \n.epub", "|"});
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // taken comes back only after the receiver has run, so received already holds the hand-off.
    EXPECT_EQ(outcome, ForwardOutcome::taken);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].working_folder, "/home/u/with | bar");
    EXPECT_EQ(received[0].arguments,
              (std::vector<std::string>{"/usr/bin/pagora", "a|b.pdf", "", "caf\xC3\xA9 \n.epub", "|"}));
    EXPECT_EQ(errors, "Pagora: skipped argument 2: it is not valid UTF-8\n");
}

// Argument 0 is kept rather than skipped, so the program path stays first. Its invalid byte comes
// back as the three UTF-8 bytes of the replacement character U+FFFD.
TEST_F(SingleInstanceTest, TheProgramPathKeepsItsPlaceEvenWhenItIsNotUtf8) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_EQ(forward_served("/w", {"/opt/p\xFFgora", "x.pdf"}), ForwardOutcome::taken);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"/opt/p\xEF\xBF\xBDgora", "x.pdf"}));
}

// Nothing holds the lock here, so the launch learns within the timeout that it must start on its
// own.
TEST_F(SingleInstanceTest, WithoutAFirstInstanceTheLaunchStartsOnItsOwn) {
    EXPECT_EQ(forward_to_first_instance(identifier, "/w", {"p", "x.pdf"}, 1000ms), ForwardOutcome::no_first_instance);
    // A socket file left by an instance that ended answers nobody either.
    auto first = SingleInstance::acquire(identifier, recorder());
    first.reset();
    EXPECT_EQ(forward_to_first_instance(identifier, "/w", {"p"}, 1000ms), ForwardOutcome::no_first_instance);
}

// The forward waits the whole timeout and then gives up. The upper bound only guards against
// waiting far longer.
TEST_F(SingleInstanceTest, AnUnansweredHandOffIsAbandonedAtTheTimeout) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // The main context is not run, as when the first instance hangs.
    EXPECT_EQ(forward_to_first_instance(identifier, "/w", {"p", "x.pdf"}, 200ms), ForwardOutcome::unanswered);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_TRUE(received.empty());
}

TEST_F(SingleInstanceTest, ProcessesOfAnotherUserAreClosedUnread) {
    // The options name a user id one above this process's, so the test's own connection counts as
    // another user's and is closed without being read.
    auto first = SingleInstance::acquire(identifier, recorder(), SingleInstance::Options{::geteuid() + 1, 10000ms});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(forward_served("/w", {"p", "x.pdf"}), ForwardOutcome::closed_unanswered);
    EXPECT_TRUE(received.empty());
}

// Runs the forward on another thread without serving, so the connection waits unread until
// stop_listening.
TEST_F(SingleInstanceTest, AHandOffWaitingWhenTheInstanceBeginsToCloseIsGivenBackUntaken) {
    auto closing = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(closing, nullptr);
    // The later launch has connected and sent its files, but the instance has
    // not looked at them yet when its window begins to close.
    std::atomic<bool> sent{false};
    auto later = std::async(std::launch::async, [&] {
        sent = true;
        return forward_to_first_instance(identifier, "/w", {"p", "x.pdf"}, 10000ms);
    });
    while (!sent) std::this_thread::sleep_for(1ms);
    // sent only marks that the thread began, so this pause gives it time to connect and send
    // before the instance stops listening.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    closing->stop_listening();
    // Not abandoned at the time-out as if the files had gone somewhere: the
    // launch knows at once that they were not taken, waits for the end and
    // starts with them.
    EXPECT_EQ(later.get(), ForwardOutcome::closed_unanswered);
    // Far below the 10 second timeout, which shows the launch learned at once that its files were
    // not taken.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(received.empty());
}

TEST_F(SingleInstanceTest, MalformedAndIncompleteMessagesAreDropped) {
    // The 300 ms in the options lets the stalled message below time out quickly.
    auto first = SingleInstance::acquire(identifier, recorder(), SingleInstance::Options{::geteuid(), 300ms});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(send_raw(std::string("\xFF\xFF\xFF\xFF", 4), false), "");          // too many fields
    EXPECT_EQ(send_raw(encode_hand_off("/w", {"p"}) + "x", false), "");            // bytes beyond the end
    // The message from encode_hand_off("/w", {"p"}) is 15 bytes, and its first 9 bytes stop after
    // the "/" of the folder. With the half close, end of file arrives at once and the message is
    // dropped.
    EXPECT_EQ(send_raw(encode_hand_off("/w", {"p"}).substr(0, 9), true), "");      // ends early
    // Without the half close, nothing more comes, so the instance closes only when the 300 ms run
    // out.
    EXPECT_EQ(send_raw(encode_hand_off("/w", {"p"}).substr(0, 9), false), "");     // stalls: timed out
    EXPECT_TRUE(received.empty());
    // After all the drops the instance still serves, answering "k" for a whole message.
    EXPECT_EQ(send_raw(encode_hand_off("/w", {"p", "x.pdf"}), false), "k");
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SingleInstanceTest, AWholeHandOffFollowedByAHalfCloseIsTaken) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    // End of file right after a whole message is not treated as an error; the hand-off is taken
    // and answered.
    EXPECT_EQ(send_raw(encode_hand_off("/w", {"/usr/bin/pagora", "x.pdf"}), true), "k");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].working_folder, "/w");
    EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"/usr/bin/pagora", "x.pdf"}));
}

// After stop_listening, the instance refuses hand-offs but still holds the lock. Later launches
// can neither forward nor acquire.
TEST_F(SingleInstanceTest, AClosingInstanceTakesNoHandOffAndALaterLaunchWaitsForItsEnd) {
    auto closing = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(closing, nullptr);
    closing->stop_listening();
    EXPECT_EQ(forward_to_first_instance(identifier, "/w", {"p", "x.pdf"}, 1000ms), ForwardOutcome::no_first_instance);
    EXPECT_EQ(SingleInstance::acquire(identifier, recorder()), nullptr);

    const auto start = std::chrono::steady_clock::now();
    // acquire_when_free keeps trying for the whole wait and answers null if the lock never frees.
    EXPECT_EQ(SingleInstance::acquire_when_free(identifier, recorder(), 100ms), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    // Started before the closing instance ends; resetting it 50 ms later frees the lock, and the
    // waiting call takes it.
    auto later = std::async(std::launch::async, [this] {
        return SingleInstance::acquire_when_free(identifier, recorder(), 10000ms);
    });
    std::this_thread::sleep_for(50ms);
    closing.reset();
    auto first = later.get();
    ASSERT_NE(first, nullptr);
    // The later launch is now the one that takes hand-offs.
    EXPECT_EQ(forward_served("/w", {"p", "x.pdf"}), ForwardOutcome::taken);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"p", "x.pdf"}));
}

// A forked child is a separate process, so the parent's lock holds against it. The child exits
// with 2 if it got the lock, 0 if the hand-off was taken, and 1 otherwise. _exit skips the test
// framework's exit handlers in the child.
TEST_F(SingleInstanceTest, ALaterProcessHandsOverAndEnds) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (SingleInstance::acquire(identifier, {}) != nullptr) ::_exit(2);
        const auto outcome = forward_to_first_instance(identifier, "/elsewhere", {"/usr/bin/pagora", "rel/a|b.pdf"});
        ::_exit(outcome == ForwardOutcome::taken ? 0 : 1);
    }
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The parent serves the child's hand-off by iterating the context while polling for its exit,
    // for at most 10 seconds.
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    // WIFEXITED fails if the child is still running at the deadline or was killed.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].working_folder, "/elsewhere");
    EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"/usr/bin/pagora", "rel/a|b.pdf"}));
}

// single_instance_folder uses XDG_RUNTIME_DIR while it is private to this user. Otherwise it uses
// a per-user folder under /tmp, created with mode 0700. A fallback that others can enter, or a
// symlink in its place, gives nullopt. The process id in the name keeps concurrent runs apart.
TEST(SingleInstanceFolder, UsesAPrivateRuntimeFolderOrFallsBackToItsOwn) {
    const std::string name = "test.pagora." + std::to_string(::getpid());
    const std::filesystem::path fallback = "/tmp/" + name + "-" + std::to_string(::geteuid());
    const std::filesystem::path runtime = testing::make_temporary_folder("runtime");

    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(single_instance_folder(name), runtime);

    ::chmod(runtime.c_str(), 0755);  // others may enter: not private
    EXPECT_EQ(single_instance_folder(name), fallback);
    struct stat info {};
    ASSERT_EQ(::stat(fallback.c_str(), &info), 0);
    // Only the permission bits are compared; the file type bits are masked off.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(single_instance_folder(name), fallback);

    // A fallback that someone else could enter is refused rather than used.
    ::chmod(fallback.c_str(), 0777);
    // The folder is refused rather than repaired, so the caller gets nullopt.
    EXPECT_EQ(single_instance_folder(name), std::nullopt);
    std::filesystem::remove_all(fallback);
    std::filesystem::create_symlink(runtime, fallback);
    // A symlink at the fallback path is refused as well.
    EXPECT_EQ(single_instance_folder(name), std::nullopt);
    std::filesystem::remove(fallback);
    std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace pagora
