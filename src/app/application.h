#pragma once
// The running application as the commands see it: the managed states, the
// events to the page and the window "main".

#include <memory>

#include "commands/command_context.h"
#include "commands/state_registry.h"
#include "platform/linux/main_window.h"

namespace pagora {

class Application : public AppHandle {
public:
    Application() = default;

    // The window, once it exists (main thread).
    void attach_window(MainWindow* window) { m_window = window; }
    MainWindow* window() const { return m_window; }

    // Delivers the event on the main thread, to the app's own page only;
    // dropped when there is no window (yet, or any more).
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void raise_main_window() override;
    StateRegistry& states() override { return m_states; }

private:
    StateRegistry m_states;
    MainWindow* m_window = nullptr;
};

}  // namespace pagora
