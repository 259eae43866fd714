#pragma once
// Runs commands, synchronous or asynchronous, through the real dispatcher and
// the program's own command table and managed states, and waits for each
// answer.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/command_registry.h"
#include "app/managed_states.h"
#include "commands/dispatcher.h"
#include "support/fake_app.h"

namespace pagora::testing {

class AsyncCommandRunner {
public:
    AsyncCommandRunner() {
        register_all_commands(m_table);
        register_managed_states(m_app.states());
    }

    // The reply to a command with a JSON body; an answer that takes longer
    // than a minute fails the call with "<no answer>".
    Reply call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto answer = promise->get_future();
        m_dispatcher.dispatch(Request{command, JsonBody{args.dump()}, {}},
                              [promise](Reply reply) { promise->set_value(std::move(reply)); });
        if (answer.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return fail("<no answer>");
        return answer.get();
    }

    // "error: <text>" or the JSON text of the answer.
    std::string run(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        Reply reply = call(command, args);
        if (!reply) return "error: " + reply.error();
        return std::get<AnswerJson>(*reply).dump();
    }

    FakeApp& app() { return m_app; }

private:
    CommandTable m_table;
    FakeApp m_app;
    Dispatcher m_dispatcher{m_table, m_app, [](std::function<void()> job) { job(); }};
};

}  // namespace pagora::testing
