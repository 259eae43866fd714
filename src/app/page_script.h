#pragma once
// The JavaScript the shell puts into the app's own page: the start-up script
// that defines the page API (web/src/core/page-api.js), and the snippets that
// deliver events.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pagora {

// The start-up script, run at document start in the top frame of the app's
// pages only. It keeps the per-launch key in a closure and defines the frozen
// page API { invoke, shell, listen, releaseMemory, pageTurned, platform, version }.
std::string startup_script(std::string_view key);

// A snippet that hands one event with its payload to the page's listeners.
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace pagora
