/*
 * Builds the decoder chain that a tokenizer.json "decoder" member names, with each supported kind
 * implemented as a rewrite of the token list. decoder_from_json passes read_decoder_type to
 * read_component, which turns a Sequence into a SequenceDecoder. That decoder runs its parts in
 * order over one list, so each part sees the previous part's output. Metaspace, Strip and Replace
 * rewrite each token in place, ByteFallback merges runs of byte tokens into text, and Fuse leaves
 * a single token.
 */
#include "translate/tokenizer/decoders.h"

#include "common/utf8.h"
#include "translate/tokenizer/component_reader.h"
#include "translate/tokenizer/json_fields.h"
#include "translate/tokenizer/pre_tokenizers.h"
#include "translate/tokenizer/text_pattern.h"
#include "translate/tokenizer/unicode_text.h"

namespace pagora::tokenizer {

namespace {

class SequenceDecoder final : public Decoder {
public:
    explicit SequenceDecoder(std::vector<std::unique_ptr<Decoder>> parts) : m_parts(std::move(parts)) {}
    void decode_chain(std::vector<std::string>& tokens) const override {
        // The order of the parts matters: ByteFallback must see the separate byte tokens before a
        // Fuse joins them.
        for (const auto& part : m_parts) part->decode_chain(tokens);
    }

private:
    std::vector<std::unique_ptr<Decoder>> m_parts;
};

// The replacement character becomes a space, except in the first token,
// where it marks the space the pre-tokenizer put in front.
class MetaspaceDecoder final : public Decoder {
public:
    explicit MetaspaceDecoder(MetaspaceSettings settings) : m_settings(std::move(settings)) {}
    void decode_chain(std::vector<std::string>& tokens) const override {
        const std::string& marker = m_settings.replacement;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // Every marker in the first token is removed, not only a leading one, unless the
            // scheme is never. With marker M, "MHola" first gives "Hola", and a later "Mmundo"
            // gives " mundo".
            const bool drop = i == 0 && m_settings.prepend_scheme != PrependScheme::never;
            std::string out;
            out.reserve(tokens[i].size());
            std::size_t at = 0;
            const std::string& token = tokens[i];
            while (at < token.size()) {
                // The marker is compared at every byte position; any other byte is copied one at a
                // time.
                if (token.compare(at, marker.size(), marker) == 0) {
                    if (!drop) out.push_back(' ');
                    at += marker.size();
                } else {
                    out.push_back(token[at]);
                    ++at;
                }
            }
            tokens[i] = std::move(out);
        }
    }

private:
    MetaspaceSettings m_settings;
};

// Runs of "<0xHH>" tokens become the text of their bytes; bytes that are not
// UTF-8 become one U+FFFD each.
class ByteFallbackDecoder final : public Decoder {
public:
    void decode_chain(std::vector<std::string>& tokens) const override {
        std::vector<std::string> out;
        out.reserve(tokens.size());
        std::string bytes;
        // A run that forms valid UTF-8 becomes one token; otherwise each byte becomes one U+FFFD.
        // For example, "<0xE2><0x82>" alone gives two replacement characters.
        auto flush = [&] {
            if (bytes.empty()) return;
            if (is_valid_utf8(bytes)) {
                out.push_back(bytes);
            } else {
                for (std::size_t i = 0; i < bytes.size(); ++i) out.emplace_back("\xEF\xBF\xBD");
            }
            bytes.clear();
        };
        // Tokens are moved out of the list, and the whole list is replaced by out at the end.
        for (auto& token : tokens) {
            if (auto byte = byte_of(token)) {
                bytes.push_back(static_cast<char>(*byte));
                continue;
            }
            flush();
            out.push_back(std::move(token));
        }
        // Flushes a byte run that ends the list.
        flush();
        tokens = std::move(out);
    }

private:
    // Only the exact form "<0x" plus two hex digits of either case plus ">" counts; "<0x41>" gives
    // 65, and "<0x4G>" gives none.
    static std::optional<unsigned> byte_of(const std::string& token) {
        if (token.size() != 6 || token.compare(0, 3, "<0x") != 0 || token[5] != '>') return std::nullopt;
        unsigned value = 0;
        for (int i = 3; i < 5; ++i) {
            const char ch = token[i];
            value <<= 4;
            if (ch >= '0' && ch <= '9') {
                value |= static_cast<unsigned>(ch - '0');
            } else if (ch >= 'A' && ch <= 'F') {
                value |= static_cast<unsigned>(ch - 'A' + 10);
            } else if (ch >= 'a' && ch <= 'f') {
                value |= static_cast<unsigned>(ch - 'a' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }
};

class FuseDecoder final : public Decoder {
public:
    void decode_chain(std::vector<std::string>& tokens) const override {
        std::string joined;
        for (const auto& token : tokens) joined += token;
        // Even an empty list becomes one empty token.
        tokens.assign(1, std::move(joined));
    }
};

// Removes up to `start` leading and `stop` trailing copies of one character
// from every token.
class StripDecoder final : public Decoder {
public:
    StripDecoder(std::string content, std::size_t start, std::size_t stop)
        : m_content(std::move(content)), m_start(start), m_stop(stop) {}
    void decode_chain(std::vector<std::string>& tokens) const override {
        for (auto& token : tokens) {
            std::size_t begin = 0;
            // begin never passes the token's size, so the compare is always in range. With content
            // " " and start 1, "  a " moves begin to 1.
            for (std::size_t i = 0; i < m_start && token.compare(begin, m_content.size(), m_content) == 0 &&
                                    begin + m_content.size() <= token.size();
                 ++i) {
                begin += m_content.size();
            }
            std::size_t end = token.size();
            // end stays at or after begin plus one character, so a trailing strip never overlaps
            // the leading one. Continuing the example with stop 1, the result is " a".
            for (std::size_t i = 0; i < m_stop && end >= begin + m_content.size() &&
                                    token.compare(end - m_content.size(), m_content.size(), m_content) == 0;
                 ++i) {
                end -= m_content.size();
            }
            token = token.substr(begin, end - begin);
        }
    }

private:
    std::string m_content;
    std::size_t m_start;
    std::size_t m_stop;
};

class ReplaceDecoder final : public Decoder {
public:
    ReplaceDecoder(TextPattern pattern, std::string content)
        : m_pattern(std::move(pattern)), m_content(std::move(content)) {}
    void decode_chain(std::vector<std::string>& tokens) const override {
        // Each token is rewritten on its own, so a match that would span two tokens is not
        // replaced.
        for (auto& token : tokens) token = m_pattern.replace_all(token, m_content);
    }

private:
    TextPattern m_pattern;
    std::string m_content;
};

// The decoder of every type but Sequence.
Result<std::unique_ptr<Decoder>> read_decoder_type(const std::string& type, const nlohmann::json& value) {
    if (type == "Metaspace") {
        PAGORA_TRY(auto settings, metaspace_settings_from_json(value, "Metaspace decoder"));
        return std::unique_ptr<Decoder>(new MetaspaceDecoder(std::move(settings)));
    }
    if (type == "ByteFallback") return std::unique_ptr<Decoder>(new ByteFallbackDecoder());
    if (type == "Fuse") return std::unique_ptr<Decoder>(new FuseDecoder());
    if (type == "Strip") {
        PAGORA_TRY(auto content, string_member(value, "Strip decoder", "content", " "));
        // The first decoded character must cover the whole string, so "ab" and "" are refused.
        if (content.empty() || decode_utf8_at(content, 0).length != content.size()) {
            return fail("Strip decoder member \"content\" must be one character");
        }
        PAGORA_TRY(const int64_t start, integer_member(value, "Strip decoder", "start", 0));
        PAGORA_TRY(const int64_t stop, integer_member(value, "Strip decoder", "stop", 0));
        // Negatives are refused before the cast to size_t, which would otherwise turn them into
        // huge counts.
        if (start < 0 || stop < 0) return fail("Strip decoder start and stop must not be negative");
        return std::unique_ptr<Decoder>(
            new StripDecoder(std::move(content), static_cast<std::size_t>(start), static_cast<std::size_t>(stop)));
    }
    if (type == "Replace") {
        PAGORA_TRY(const nlohmann::json* pattern_value, required_member(value, "Replace decoder", "pattern"));
        PAGORA_TRY(auto pattern, TextPattern::from_json(*pattern_value, "Replace decoder"));
        // pattern is required; content defaults to empty, which deletes every match.
        PAGORA_TRY(auto content, string_member(value, "Replace decoder", "content", ""));
        return std::unique_ptr<Decoder>(new ReplaceDecoder(std::move(pattern), std::move(content)));
    }
    return fail("unsupported decoder type: " + type);
}

}  // namespace

Result<std::unique_ptr<Decoder>> decoder_from_json(const nlohmann::json& value) {
    return read_component<Decoder, SequenceDecoder>(value, {"decoder", "decoders"}, read_decoder_type);
}

}  // namespace pagora::tokenizer
