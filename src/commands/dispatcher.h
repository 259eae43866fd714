#pragma once
// Hands each accepted page request to its command and answers it exactly once.
//
// Runs on the main thread. Synchronous commands run to their end before
// dispatch() returns; asynchronous ones are started on the runtime (created
// on first use) and their answers are handed back to the main thread through
// the poster.

#include <functional>
#include <memory>
#include <mutex>

#include "commands/async_runtime.h"
#include "commands/command_table.h"

namespace pagora {

using Responder = std::function<void(Reply)>;
// Runs a job on the main thread (the event loop), from any thread.
using MainThreadPoster = std::function<void(std::function<void()>)>;

class Dispatcher {
public:
    Dispatcher(const CommandTable& table, AppHandle& app, MainThreadPoster post_to_main);

    void dispatch(Request request, Responder respond);

private:
    AsyncRuntime& runtime();

    const CommandTable& m_table;
    AppHandle& m_app;
    MainThreadPoster m_post_to_main;
    std::once_flag m_runtime_once;
    std::unique_ptr<AsyncRuntime> m_runtime;
};

}  // namespace pagora
