/*
 * Reads a TemplateProcessing post-processor from JSON and applies its single-sequence template.
 * from_json first collects the id lists of the special tokens, then turns each piece of "single"
 * into an Element. A Sequence piece marks where the input goes, and a SpecialToken piece holds
 * that token's ids. apply and added_count walk the same Element list.
 */
#include "translate/tokenizer/post_processor.h"

#include "translate/tokenizer/json_fields.h"

namespace pagora::tokenizer {

namespace {

constexpr std::string_view kComponent = "TemplateProcessing";

// Ids of each special token of the template.
using SpecialTokens = std::vector<std::pair<std::string, std::vector<int64_t>>>;

// An absent or null "special_tokens" gives an empty list. Otherwise each entry must be an object
// with an array "ids" of integers.
Result<SpecialTokens> read_special_tokens(const nlohmann::json& value) {
    SpecialTokens specials;
    auto found = value.find("special_tokens");
    if (found == value.end() || found->is_null()) return specials;
    if (!found->is_object()) return fail("TemplateProcessing member \"special_tokens\" must be an object");
    for (const auto& [name, token] : found->items()) {
        if (!token.is_object()) return fail("TemplateProcessing special token " + name + " must be an object");
        auto ids = token.find("ids");
        if (ids == token.end() || !ids->is_array()) {
            return fail("TemplateProcessing special token " + name + " has no ids");
        }
        std::vector<int64_t> list;
        for (const auto& id : *ids) {
            if (!id.is_number_integer()) return fail("TemplateProcessing special token " + name + " has a bad id");
            list.push_back(id.get<int64_t>());
        }
        auto id_member = token.find("id");
        // The token is filed under its own string "id" when it has one, and otherwise under its
        // key in "special_tokens".
        const std::string key = id_member != token.end() && id_member->is_string() ? id_member->get<std::string>() : name;
        specials.emplace_back(key, std::move(list));
    }
    return specials;
}

}  // namespace

Result<TemplateProcessor> TemplateProcessor::from_json(const nlohmann::json& value) {
    TemplateProcessor processor;
    // Null JSON yields one Sequence element, so apply returns its input unchanged and added_count
    // is 0.
    if (value.is_null()) {
        processor.m_single.push_back(Element{});
        return processor;
    }
    PAGORA_TRY(const std::string type, component_type(value, "post-processor"));
    if (type != "TemplateProcessing") return fail("unsupported post-processor type: " + type);
    PAGORA_TRY(const SpecialTokens specials, read_special_tokens(value));
    PAGORA_TRY(const nlohmann::json* single, required_member(value, kComponent, "single"));
    if (!single->is_array()) return fail("TemplateProcessing member \"single\" must be an array");
    for (const auto& piece : *single) {
        // Each piece must be an object with exactly one member.
        if (!piece.is_object() || piece.size() != 1) return fail("TemplateProcessing has a bad template piece");
        if (piece.contains("Sequence")) {
            // A Sequence piece inserts the whole input, whatever its value.
            processor.m_single.push_back(Element{});
            continue;
        }
        auto special = piece.find("SpecialToken");
        if (special == piece.end() || !special->is_object()) {
            return fail("TemplateProcessing has a bad template piece");
        }
        auto name = special->find("id");
        if (name == special->end() || !name->is_string()) return fail("TemplateProcessing has a bad template piece");
        const std::string key = name->get<std::string>();
        const std::vector<int64_t>* ids = nullptr;
        // The search does not stop early, so if two tokens are filed under one name, the later one
        // wins.
        for (const auto& [special_name, special_ids] : specials) {
            if (special_name == key) ids = &special_ids;
        }
        if (ids == nullptr) return fail("TemplateProcessing has no special token " + key);
        processor.m_single.push_back(Element{false, *ids});
    }
    return processor;
}

// For example, a template [Sequence, SpecialToken "</s>" with ids {2}] turns {5, 7} into {5, 7,
// 2}.
std::vector<int64_t> TemplateProcessor::apply(const std::vector<int64_t>& sequence) const {
    std::vector<int64_t> out;
    // With one Sequence piece this reserves the exact final size.
    out.reserve(sequence.size() + added_count());
    for (const auto& element : m_single) {
        if (element.is_sequence) {
            out.insert(out.end(), sequence.begin(), sequence.end());
        } else {
            out.insert(out.end(), element.ids.begin(), element.ids.end());
        }
    }
    return out;
}

std::size_t TemplateProcessor::added_count() const {
    std::size_t count = 0;
    // Sequence elements carry no ids, so only special tokens count.
    for (const auto& element : m_single) count += element.ids.size();
    return count;
}

}  // namespace pagora::tokenizer
