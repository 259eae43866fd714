#pragma once
// The program's compiled-in identity and the addresses under which the web
// view reaches it.

#include <string_view>

#include "common/identity.h"

namespace pagora {

inline constexpr std::string_view kProductName = product_name;
inline constexpr std::string_view kVersion = PAGORA_VERSION;
inline constexpr std::string_view kIdentifier = application_identifier;

// The interface is served under the app scheme; the page's requests go to the
// request scheme, commands to its host "localhost", shell operations to "shell".
inline constexpr std::string_view kAppScheme = "pagora";
inline constexpr std::string_view kAppOrigin = "pagora://localhost";
inline constexpr std::string_view kStartPage = "pagora://localhost/index.html";
inline constexpr std::string_view kRequestScheme = "ipc";
inline constexpr std::string_view kRequestOrigin = "ipc://localhost";
inline constexpr std::string_view kCommandHost = "localhost";
inline constexpr std::string_view kShellHost = "shell";
// The page API's request headers and file answer type are in page_names.h,
// written from web/src/core/page-names.js.

inline constexpr int kWindowWidth = 1180;
inline constexpr int kWindowHeight = 760;
inline constexpr int kWindowMinWidth = 840;
inline constexpr int kWindowMinHeight = 540;

}  // namespace pagora
