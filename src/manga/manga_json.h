#pragma once
// The JSON forms of the manga answers, keys in their fixed order.

#include <vector>

#include <nlohmann/json.hpp>

#include "manga/manga_types.h"

namespace pagora {

// A 32-bit float as the shortest number that reads back as the same value;
// a value that is not finite is null.
nlohmann::ordered_json float_json(float value);

// {"x", "y", "w", "h", "vertical", "charSize", "lines", "pieces"}.
nlohmann::ordered_json block_json(const DetectedBlock& block);
// {"text", "confidence"}.
nlohmann::ordered_json recognized_json(const RecognizedText& text);

nlohmann::ordered_json blocks_json(const std::vector<DetectedBlock>& blocks);
nlohmann::ordered_json recognized_texts_json(const std::vector<RecognizedText>& texts);

}  // namespace pagora
