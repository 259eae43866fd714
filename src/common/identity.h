#pragma once
// The application's compiled-in identity, shared by every layer that names
// its folders or system objects after it.

#include <string_view>

namespace pagora {

inline constexpr std::string_view product_name = "Pagora";
// Names the data folder, the web view's profile and the single-instance objects.
inline constexpr std::string_view application_identifier = "app.pagora.desktop";

}  // namespace pagora
