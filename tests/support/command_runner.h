#pragma once
// Runs commands through the real dispatcher and the program's own command
// table, answering synchronous commands at once, and shows each answer as text
// for exact comparisons.

#include <string>
#include <utility>
#include <vector>

#include "app/command_registry.h"
#include "commands/dispatcher.h"
#include "storage/file_io.h"
#include "support/fake_app.h"

namespace pagora::testing {

class CommandRunner {
public:
    CommandRunner() { register_all_commands(m_table); }

    // The reply to a command with a JSON body.
    Reply call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        return send(Request{command, JsonBody{args.dump()}, {}});
    }
    // The reply to a command with a raw body and headers.
    Reply call_raw(const std::string& command, Bytes body,
                   std::vector<std::pair<std::string, std::string>> headers = {}) {
        return send(Request{command, RawBody{std::move(body)}, std::move(headers)});
    }
    Reply send(Request request) {
        std::optional<Reply> answer;
        m_dispatcher.dispatch(std::move(request), [&](Reply reply) { answer.emplace(std::move(reply)); });
        if (!answer) return fail("<no synchronous answer>");
        return std::move(*answer);
    }

    // "error: <text>", the JSON text, or "bytes: <contents>".
    static std::string show(const Reply& reply) {
        if (!reply) return "error: " + reply.error();
        if (const auto* json = std::get_if<AnswerJson>(&*reply)) return json->dump();
        if (const auto* file = std::get_if<OpenFile>(&*reply)) {
            auto bytes = read_open_file(*file);
            return bytes ? "bytes: " + std::string(bytes->begin(), bytes->end()) : "error: " + bytes.error();
        }
        const Bytes& bytes = std::get<Bytes>(*reply);
        return "bytes: " + std::string(bytes.begin(), bytes.end());
    }
    std::string run(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        return show(call(command, args));
    }

    FakeApp& app() { return m_app; }

private:
    CommandTable m_table;
    FakeApp m_app;
    Dispatcher m_dispatcher{m_table, m_app, [](std::function<void()> job) { job(); }};
};

inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace pagora::testing
