#pragma once
// The shell operations the page may call besides the program's commands, and
// nothing else: dialogs, opening links, revealing files, the window's title,
// theme, maximised, full-screen and focus state, and the version.

#include <functional>
#include <string>
#include <string_view>

#include "commands/request.h"
#include "platform/desktop_shell.h"

namespace pagora {

// True for the schemes that links may be opened with: http, https, mailto, tel
// (compared without regard to case).
bool is_openable_link(std::string_view uri);

class ShellOperations {
public:
    explicit ShellOperations(DesktopShell& shell) : m_shell(shell) {}

    // Runs `operation` with the JSON arguments `args_json` (empty for none) and
    // answers through `respond` exactly once, on the main thread. Operations
    // outside the list fail with "operation <name> is not allowed".
    void call(const std::string& operation, std::string_view args_json, std::function<void(Reply)> respond);

private:
    DesktopShell& m_shell;
};

}  // namespace pagora
