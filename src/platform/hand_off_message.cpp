/*
 * Prepares, encodes and decodes the hand-off message. hand_off_arguments picks the arguments that
 * can be sent, and encode_hand_off writes them after the working folder. decode_hand_off tells a
 * message that is still incomplete (nothing returned, `malformed` false) from one that can never
 * complete (`malformed` true).
 */
#include "platform/hand_off_message.h"

#include <cstdint>
#include <cstdio>

#include "common/utf8.h"

namespace pagora {

namespace {

// Caps the declared field count, so a four-byte header alone cannot announce an unbounded number
// of fields: 65536 is accepted, 65537 is malformed.
constexpr std::uint32_t kMaxFields = 1u << 16;

void append_u32(std::string& out, std::uint32_t value) {
    // Least significant byte first: 258 is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The caller must leave four bytes at `at`. The unsigned char cast keeps bytes of 0x80 and
    // above from sign-extending into the upper bits.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

}  // namespace

std::vector<std::string> hand_off_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (is_valid_utf8(arguments[i])) {
            sent.push_back(arguments[i]);
        } else if (i == 0) {
            sent.push_back(utf8_lossy(arguments[i]));
        } else {
            std::fprintf(stderr, "Pagora: skipped argument %zu: it is not valid UTF-8\n", i);
        }
    }
    return sent;
}

std::string encode_hand_off(const std::string& working_folder, const std::vector<std::string>& arguments) {
    std::string out;
    // The count includes the working folder, so two arguments give a count of 3. Any decoded
    // message therefore holds at least one field.
    append_u32(out, static_cast<std::uint32_t>(arguments.size() + 1));
    append_u32(out, static_cast<std::uint32_t>(working_folder.size()));
    out += working_folder;
    for (const std::string& argument : arguments) {
        append_u32(out, static_cast<std::uint32_t>(argument.size()));
        out += argument;
    }
    return out;
}

std::optional<std::vector<std::string>> decode_hand_off(std::string_view bytes, bool& malformed) {
    // A buffer already over the limit can never become valid, while fewer than four bytes is only
    // incomplete.
    malformed = bytes.size() > kMaxHandOffBytes;
    if (malformed || bytes.size() < 4) return std::nullopt;
    const std::uint32_t count = read_u32(bytes, 0);
    if (count == 0 || count > kMaxFields) {
        malformed = true;
        return std::nullopt;
    }
    std::vector<std::string> fields;
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        // `at` never exceeds the size here, so the subtraction cannot wrap. Too few bytes for a
        // length means the message is incomplete, not malformed.
        if (bytes.size() - at < 4) return std::nullopt;
        const std::uint32_t length = read_u32(bytes, at);
        at += 4;
        // A single length over the whole-message limit can never fit, so the message is rejected
        // now rather than waited on.
        if (length > kMaxHandOffBytes) {
            malformed = true;
            return std::nullopt;
        }
        if (bytes.size() - at < length) return std::nullopt;
        fields.emplace_back(bytes.substr(at, length));
        at += length;
    }
    // Bytes beyond the last field mean the message is malformed, since a longer read could never
    // remove them.
    if (at != bytes.size()) {
        malformed = true;
        return std::nullopt;
    }
    return fields;
}

}  // namespace pagora
