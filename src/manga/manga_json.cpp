/*
 * Turns detected blocks and recognized texts into ordered JSON. Every float goes through
 * float_json, so a value that is not finite becomes null, a whole value becomes an integer, and
 * any other value keeps the shortest digits that read back as the same float. blocks_json and
 * recognized_texts_json map their vectors element by element onto block_json and recognized_json.
 * block_json builds each line rectangle and each piece through numbers_json.
 */
#include "manga/manga_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pagora {

namespace {

// Accepts any range of floats, such as the fixed-size LineRect and LinePiece arrays, and gives one
// JSON number or null per element in the same order.
template <typename Values>
nlohmann::ordered_json numbers_json(const Values& values) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (float value : values) out.push_back(float_json(value));
    return out;
}

}  // namespace

nlohmann::ordered_json float_json(float value) {
    if (!std::isfinite(value)) return nullptr;
    // Whole numbers that a double holds exactly are written without a fraction.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15f && !(value == 0.0f && std::signbit(value))) {
        return static_cast<std::int64_t>(value);
    }
    // The shortest decimal form of the float, carried as the double it reads
    // as, so that the writer prints those same digits.
    char digits[32];
    // The shortest decimal form of a float is well under 32 characters. For example, 0.1f gives
    // the digits "0.1", which strtod reads as the double 0.1, so the writer prints 0.1 rather than
    // the float's widened value 0.10000000149011612.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::strtod(std::string(digits, result.ptr).c_str(), nullptr);
}

nlohmann::ordered_json block_json(const DetectedBlock& block) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["x"] = float_json(block.x);
    out["y"] = float_json(block.y);
    out["w"] = float_json(block.w);
    out["h"] = float_json(block.h);
    out["vertical"] = block.vertical;
    out["charSize"] = float_json(block.char_size);
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    // Each line becomes an array of four numbers and each piece an array of five, nested in the
    // same order as the block's lists.
    for (const LineRect& line : block.lines) lines.push_back(numbers_json(line));
    out["lines"] = std::move(lines);
    nlohmann::ordered_json pieces = nlohmann::ordered_json::array();
    for (const auto& line_pieces : block.pieces) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const LinePiece& piece : line_pieces) list.push_back(numbers_json(piece));
        pieces.push_back(std::move(list));
    }
    out["pieces"] = std::move(pieces);
    return out;
}

nlohmann::ordered_json recognized_json(const RecognizedText& text) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["text"] = text.text;
    out["confidence"] = float_json(text.confidence);
    return out;
}

nlohmann::ordered_json blocks_json(const std::vector<DetectedBlock>& blocks) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const DetectedBlock& block : blocks) out.push_back(block_json(block));
    return out;
}

nlohmann::ordered_json recognized_texts_json(const std::vector<RecognizedText>& texts) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const RecognizedText& text : texts) out.push_back(recognized_json(text));
    return out;
}

}  // namespace pagora
