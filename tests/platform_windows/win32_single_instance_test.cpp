/*
 * Tests SingleInstance and forward_to_first_instance. The first instance takes a named lock and
 * serves a hidden message window that receives hand-offs, each a working folder and an argument
 * list, as WM_COPYDATA. That window is served by the thread that acquired the instance, so the
 * fixture forwards and probes the lock from other threads while this one pumps messages. Each test
 * uses an identifier built from the process id and the test name. The cross-process test runs this
 * program again as a child that hands off to the parent.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/hand_off_message.h"
#include "platform/single_instance.h"
#include "platform/windows/wide_text.h"
#include "platform_windows/child_process.h"

namespace pagora {
namespace {

using namespace std::chrono_literals;
using testing::pump_messages_until;

// One received hand-off; the defaulted == lets whole lists of them be compared in EXPECT_EQ.
struct HandOff {
    std::string folder;
    std::vector<std::string> arguments;
    bool operator==(const HandOff&) const = default;
};

struct Win32SingleInstance : ::testing::Test {
    // A name of this test's own, so that runs never meet.
    const std::string identifier = "app.pagora.test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::vector<HandOff> received;

    HandOffReceiver recorder() {
        return [this](std::string folder, std::vector<std::string> arguments) {
            received.push_back({std::move(folder), std::move(arguments)});
        };
    }

    // Whether another process could take the lock now: asked from another
    // thread, because a thread that owns a mutex may always take it again.
    bool free_for_another(std::chrono::milliseconds wait = 0ms) {
        return std::async(std::launch::async, [&] {
                   // A non-null instance is destroyed when the lambda returns, so probing never
                   // keeps the lock.
                   return SingleInstance::acquire_when_free(identifier, {}, wait) != nullptr;
               }).get();
    }

    // Forwards from another thread while this one serves the window.
    ForwardOutcome forward(const std::string& folder, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout = 10000ms) {
        auto outcome = std::async(std::launch::async, [&] {
            return forward_to_first_instance(identifier, folder, arguments, timeout);
        });
        // The forwarding thread's message is only answered when this thread dispatches the
        // window's messages; a plain get() here would never be answered.
        pump_messages_until([&] { return outcome.wait_for(0ms) == std::future_status::ready; });
        return outcome.get();
    }

    // Sends a WM_COPYDATA of our own making from this thread, as any
    // process on the desktop could; answers the window's reply.
    LRESULT send_raw(ULONG_PTR tag, const std::string& bytes, bool with_sender = true) {
        // Finds the instance's message-only window by the class and title names made from the
        // identifier with the -sic and -siw suffixes.
        const HWND target = FindWindowExW(HWND_MESSAGE, nullptr, widen(identifier + "-sic").c_str(),
                                          widen(identifier + "-siw").c_str());
        EXPECT_NE(target, nullptr);
        const HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        COPYDATASTRUCT data{tag, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        const LRESULT answer = SendMessageW(target, WM_COPYDATA, with_sender ? reinterpret_cast<WPARAM>(sender) : 0,
                                            reinterpret_cast<LPARAM>(&data));
        DestroyWindow(sender);
        // Dispatches for 100 ms so that a receiver call made on a later message has run before the
        // caller checks received.
        pump_messages_until([] { return false; }, 100ms);
        return answer;
    }
};

TEST_F(Win32SingleInstance, OnlyTheFirstTakesTheLockUntilItEnds) {
    EXPECT_TRUE(free_for_another());
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(free_for_another());
    first.reset();
    EXPECT_TRUE(free_for_another());
}

TEST_F(Win32SingleInstance, AHandOffCarriesThePathsAndSkipsNonUtf8Arguments) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    // bad\xFF.pdf holds a byte that is not valid UTF-8 and is dropped. The empty argument, the
    // multi-byte UTF-8 name and the | inside a|b.pdf all arrive unchanged.
    const std::vector<std::string> arguments = {"C:\\Program Files\\Pagora\\pagora.exe", "a|b.pdf",
                                                "\xC3\xA9t\xC3\xA9.epub", "bad\xFF.pdf", ""};
    EXPECT_EQ(forward("C:\\Users\\me\\Desktop", arguments), ForwardOutcome::taken);
    ASSERT_TRUE(pump_messages_until([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<HandOff>{{"C:\\Users\\me\\Desktop",
                                               {"C:\\Program Files\\Pagora\\pagora.exe", "a|b.pdf",
                                                "\xC3\xA9t\xC3\xA9.epub", ""}}}));
}

TEST_F(Win32SingleInstance, WithoutAListeningFirstInstanceTheLaunchStartsOnItsOwn) {
    // With nobody holding the identifier there is no window to send to.
    EXPECT_EQ(forward_to_first_instance(identifier, "C:\\w", {"p", "x.pdf"}, 1000ms),
              ForwardOutcome::no_first_instance);

    // A closing instance keeps the lock but takes no hand-off: a later launch
    // waits for it to end and is then the first.
    auto closing = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(closing, nullptr);
    closing->stop_listening();
    EXPECT_EQ(forward("C:\\w", {"p", "x.pdf"}, 1000ms), ForwardOutcome::no_first_instance);
    // Even with 100 ms of waiting, another thread cannot take the lock that the closing instance
    // still holds.
    EXPECT_FALSE(free_for_another(100ms));
    auto later = std::async(std::launch::async, [&] {
        auto instance = SingleInstance::acquire_when_free(identifier, {}, 10000ms);
        return instance != nullptr;
    });
    // The yield only makes it likely that the other thread is already waiting; acquire_when_free
    // may wait up to ten seconds for the release either way.
    std::this_thread::yield();
    closing.reset();
    EXPECT_TRUE(later.get());
    EXPECT_TRUE(received.empty());
}

TEST_F(Win32SingleInstance, AnUnansweredHandOffIsAbandonedAtTheTimeout) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    // This thread serves the window, and it does not while it waits here.
    const auto started = std::chrono::steady_clock::now();
    auto outcome = std::async(std::launch::async, [&] {
        return forward_to_first_instance(identifier, "C:\\w", {"p", "x.pdf"}, 300ms);
    });
    // This thread is blocked in get and never dispatches, so only the 300 ms timeout ends the
    // send; the 5 s bound checks that it does.
    EXPECT_EQ(outcome.get(), ForwardOutcome::unanswered);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Pumping afterwards shows that the abandoned hand-off is not delivered late.
    pump_messages_until([] { return false; }, 200ms);
    EXPECT_TRUE(received.empty());
}

TEST_F(Win32SingleInstance, OnlyWholeHandOffsWithTheTagAndASenderAreTaken) {
    auto first = SingleInstance::acquire(identifier, recorder());
    ASSERT_NE(first, nullptr);
    const std::string whole = encode_hand_off("C:\\w", {"p", "x.pdf"});
    struct Case {
        const char* what;
        ULONG_PTR tag;
        std::string bytes;
        bool with_sender;
    };
    // The window answers FALSE to each case: a tag other than 1542, no sender handle, the encoding
    // one byte short or one byte long, an empty buffer, and pipe-separated text with a trailing
    // null (13 bytes).
    const Case refused[] = {
        {"another tag", 1543, whole, true},
        {"no sender window", 1542, whole, false},
        {"cut short", 1542, whole.substr(0, whole.size() - 1), true},
        {"bytes beyond its end", 1542, whole + "x", true},
        {"no bytes", 1542, "", true},
        {"the old text form", 1542, std::string("C:\\w|p|x.pdf\0", 13), true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send_raw(c.tag, c.bytes, c.with_sender), FALSE);
    }
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(send_raw(1542, whole), TRUE);
    EXPECT_EQ(received, (std::vector<HandOff>{{"C:\\w", {"p", "x.pdf"}}}));
}

TEST_F(Win32SingleInstance, ALaterProcessHandsOverAndEnds) {
    // The identifier is fixed, not per process, because the child must find this instance under
    // it.
    auto first = SingleInstance::acquire("app.pagora.test-cross-process", recorder());
    ASSERT_NE(first, nullptr);
    // run_child pumps this thread's messages while it waits, so the window can answer the child.
    const auto child = testing::run_child("Win32SingleInstanceChild.HandsOver", "hand-off");
    ASSERT_TRUE(child.finished) << child.output;
    EXPECT_EQ(child.exit_code, 0u) << child.output;
    ASSERT_TRUE(pump_messages_until([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<HandOff>{{"C:\\elsewhere", {"C:\\Pagora\\pagora.exe", "rel\\a.pdf"}}}));
}

// The later launch of the test above, in a process of its own.
TEST(Win32SingleInstanceChild, HandsOver) {
    if (testing::child_role() != "hand-off") GTEST_SKIP() << "runs as a child process only";
    const std::string identifier = "app.pagora.test-cross-process";
    // acquire returns null because the parent holds the lock, and the child then forwards instead.
    EXPECT_EQ(SingleInstance::acquire(identifier, {}), nullptr);
    EXPECT_EQ(forward_to_first_instance(identifier, "C:\\elsewhere", {"C:\\Pagora\\pagora.exe", "rel\\a.pdf"}),
              ForwardOutcome::taken);
}

}  // namespace
}  // namespace pagora
