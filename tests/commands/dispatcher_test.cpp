/*
 * Tests the Dispatcher, which looks up commands in a CommandTable by exact name and hands each
 * Reply to the request's responder. TestLoop stands in for the main loop: the dispatcher receives
 * its poster, and posted jobs run only when a test pumps the loop. This lets tests tell answers
 * given inside dispatch() apart from answers delivered later on the pumping thread. Synchronous
 * commands answer before dispatch returns. Asynchronous ones run elsewhere, possibly at the same
 * time, and their answers come back as posted jobs. Exceptions and failures both reach the
 * responder as error replies.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "support/fake_app.h"

namespace pagora {
namespace {

// A main loop for tests: jobs posted from any thread run when the test pumps.
class TestLoop {
public:
    // The poster captures this, so it must not outlive the loop. The fixture declares the loop
    // before the dispatcher that keeps the poster, so the dispatcher is destroyed first.
    // notify_all wakes a pump that is waiting.
    MainThreadPoster poster() {
        return [this](std::function<void()> job) {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            m_ready.notify_all();
        };
    }
    // Runs posted jobs until `done` holds or five seconds pass.
    bool pump_until(const std::function<bool()>& done) {
        // The deadline is fixed once, so five seconds bound the whole pump rather than each wait.
        // If it passes while done is still false, the pump returns false.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            std::unique_lock lock(m_mutex);
            if (!m_ready.wait_until(lock, deadline, [this] { return !m_jobs.empty(); })) return false;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // The lock is dropped before the job runs, so a job that posts another job does not
            // block on the mutex.
            lock.unlock();
            job();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
};

struct Fixture : ::testing::Test {
    CommandTable table;
    testing::FakeApp app;
    TestLoop loop;
    // Built after table, app and loop, which it refers to.
    Dispatcher dispatcher{table, app, loop.poster()};
    std::vector<std::string> answers;

    void SetUp() override {
        // This store_read only echoes its name argument, which is enough to test name matching and
        // argument errors.
        table.add_sync("store_read", [](const Request& r, AppHandle&) -> Reply {
            PAGORA_TRY(auto args, Arguments::from(r));
            PAGORA_TRY(auto name, args.string("name"));
            return Answer(AnswerJson(name));
        });
    }
    // Turns each reply into one comparable string: "error: " plus the message, the JSON dump, or
    // "bytes: " plus only the byte count.
    Responder record() {
        return [this](Reply reply) {
            if (!reply) answers.push_back("error: " + reply.error());
            else if (auto* json = std::get_if<AnswerJson>(&*reply)) answers.push_back(json->dump());
            else answers.push_back("bytes: " + std::to_string(std::get<Bytes>(*reply).size()));
        };
    }
    void send(std::string command, std::string body = "{}") {
        dispatcher.dispatch(Request{std::move(command), JsonBody{std::move(body)}, {}}, record());
    }
};

// Wrong case, a trailing space and the empty name all miss, and the error repeats the name as
// given, hence the doubled space. The last request finds the command but lacks its key.
TEST_F(Fixture, MatchesNamesExactly) {
    send("store_read", R"({"name":"a.json"})");
    send("Store_read");
    send("store_read ");
    send("");
    send("store_read", "{}");
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "\"a.json\"",
                           "error: Command Store_read not found",
                           "error: Command store_read  not found",
                           "error: Command  not found",
                           "error: command store_read missing required key name",
                       }));
}

// Nothing pumps the loop here, so the answer must have been given inside dispatch().
TEST_F(Fixture, SynchronousCommandsAnswerBeforeDispatchReturns) {
    send("store_read", R"({"name":"x"})");
    ASSERT_EQ(answers.size(), 1u);
}

TEST_F(Fixture, ExceptionsInBodiesBecomeAnswers) {
    // The body throws instead of returning a failure; the exception's message arrives as the error
    // reply.
    table.add_sync("throws", [](const Request&, AppHandle&) -> Reply { throw std::runtime_error("boom"); });
    send("throws");
    EXPECT_EQ(answers, std::vector<std::string>{"error: boom"});
}

TEST_F(Fixture, AsynchronousCommandsRunConcurrentlyAndAnswerOnTheMainLoop) {
    // Two slow requests: the first waits until the second has started, so
    // they can only both finish if they run at the same time.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    std::thread::id main_thread = std::this_thread::get_id();
    std::vector<std::thread::id> answered_on;
    table.add_async("slow", [&](const Request& r, AppHandle&) -> Reply {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // Each body counts itself, then waits up to five seconds for the count to reach 2. If the
        // two ran one after the other, the first would time out and answer "not concurrent".
        if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return started == 2; })) return fail("not concurrent");
        PAGORA_TRY(auto args, Arguments::from(r));
        PAGORA_TRY(auto tag, args.string("tag"));
        return Answer(AnswerJson(tag));
    });
    for (const char* tag : {"first", "second"}) {
        dispatcher.dispatch(Request{"slow", JsonBody{std::string(R"({"tag":")") + tag + "\"}"}, {}},
                            [&](Reply reply) {
                                answered_on.push_back(std::this_thread::get_id());
                                answers.push_back(reply ? std::get<AnswerJson>(*reply).dump() : reply.error());
                            });
    }
    EXPECT_TRUE(answers.empty()) << "asynchronous commands must not answer inside dispatch()";
    // The two answers can arrive in either order, hence the sort below.
    ASSERT_TRUE(loop.pump_until([&] { return answers.size() == 2; }));
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"\"first\"", "\"second\""}));
    // Every responder ran on the thread that pumps the loop.
    for (auto id : answered_on) EXPECT_EQ(id, main_thread);
}

TEST_F(Fixture, AsynchronousFailuresAndRawAnswersTravelBack) {
    // Echoes a raw body's 1024 bytes back. A JSON body makes raw_body fail, and that failure also
    // travels back through the loop.
    table.add_async("bytes", [](const Request& r, AppHandle&) -> Reply {
        PAGORA_TRY(auto body, raw_body(r));
        return Answer(Bytes(body.begin(), body.end()));
    });
    dispatcher.dispatch(Request{"bytes", RawBody{Bytes(1024, 7)}, {}}, record());
    dispatcher.dispatch(Request{"bytes", JsonBody{"{}"}, {}}, record());
    ASSERT_TRUE(loop.pump_until([&] { return answers.size() == 2; }));
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"bytes: 1024", "error: expected binary body"}));
}

}  // namespace
}  // namespace pagora
