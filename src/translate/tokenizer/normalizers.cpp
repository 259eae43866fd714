/*
 * Builds text normalizers from the JSON of a tokenizer's "normalizer" member and runs them over
 * UTF-8 text. normalizer_from_json hands the JSON to read_component with read_normalizer_type for
 * single types and SequenceNormalizer for lists. Each normalizer takes a view and returns a new
 * string, and none of the classes here changes its members in normalize. A Precompiled entry with
 * no usable character map becomes IdentityNormalizer.
 */
#include "translate/tokenizer/normalizers.h"

#include <vector>

#include "common/utf8.h"
#include "translate/tokenizer/component_reader.h"
#include "translate/tokenizer/json_fields.h"
#include "translate/tokenizer/precompiled_charsmap.h"
#include "translate/tokenizer/text_pattern.h"
#include "translate/tokenizer/unicode_text.h"

namespace pagora::tokenizer {

namespace {

constexpr std::string_view kComponent = "normalizer";

class SequenceNormalizer final : public Normalizer {
public:
    explicit SequenceNormalizer(std::vector<std::unique_ptr<Normalizer>> parts) : m_parts(std::move(parts)) {}
    // Each part gets the previous part's output, so order matters. For example, a Replace of "A"
    // placed after Lowercase never matches.
    std::string normalize(std::string_view text) const override {
        std::string current(text);
        for (const auto& part : m_parts) current = part->normalize(current);
        return current;
    }

private:
    std::vector<std::unique_ptr<Normalizer>> m_parts;
};

class PrecompiledNormalizer final : public Normalizer {
public:
    explicit PrecompiledNormalizer(PrecompiledCharsmap map) : m_map(std::move(map)) {}
    std::string normalize(std::string_view text) const override { return m_map.normalize(text); }

private:
    PrecompiledCharsmap m_map;
};

// A Precompiled normalizer without a character map changes nothing.
class IdentityNormalizer final : public Normalizer {
public:
    std::string normalize(std::string_view text) const override { return std::string(text); }
};

class ReplaceNormalizer final : public Normalizer {
public:
    ReplaceNormalizer(TextPattern pattern, std::string content)
        : m_pattern(std::move(pattern)), m_content(std::move(content)) {}
    std::string normalize(std::string_view text) const override { return m_pattern.replace_all(text, m_content); }

private:
    TextPattern m_pattern;
    std::string m_content;
};

class StripNormalizer final : public Normalizer {
public:
    StripNormalizer(bool left, bool right) : m_left(left), m_right(right) {}
    // Works on byte offsets. start moves forward over leading whitespace code points, end moves
    // back over trailing ones, and only the bytes between them are copied.
    std::string normalize(std::string_view text) const override {
        std::size_t start = 0;
        std::size_t end = text.size();
        if (m_left) {
            while (start < end) {
                const Utf8Step step = decode_utf8_at(text, start);
                if (!is_whitespace(step.code_point)) break;
                start += step.length;
            }
        }
        if (m_right) {
            // The loop stops when end meets start, so text made only of white space gives an empty
            // string.
            while (end > start) {
                // begin steps back from the last byte over UTF-8 continuation bytes (10xxxxxx) to
                // the lead byte of the last code point. For a three-byte character it ends two
                // bytes before end - 1.
                std::size_t begin = end - 1;
                while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
                if (!is_whitespace(decode_utf8_at(text, begin).code_point)) break;
                end = begin;
            }
        }
        return std::string(text.substr(start, end - start));
    }

private:
    bool m_left;
    bool m_right;
};

class LowercaseNormalizer final : public Normalizer {
public:
    std::string normalize(std::string_view text) const override { return to_lowercase(text); }
};

class FormNormalizer final : public Normalizer {
public:
    explicit FormNormalizer(NormalForm form) : m_form(form) {}
    std::string normalize(std::string_view text) const override { return normalize_form(text, m_form); }

private:
    NormalForm m_form;
};

class PrependNormalizer final : public Normalizer {
public:
    explicit PrependNormalizer(std::string prefix) : m_prefix(std::move(prefix)) {}
    std::string normalize(std::string_view text) const override {
        // Empty input stays empty, so no prefix is added to nothing.
        if (text.empty()) return {};
        return m_prefix + std::string(text);
    }

private:
    std::string m_prefix;
};

// An absent, null or, after decoding, empty map gives IdentityNormalizer. A non-string or
// non-base64 value is an error, and any error from from_bytes is passed on.
Result<std::unique_ptr<Normalizer>> precompiled_from_json(const nlohmann::json& value) {
    auto found = value.find("precompiled_charsmap");
    if (found == value.end() || found->is_null()) return std::unique_ptr<Normalizer>(new IdentityNormalizer());
    if (!found->is_string()) return fail("Precompiled normalizer member \"precompiled_charsmap\" must be a string");
    auto blob = decode_base64(found->get<std::string>());
    if (!blob) return fail("Precompiled normalizer member \"precompiled_charsmap\" is not base64");
    if (blob->empty()) return std::unique_ptr<Normalizer>(new IdentityNormalizer());
    PAGORA_TRY(auto map, PrecompiledCharsmap::from_bytes(*blob));
    return std::unique_ptr<Normalizer>(new PrecompiledNormalizer(std::move(map)));
}

// The normalizer of every type but Sequence.
Result<std::unique_ptr<Normalizer>> read_normalizer_type(const std::string& type, const nlohmann::json& value) {
    if (type == "Precompiled") return precompiled_from_json(value);
    if (type == "Replace") {
        PAGORA_TRY(const nlohmann::json* pattern_value, required_member(value, "Replace normalizer", "pattern"));
        PAGORA_TRY(auto pattern, TextPattern::from_json(*pattern_value, "Replace normalizer"));
        // content defaults to empty, so a Replace without it deletes each match.
        PAGORA_TRY(auto content, string_member(value, "Replace normalizer", "content", ""));
        return std::unique_ptr<Normalizer>(new ReplaceNormalizer(std::move(pattern), std::move(content)));
    }
    if (type == "Strip") {
        // Both sides are stripped unless a member turns them off.
        PAGORA_TRY(const bool left, bool_member(value, "Strip normalizer", "strip_left", true));
        PAGORA_TRY(const bool right, bool_member(value, "Strip normalizer", "strip_right", true));
        return std::unique_ptr<Normalizer>(new StripNormalizer(left, right));
    }
    if (type == "Lowercase") return std::unique_ptr<Normalizer>(new LowercaseNormalizer());
    if (type == "NFC") return std::unique_ptr<Normalizer>(new FormNormalizer(NormalForm::nfc));
    if (type == "NFD") return std::unique_ptr<Normalizer>(new FormNormalizer(NormalForm::nfd));
    if (type == "NFKC") return std::unique_ptr<Normalizer>(new FormNormalizer(NormalForm::nfkc));
    if (type == "NFKD") return std::unique_ptr<Normalizer>(new FormNormalizer(NormalForm::nfkd));
    if (type == "Prepend") {
        // A missing "prepend" gives an empty prefix, which copies the text unchanged.
        PAGORA_TRY(auto prefix, string_member(value, "Prepend normalizer", "prepend", ""));
        return std::unique_ptr<Normalizer>(new PrependNormalizer(std::move(prefix)));
    }
    // Types are compared case-sensitively, so a name such as "lowercase" fails here.
    return fail("unsupported normalizer type: " + type);
}

}  // namespace

Result<std::unique_ptr<Normalizer>> normalizer_from_json(const nlohmann::json& value) {
    // Passes the component name and "normalizers", the Sequence list member. Single types are
    // built by read_normalizer_type, and lists become a SequenceNormalizer.
    return read_component<Normalizer, SequenceNormalizer>(value, {kComponent, "normalizers"}, read_normalizer_type);
}

}  // namespace pagora::tokenizer
