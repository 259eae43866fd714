#pragma once
// The message a later launch hands to the running instance: its working
// folder and its arguments, as plain bytes.
//
// A 32-bit little-endian field count, then each field as a 32-bit
// little-endian byte length and its bytes: the working folder first, then
// every argument. Lengths rather than separators, so any byte of a file name
// travels intact. Pure functions; the sockets that carry the message are
// SingleInstance's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora {

// No message is longer; a connection that sends more is dropped.
inline constexpr std::size_t kMaxHandOffBytes = 16u << 20;

// The arguments as a later launch sends them: those that are valid UTF-8 as
// they are, the first (the program's own path, which the receiver drops) in
// its lossy form to keep its place, and any other that is not valid UTF-8
// skipped with a line on standard error.
std::vector<std::string> hand_off_arguments(const std::vector<std::string>& arguments);

std::string encode_hand_off(const std::string& working_folder, const std::vector<std::string>& arguments);

// The fields (the working folder, then the arguments) once the bytes hold one
// whole message; nothing until then. A message that can never be whole (too
// long, no fields or too many, or bytes beyond its end) sets `malformed`.
std::optional<std::vector<std::string>> decode_hand_off(std::string_view bytes, bool& malformed);

}  // namespace pagora
