/*
 * Carries command-side events and window raising over to the main window, turning each event into
 * page script that runs on the main loop.
 */
#include "app/application.h"

#include "app/page_script.h"
#include "platform/main_loop.h"

namespace pagora {

void Application::emit(std::string_view event, const nlohmann::json& payload) {
    std::string script = event_script(event, payload);
    // The window is checked inside the posted task, on the main loop, so an event emitted before
    // the window exists or after it is gone is dropped there.
    post_to_main_loop([this, script = std::move(script)] {
        if (m_window != nullptr) m_window->run_on_app_page(script);
    });
}

void Application::raise_main_window() {
    if (m_window != nullptr) m_window->raise();
}

}  // namespace pagora
