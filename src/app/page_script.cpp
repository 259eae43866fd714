#include "app/page_script.h"

#include "app/app_identity.h"
#include "page_api_script.h"
#include "page_names.h"

namespace pagora {

namespace {

std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

std::string startup_script(std::string_view key) {
    // The page API's script (web/src/core/page-api.js) runs with the launch's
    // settings, which stay in its closure.
    const nlohmann::json settings = {
        {"key", std::string(key)},
        {"commandBase", std::string(kRequestScheme) + "://" + std::string(kCommandHost) + "/"},
        {"shellBase", std::string(kRequestScheme) + "://" + std::string(kShellHost) + "/"},
        {"platform", "linux"},
        {"version", std::string(kVersion)},
    };
    return "((pageSettings) => {\n'use strict';\n" + std::string(kPageApiScript) + "})(" + settings.dump() + ");\n";
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
    // U+2028/U+2029 are escaped by the dump with ensure_ascii, so the snippet
    // stays one valid script whatever the paths contain.
    const std::string deliver = std::string("window.") + page_names::kEvents;
    return deliver + " && " + deliver + "(" + literal(event) + ", " +
           payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace pagora
