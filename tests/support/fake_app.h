#pragma once
// An application handle for tests: records the events it is asked to send and
// the times the window is raised, and holds its own managed states.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_context.h"

namespace pagora::testing {

class FakeApp : public AppHandle {
public:
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(event), payload);
    }
    void raise_main_window() override { ++m_raised; }
    StateRegistry& states() override { return m_states; }

    std::vector<std::pair<std::string, nlohmann::json>> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int raised() const { return m_raised; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, nlohmann::json>> m_events;
    int m_raised = 0;
    StateRegistry m_states;
};

}  // namespace pagora::testing
