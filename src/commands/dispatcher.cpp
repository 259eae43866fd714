/*
 * Looks up each request's command and answers an unknown name at once. It runs a synchronous body
 * inline. An asynchronous body goes to a pool created on first use, and its answer returns through
 * the main-thread poster. Every path calls the responder exactly once.
 */
#include "commands/dispatcher.h"

#include <exception>

namespace pagora {

namespace {

// No exception may cross the dispatcher: a body that throws still answers.
Reply run_guarded(const Command& command, const Request& request, AppHandle& app) {
    try {
        return command.body(request, app);
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("unexpected failure in command " + request.command);
    }
}

}  // namespace

Dispatcher::Dispatcher(const CommandTable& table, AppHandle& app, MainThreadPoster post_to_main)
    : m_table(table), m_app(app), m_post_to_main(std::move(post_to_main)) {}

AsyncRuntime& Dispatcher::runtime() {
    std::call_once(m_runtime_once, [this] { m_runtime = std::make_unique<AsyncRuntime>(); });
    return *m_runtime;
}

void Dispatcher::dispatch(Request request, Responder respond) {
    const Command* command = m_table.find(request.command);
    if (command == nullptr) {
        respond(fail("Command " + request.command + " not found"));
        return;
    }
    if (command->mode == CommandMode::synchronous) {
        respond(run_guarded(*command, request, m_app));
        return;
    }
    // The shared pointers keep the pool job copyable, as std::function requires, without copying
    // the request or the reply.
    auto shared = std::make_shared<Request>(std::move(request));
    // The body runs on the pool; its answer goes back to the main thread.
    runtime().spawn([this, command, shared, respond = std::move(respond)]() mutable {
        auto reply = std::make_shared<Reply>(run_guarded(*command, *shared, m_app));
        // The job captures `this`. m_runtime is the last member, so it is destroyed first, and its
        // draining join runs while m_post_to_main still exists.
        m_post_to_main([respond = std::move(respond), reply]() mutable { respond(std::move(*reply)); });
    });
}

}  // namespace pagora
