#pragma once
// The parts of a manga request: the grey page image in the raw body with its
// `x-width` and `x-height` headers, and the frames of `x-frames`.

#include <cstddef>
#include <string_view>
#include <vector>

#include "commands/request.h"
#include "common/result.h"
#include "manga/manga_types.h"

namespace pagora {

// Longest side of a page image, in pixels; larger sizes are "invalid image".
constexpr std::size_t kMostImageSide = 16384;
// Most frames one `manga_read` request may ask for.
constexpr std::size_t kMostFrames = 4096;

// The body (raw_body), then `x-width` and `x-height` (header_usize), each
// failing with its own text; then "invalid image" unless both sizes are
// 1..16384 and the body holds exactly width × height bytes.
Result<GrayImage> read_gray_image(const Request& request);

// The frames of an `x-frames` value: a JSON array of arrays of numbers.
// Texts: the JSON reader's words for text that is not JSON or a value of
// another type; "too many frames: <n>, at most 4096"; "frame <i> holds a value
// that is not a finite number" (also for numbers beyond the 32-bit range).
// Values after the fifth of a frame are dropped.
Result<std::vector<RecognitionFrame>> parse_frames(std::string_view header);

}  // namespace pagora
