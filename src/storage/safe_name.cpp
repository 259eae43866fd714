/*
 * Rejects a name that is empty, longer than 127 bytes or starts with a dot, then checks each byte
 * against a fixed ASCII set, quoting the name on failure.
 */
#include "storage/safe_name.h"

#include <string>

namespace pagora {

namespace {

bool is_safe_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

}  // namespace

Status check_safe_name(std::string_view name) {
    bool safe = !name.empty() && name.size() <= 127 && name.front() != '.';
    for (char c : name) safe = safe && is_safe_character(c);
    if (!safe) return fail("invalid name: " + std::string(name));
    return {};
}

}  // namespace pagora
