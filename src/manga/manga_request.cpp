/*
 * Reads the page image and the frame list out of a manga request. read_gray_image takes the raw
 * body and the two size headers, and copies the bytes into a GrayImage only when the sizes match.
 * parse_frames turns the x-frames JSON into RecognitionFrame lists, checking types and finiteness
 * as it goes.
 */
#include "manga/manga_request.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace pagora {

namespace {

// A frame keeps x, y, w, h and the padding; any further values are type-checked but not stored.
constexpr std::size_t kFrameValues = 5;

bool valid_size(std::uint64_t width, std::uint64_t height, std::size_t body_size) {
    if (width == 0 || height == 0 || width > kMostImageSide || height > kMostImageSide) return false;
    // With both sides at most 16384 the product is at most 2^28, so it cannot overflow. For
    // example, 640 × 480 needs a body of exactly 307200 bytes.
    return width * height == body_size;
}

}  // namespace

Result<GrayImage> read_gray_image(const Request& request) {
    PAGORA_TRY(std::span<const std::uint8_t> body, raw_body(request));
    PAGORA_TRY(std::uint64_t width, header_usize(request, "x-width"));
    PAGORA_TRY(std::uint64_t height, header_usize(request, "x-height"));
    if (!valid_size(width, height, body.size())) return fail("invalid image");
    GrayImage image;
    image.pixels.assign(body.begin(), body.end());
    image.width = static_cast<std::size_t>(width);
    image.height = static_cast<std::size_t>(height);
    return image;
}

Result<std::vector<RecognitionFrame>> parse_frames(std::string_view header) {
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(header);
    } catch (const nlohmann::json::exception& error) {
        return fail(error.what());
    }
    if (!parsed.is_array()) return fail(type_mismatch(parsed, "a sequence"));
    // Checked before any frame is built, so the reserve below stays bounded.
    if (parsed.size() > kMostFrames) {
        return fail("too many frames: " + std::to_string(parsed.size()) + ", at most " + std::to_string(kMostFrames));
    }
    std::vector<RecognitionFrame> frames;
    frames.reserve(parsed.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const nlohmann::json& item = parsed[i];
        if (!item.is_array()) return fail(type_mismatch(item, "a sequence"));
        RecognitionFrame frame;
        for (const nlohmann::json& value : item) {
            if (!value.is_number()) return fail(type_mismatch(value, "f32"));
            // Extra values have already passed the number check above, so a sixth value that is a
            // string still fails the frame.
            if (frame.values.size() == kFrameValues) continue;
            // A double beyond the float range, such as 1e40, becomes infinity here and so fails
            // the finiteness check.
            const auto number = static_cast<float>(value.get<double>());
            if (!std::isfinite(number)) {
                return fail("frame " + std::to_string(i) + " holds a value that is not a finite number");
            }
            frame.values.push_back(number);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace pagora
