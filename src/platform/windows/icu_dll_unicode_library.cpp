// ICU as Windows ships it: icu.dll in the system folder (Windows 10 1903 and
// later), with unversioned export names. It is bound at run time, so that a
// system without it still runs everything but what needs the tables.

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/unicode_library.h"
#include "platform/windows/windows_error_text.h"

namespace pagora::unicode {

namespace {

// ICU's C signatures: UChar32 is a 32-bit int, UBool and the category a
// signed byte, UErrorCode an int, UProperty an enum of int size.
using HasBinaryProperty = std::int8_t (*)(std::int32_t, std::int32_t);
using GetIntPropertyValue = std::int32_t (*)(std::int32_t, std::int32_t);
using CharType = std::int8_t (*)(std::int32_t);
using StrToLower = std::int32_t (*)(char16_t*, std::int32_t, const char16_t*, std::int32_t, const char*,
                                    ErrorCode*);
using GetInstance = const void* (*)(ErrorCode*);
using Normalize = std::int32_t (*)(const void*, const char16_t*, std::int32_t, char16_t*, std::int32_t, ErrorCode*);

struct Library {
    Status status;
    HasBinaryProperty has_binary_property = nullptr;
    GetIntPropertyValue get_int_property_value = nullptr;
    CharType char_type = nullptr;
    StrToLower str_to_lower = nullptr;
    GetInstance instances[4] = {};
    Normalize normalize = nullptr;
};

template <typename Function>
bool bind(HMODULE module, const char* name, Function& function, Status& status) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (function == nullptr && status.ok()) status = fail(std::string("icu.dll has no ") + name);
    return function != nullptr;
}

Library load() {
    Library library;
    // Only the system folder's copy: a file of that name beside the program
    // or in the working folder is never taken for it.
    const HMODULE module = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        library.status = fail("icu.dll could not be loaded: " + windows_error_text(GetLastError()));
        return library;
    }
    Status& status = library.status;
    bind(module, "u_hasBinaryProperty", library.has_binary_property, status);
    bind(module, "u_getIntPropertyValue", library.get_int_property_value, status);
    bind(module, "u_charType", library.char_type, status);
    bind(module, "u_strToLower", library.str_to_lower, status);
    bind(module, "unorm2_getNFCInstance", library.instances[static_cast<int>(NormalForm::nfc)], status);
    bind(module, "unorm2_getNFDInstance", library.instances[static_cast<int>(NormalForm::nfd)], status);
    bind(module, "unorm2_getNFKCInstance", library.instances[static_cast<int>(NormalForm::nfkc)], status);
    bind(module, "unorm2_getNFKDInstance", library.instances[static_cast<int>(NormalForm::nfkd)], status);
    bind(module, "unorm2_normalize", library.normalize, status);
    // The module stays loaded for the process: the bound calls point into it.
    return library;
}

const Library& library() {
    static const Library loaded = load();
    return loaded;
}

// ICU's U_ILLEGAL_ARGUMENT_ERROR, the answer of the text calls without it.
constexpr ErrorCode unavailable = 1;

}  // namespace

Status library_status() { return library().status; }

bool has_binary_property(char32_t code_point, Property property) {
    const Library& icu = library();
    if (!icu.status.ok()) return false;
    return icu.has_binary_property(static_cast<std::int32_t>(code_point), static_cast<std::int32_t>(property)) != 0;
}

std::int32_t int_property_value(char32_t code_point, Property property) {
    const Library& icu = library();
    if (!icu.status.ok()) return 0;
    return icu.get_int_property_value(static_cast<std::int32_t>(code_point), static_cast<std::int32_t>(property));
}

std::int32_t char_type(char32_t code_point) {
    const Library& icu = library();
    if (!icu.status.ok()) return 0;
    return icu.char_type(static_cast<std::int32_t>(code_point));
}

std::int32_t to_lower(char16_t* destination, std::int32_t capacity, const char16_t* source, std::int32_t length,
                      ErrorCode& error) {
    const Library& icu = library();
    if (!icu.status.ok()) {
        error = unavailable;
        return 0;
    }
    return icu.str_to_lower(destination, capacity, source, length, "", &error);
}

std::int32_t normalize(NormalForm form, const char16_t* source, std::int32_t length, char16_t* destination,
                       std::int32_t capacity, ErrorCode& error) {
    const Library& icu = library();
    if (!icu.status.ok()) {
        error = unavailable;
        return 0;
    }
    const void* normalizer = icu.instances[static_cast<int>(form)](&error);
    if (failed(error) || normalizer == nullptr) return 0;
    return icu.normalize(normalizer, source, length, destination, capacity, &error);
}

}  // namespace pagora::unicode
