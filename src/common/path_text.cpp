/*
 * Converts between UTF-8 text and std::filesystem::path: on Windows through the Win32 UTF-8/UTF-16
 * conversions, elsewhere by copying bytes, since there the native form is already a byte string.
 */
#include "common/path_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pagora {

#ifdef _WIN32

std::filesystem::path path_from_utf8(std::string_view text) {
    // Empty input returns early, before the two-call measure-then-convert sequence.
    if (text.empty()) return {};
    // Without MB_ERR_INVALID_CHARS, ill-formed sequences become U+FFFD.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // The first call, given no buffer, only measures the UTF-16 length; the second fills a buffer
    // of exactly that size.
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return std::filesystem::path(std::move(wide));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

#else

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.native(); }

#endif

}  // namespace pagora
