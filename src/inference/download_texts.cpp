/*
 * Builds the reader-facing texts for a refused or altered model download; each refusal text puts
 * the status as "(error N)" after the file name.
 */
#include "inference/download_texts.h"

namespace pagora {

std::string refused_status_text(long status, std::string_view file) {
    const std::string name(file);
    const std::string code = "(error " + std::to_string(status) + ")";
    // Checks run from single codes to ranges; a status that matches none of them, such as 400,
    // gets the last, plain "did not send" text.
    if (status == 404 || status == 410) return "The server does not have " + name + " " + code + ".";
    if (status == 401 || status == 403) return "The server refused to send " + name + " " + code + ".";
    if (status == 429) return "The server is too busy to send " + name + " now " + code + ". Try again later.";
    if (status >= 500 && status <= 599) {
        return "The server could not send " + name + " because of a problem on its side " + code +
               ". Try again later.";
    }
    // For 302 and book.bin: "The server sent book.bin on to an address it did not give (error
    // 302)."
    if (status >= 300 && status <= 399) {
        return "The server sent " + name + " on to an address it did not give " + code + ".";
    }
    return "The server did not send " + name + " " + code + ".";
}

std::string altered_file_text(std::string_view file) {
    return "The downloaded " + std::string(file) +
           " was damaged or has been changed on the server, so it was removed. Try again.";
}

std::string altered_file_detail(std::string_view file, std::uint64_t expected_size, std::string_view expected_sha256,
                                std::uint64_t received_size, std::string_view received_sha256) {
    // Sizes are written in decimal and the digests exactly as passed, so the log shows both pairs
    // side by side.
    return std::string(file) + " is not the published file: expected " + std::to_string(expected_size) +
           " bytes with SHA-256 " + std::string(expected_sha256) + ", received " + std::to_string(received_size) +
           " bytes with SHA-256 " + std::string(received_sha256);
}

}  // namespace pagora
