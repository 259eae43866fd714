#pragma once
// What a failed model download tells the reader: what happened, in words a
// reader can act on. The page puts its own connection message in place of a
// text that names the network or HTTP (a connection that failed), so these
// texts, which say what the server answered, name neither.

#include <cstdint>
#include <string>
#include <string_view>

namespace pagora {

// The server answered with a status outside 200-299, for example
// "The server does not have speaker_3.mp3 (error 404)." for 404 and 410, and
// "The server could not send tokenizer.json because of a problem on its side
// (error 500). Try again later." for 500-599.
std::string refused_status_text(long status, std::string_view file);

// A download whose size or SHA-256 digest differs from the published file's:
// "The downloaded <file> was damaged or has been changed on the server, so it
// was removed. Try again."
std::string altered_file_text(std::string_view file);

// The same failure with its figures, for the log: "<file> is not the
// published file: expected <n> bytes with SHA-256 <hex>, received <m> bytes
// with SHA-256 <hex>".
std::string altered_file_detail(std::string_view file, std::uint64_t expected_size, std::string_view expected_sha256,
                                std::uint64_t received_size, std::string_view received_sha256);

}  // namespace pagora
