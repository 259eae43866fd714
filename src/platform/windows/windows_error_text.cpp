/*
 * Turns a Windows error code into readable text. A fixed table gives the Linux wording for common
 * file, disk, memory and sharing failures. Any other code falls back to the system's own
 * description, fetched through FormatMessageW and converted to UTF-8. windows_error_text tries the
 * table first and then the system.
 */
#include <windows.h>

#include <string_view>

#include "platform/windows/windows_error_text.h"

namespace pagora {

namespace {

// Several codes share one wording: ERROR_PATH_NOT_FOUND and ERROR_BAD_NETPATH both read "No such
// file or directory". An empty view means there are no Linux words, which sends the caller on to
// the system text.
std::string_view linux_words_for(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return "No such file or directory";
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return "Permission denied";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return "File exists";
        case ERROR_DIRECTORY: return "Not a directory";
        case error_directory_not_supported: return "Is a directory";
        case ERROR_DIR_NOT_EMPTY: return "Directory not empty";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "No space left on device";
        case ERROR_FILE_TOO_LARGE: return "File too large";
        case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return "Invalid argument";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "Device or resource busy";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
        case ERROR_NOT_SAME_DEVICE: return "Invalid cross-device link";
        case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
        default: return {};
    }
}

std::string described_by_windows(DWORD error) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself, so the address of
    // the pointer goes in place of a buffer and the text is later released with LocalFree; the
    // returned length counts wide characters without the terminator.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    // Windows ends its descriptions with a full stop and a line break.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.')) {
        wide.pop_back();
    }
    // Reached when the system has no description, or only line breaks and full stops; the text is
    // then "system error " followed by the decimal code.
    if (wide.empty()) return "system error " + std::to_string(error);
    // The first call, with no output buffer, only measures the UTF-8 byte count, and the second
    // fills a string of exactly that size.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::string windows_error_text(unsigned long code) {
    const auto error = static_cast<DWORD>(code);
    // The Linux words win even where Windows has text of its own, so ERROR_ACCESS_DENIED reads
    // "Permission denied" in every system language.
    if (const std::string_view words = linux_words_for(error); !words.empty()) return std::string(words);
    return described_by_windows(error);
}

}  // namespace pagora
