#pragma once
// What a command body sees of the running application.

#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/state_registry.h"

namespace pagora {

// The shell's side of the application as the commands need it. Implemented by
// the application (the real window) and by tests (a recording fake).
class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Sends an event with a JSON payload to every listener of the page.
    // Safe from any thread; the event is delivered on the main thread.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;

    // Restores the window "main" if minimised, shows it and gives it the focus,
    // ignoring failures. Main thread only.
    virtual void raise_main_window() = 0;

    virtual StateRegistry& states() = 0;
};

}  // namespace pagora
