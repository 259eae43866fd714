/*
 * Cuts normalised text into splits before segmentation and reads the Metaspace settings that are
 * shared with the decoder. pre_tokenizer_from_json hands the JSON to read_component with
 * read_pre_tokenizer_type for single types and SequencePreTokenizer for lists. Each split goes
 * through push_split, so empty text never reaches out. A split gets at_origin only when it starts
 * at offset 0 of a piece that had it.
 */
#include "translate/tokenizer/pre_tokenizers.h"

#include "common/utf8.h"
#include "translate/tokenizer/component_reader.h"
#include "translate/tokenizer/json_fields.h"
#include "translate/tokenizer/unicode_text.h"

namespace pagora::tokenizer {

namespace {

void push_split(std::vector<Split>& out, std::string text, bool at_origin) {
    if (text.empty()) return;
    out.push_back(Split{std::move(text), at_origin});
}

class SequencePreTokenizer final : public PreTokenizer {
public:
    explicit SequencePreTokenizer(std::vector<std::unique_ptr<PreTokenizer>> parts) : m_parts(std::move(parts)) {}
    // Applies the parts in order, each to every split the previous part made, and swaps current
    // and next to reuse their storage. With no parts, a non-empty piece passes through unchanged.
    void split(const Split& piece, std::vector<Split>& out) const override {
        std::vector<Split> current{piece};
        std::vector<Split> next;
        for (const auto& part : m_parts) {
            next.clear();
            for (const auto& split : current) part->split(split, next);
            current.swap(next);
        }
        for (auto& split : current) push_split(out, std::move(split.text), split.at_origin);
    }

private:
    std::vector<std::unique_ptr<PreTokenizer>> m_parts;
};

class MetaspacePreTokenizer final : public PreTokenizer {
public:
    explicit MetaspacePreTokenizer(MetaspaceSettings settings) : m_settings(std::move(settings)) {}
    void split(const Split& piece, std::vector<Split>& out) const override {
        const std::string& marker = m_settings.replacement;
        std::string text;
        text.reserve(piece.text.size() + marker.size());
        // Only the ASCII space byte is replaced. Tabs and other white space stay as they are.
        for (char ch : piece.text) {
            if (ch == ' ') {
                text.append(marker);
            } else {
                text.push_back(ch);
            }
        }
        // With "first", only a piece at the origin gets the marker, so later pieces of the same
        // text start without it.
        const bool prepend = m_settings.prepend_scheme == PrependScheme::always ||
                             (m_settings.prepend_scheme == PrependScheme::first && piece.at_origin);
        // No marker is added to empty text or to text that already starts with one, so "▁a" does
        // not become "▁▁a".
        if (prepend && !text.empty() && text.compare(0, marker.size(), marker) != 0) text.insert(0, marker);
        // Without splitting, or with an empty marker, the whole text is one split. An empty marker
        // would be found at every position.
        if (!m_settings.split || marker.empty()) {
            push_split(out, std::move(text), piece.at_origin);
            return;
        }
        // Each marker begins a new split (the marker stays with the word after it).
        std::size_t start = 0;
        std::size_t search = 0;
        while (true) {
            // For example, with "▁Hello▁world" and the three-byte marker: found 0 pushes nothing
            // and sets search to 3. found 8 pushes "▁Hello" (at origin) and sets start to 8 and
            // search to 11. The tail "▁world" is pushed after the loop.
            const std::size_t found = text.find(marker, search);
            if (found == std::string::npos) break;
            // A marker at offset 0 adds no empty split before it.
            if (found > start) push_split(out, text.substr(start, found - start), piece.at_origin && start == 0);
            start = found;
            search = found + marker.size();
        }
        push_split(out, text.substr(start), piece.at_origin && start == 0);
    }

private:
    MetaspaceSettings m_settings;
};

// Splits on white space and drops it.
class WhitespaceSplitPreTokenizer final : public PreTokenizer {
public:
    // word_start is npos between words. A word is pushed when white space follows it or the text
    // ends.
    void split(const Split& piece, std::vector<Split>& out) const override {
        const std::string& text = piece.text;
        std::size_t at = 0;
        std::size_t word_start = std::string::npos;
        while (at < text.size()) {
            const Utf8Step step = decode_utf8_at(text, at);
            const bool space = is_whitespace(step.code_point);
            if (space && word_start != std::string::npos) {
                push_split(out, text.substr(word_start, at - word_start), piece.at_origin && word_start == 0);
                word_start = std::string::npos;
            } else if (!space && word_start == std::string::npos) {
                word_start = at;
            }
            at += step.length;
        }
        if (word_start != std::string::npos) {
            push_split(out, text.substr(word_start), piece.at_origin && word_start == 0);
        }
    }
};

// Runs of word characters and runs of other non-space characters; white
// space is dropped.
class WhitespacePreTokenizer final : public PreTokenizer {
public:
    void split(const Split& piece, std::vector<Split>& out) const override {
        enum class Kind { space, word, other };
        const std::string& text = piece.text;
        std::size_t at = 0;
        std::size_t run_start = 0;
        // Starting in the space kind means leading white space opens no run.
        Kind run = Kind::space;
        while (at < text.size()) {
            const Utf8Step step = decode_utf8_at(text, at);
            const char32_t code_point = step.code_point;
            // Word characters are tested first, so a code point that both tests accept counts as a
            // word.
            const Kind kind = is_word_character(code_point) ? Kind::word
                              : is_whitespace(code_point)   ? Kind::space
                                                            : Kind::other;
            // For example, "Hi, you" pushes "Hi" at the ',', "," at the space, and "you" after the
            // loop. Space runs are never pushed.
            if (kind != run) {
                if (run != Kind::space) {
                    push_split(out, text.substr(run_start, at - run_start), piece.at_origin && run_start == 0);
                }
                run = kind;
                run_start = at;
            }
            at += step.length;
        }
        if (run != Kind::space) push_split(out, text.substr(run_start), piece.at_origin && run_start == 0);
    }
};

}  // namespace

Result<MetaspaceSettings> metaspace_settings_from_json(const nlohmann::json& value, std::string_view component) {
    MetaspaceSettings settings;
    PAGORA_TRY(settings.replacement, string_member(value, component, "replacement", "\u2581"));
    // The replacement must be one code point: decoding at 0 has to consume every byte.
    if (settings.replacement.empty() || decode_utf8_at(settings.replacement, 0).length != settings.replacement.size()) {
        return fail(std::string(component) + " member \"replacement\" must be one character");
    }
    // A present, non-null "prepend_scheme" wins. Otherwise "add_prefix_space" (default true) picks
    // always or never, so "first" can only come from "prepend_scheme".
    auto scheme = value.find("prepend_scheme");
    if (scheme != value.end() && !scheme->is_null()) {
        if (!scheme->is_string()) return fail(std::string(component) + " member \"prepend_scheme\" must be a string");
        const auto name = scheme->get<std::string>();
        if (name == "always") {
            settings.prepend_scheme = PrependScheme::always;
        } else if (name == "first") {
            settings.prepend_scheme = PrependScheme::first;
        } else if (name == "never") {
            settings.prepend_scheme = PrependScheme::never;
        } else {
            return fail(std::string(component) + " prepend_scheme must be \"always\", \"first\" or \"never\"");
        }
    } else {
        PAGORA_TRY(const bool add_prefix_space, bool_member(value, component, "add_prefix_space", true));
        settings.prepend_scheme = add_prefix_space ? PrependScheme::always : PrependScheme::never;
    }
    // split defaults to true.
    PAGORA_TRY(settings.split, bool_member(value, component, "split", true));
    return settings;
}

namespace {

// The pre-tokenizer of every type but Sequence.
Result<std::unique_ptr<PreTokenizer>> read_pre_tokenizer_type(const std::string& type, const nlohmann::json& value) {
    if (type == "Metaspace") {
        PAGORA_TRY(auto settings, metaspace_settings_from_json(value, "Metaspace pre-tokenizer"));
        return std::unique_ptr<PreTokenizer>(new MetaspacePreTokenizer(std::move(settings)));
    }
    if (type == "WhitespaceSplit") return std::unique_ptr<PreTokenizer>(new WhitespaceSplitPreTokenizer());
    if (type == "Whitespace") return std::unique_ptr<PreTokenizer>(new WhitespacePreTokenizer());
    // Only Metaspace, WhitespaceSplit and Whitespace are built here, and any other name fails.
    return fail("unsupported pre-tokenizer type: " + type);
}

}  // namespace

Result<std::unique_ptr<PreTokenizer>> pre_tokenizer_from_json(const nlohmann::json& value) {
    // Passes "pre-tokenizer" and "pretokenizers", the Sequence list member. Single types come from
    // read_pre_tokenizer_type.
    return read_component<PreTokenizer, SequencePreTokenizer>(value, {"pre-tokenizer", "pretokenizers"},
                                                              read_pre_tokenizer_type);
}

}  // namespace pagora::tokenizer
