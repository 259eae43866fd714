/*
 * Converts between UTF-8 and UTF-16 in two passes: a first call with no buffer measures the
 * result, and a second writes into a string of exactly that size. system_message asks
 * FormatMessageW for English text, falls back to the user's language, trims the tail and narrows
 * the result.
 */
#include "platform/windows/wide_text.h"

namespace pagora {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // A null buffer makes the call answer only the length needed; since the length is given
    // explicitly, no terminator is counted or written.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string system_message(DWORD code, HMODULE module) {
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through this argument, hence the cast of &text; LocalFree releases it below.
    DWORD length = FormatMessageW(flags, module, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) {
        // No English text: the user's language then.
        length = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    }
    if (length == 0 || text == nullptr) return {};
    std::wstring_view message(text, length);
    // For example "The system cannot find the file specified.\r\n" ends as "The system cannot find
    // the file specified".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                                message.back() == L'.')) {
        message.remove_suffix(1);
    }
    std::string result = narrow(message);
    LocalFree(text);
    return result;
}

}  // namespace pagora
