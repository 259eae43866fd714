#pragma once
// The named commands the page may call, each with its mode and body.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/request.h"

namespace pagora {

class AsyncRuntime;

enum class CommandMode { synchronous, asynchronous };

// A synchronous body runs on the main thread before the next request is taken.
using SyncBody = std::function<Reply(const Request&, AppHandle&)>;
// An asynchronous body runs on the runtime's pool for blocking work and may
// take as long as its model work needs.
using AsyncBody = std::function<Reply(const Request&, AppHandle&)>;

struct Command {
    CommandMode mode;
    std::function<Reply(const Request&, AppHandle&)> body;
};

class CommandTable {
public:
    void add_sync(std::string name, SyncBody body);
    void add_async(std::string name, AsyncBody body);

    // Exact, case-sensitive match of the name as sent; nullptr when unknown.
    const Command* find(std::string_view name) const;

private:
    std::map<std::string, Command, std::less<>> m_commands;
};

}  // namespace pagora
