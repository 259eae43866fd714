/*
 * Builds a tokenizer from a parsed tokenizer.json and runs it. from_document reads each component
 * and the truncation and padding settings into one shared Data, then records for each id whether
 * it is a special added token. encode_after splits text on added tokens twice, before and after
 * normalisation, then pre-tokenizes the rest and segments it with the Unigram model. After that it
 * truncates, adds the post-processor's tokens and pads, in that order. decode maps ids back to
 * tokens for the decoder, and every lookup tries the added vocabulary before the model.
 */
#include "translate/tokenizer/tokenizer.h"

#include "common/json_document.h"
#include "platform/unicode_library.h"
#include "translate/tokenizer/added_vocabulary.h"
#include "translate/tokenizer/decoders.h"
#include "translate/tokenizer/json_fields.h"
#include "translate/tokenizer/normalizers.h"
#include "translate/tokenizer/post_processor.h"
#include "translate/tokenizer/pre_tokenizers.h"
#include "translate/tokenizer/unigram_model.h"

namespace pagora {

using namespace tokenizer;

namespace {

enum class Side { left, right };

// Far beyond the encoder's 512 positions; a larger length read from the file
// would only make encode allocate without bound.
constexpr std::size_t kMaxPaddingLength = 65'536;

// max_length defaults to 512 when the member is missing; `side` picks which end of the ids is
// dropped.
struct Truncation {
    std::size_t max_length = 0;
    Side side = Side::right;
};

struct Padding {
    // Pads to this length, or (when absent) to the encoding's own length.
    std::optional<std::size_t> fixed_length;
    // Zero means no rounding up to a multiple.
    std::size_t multiple_of = 0;
    Side side = Side::right;
    // The id inserted at each padding position; it defaults to 0.
    int64_t pad_id = 0;
};

// A missing "direction" reads as "Right", and any text other than the two names fails.
Result<Side> side_from_json(const nlohmann::json& object, std::string_view component) {
    PAGORA_TRY(const std::string name, string_member(object, component, "direction", "Right"));
    if (name == "Right") return Side::right;
    if (name == "Left") return Side::left;
    return fail(std::string(component) + " direction must be \"Left\" or \"Right\"");
}

Result<std::optional<Truncation>> truncation_from_json(const nlohmann::json& document) {
    auto found = document.find("truncation");
    // An absent or null member means no truncation: an empty optional, not an error.
    if (found == document.end() || found->is_null()) return std::optional<Truncation>();
    if (!found->is_object()) return fail("truncation must be an object");
    Truncation truncation;
    PAGORA_TRY(const int64_t max_length, integer_member(*found, "truncation", "max_length", 512));
    if (max_length < 0) return fail("truncation max_length must not be negative");
    truncation.max_length = static_cast<std::size_t>(max_length);
    PAGORA_TRY(truncation.side, side_from_json(*found, "truncation"));
    return std::optional<Truncation>(truncation);
}

Result<std::optional<Padding>> padding_from_json(const nlohmann::json& document) {
    auto found = document.find("padding");
    if (found == document.end() || found->is_null()) return std::optional<Padding>();
    if (!found->is_object()) return fail("padding must be an object");
    Padding padding;
    auto strategy = found->find("strategy");
    // An object strategy must carry an unsigned "Fixed" length, and a string strategy must be
    // "BatchLongest". A missing strategy leaves fixed_length empty, so the encoding is padded only
    // to its own length, rounded by multiple_of.
    if (strategy != found->end() && strategy->is_object()) {
        auto fixed = strategy->find("Fixed");
        if (fixed == strategy->end() || !fixed->is_number_unsigned()) {
            return fail("padding strategy must be \"BatchLongest\" or {\"Fixed\": length}");
        }
        padding.fixed_length = fixed->get<std::size_t>();
        if (*padding.fixed_length > kMaxPaddingLength) {
            return fail("padding length " + std::to_string(*padding.fixed_length) + " is more than " +
                        std::to_string(kMaxPaddingLength));
        }
    } else if (strategy != found->end() && !(strategy->is_string() && strategy->get<std::string>() == "BatchLongest")) {
        return fail("padding strategy must be \"BatchLongest\" or {\"Fixed\": length}");
    }
    // The negative check comes first, so the unsigned comparison below sees the value itself.
    PAGORA_TRY(const int64_t multiple_of, integer_member(*found, "padding", "pad_to_multiple_of", 0));
    if (multiple_of < 0) return fail("padding pad_to_multiple_of must not be negative");
    if (static_cast<std::uint64_t>(multiple_of) > kMaxPaddingLength) {
        return fail("padding pad_to_multiple_of " + std::to_string(multiple_of) + " is more than " +
                    std::to_string(kMaxPaddingLength));
    }
    padding.multiple_of = static_cast<std::size_t>(multiple_of);
    PAGORA_TRY(padding.side, side_from_json(*found, "padding"));
    PAGORA_TRY(padding.pad_id, integer_member(*found, "padding", "pad_id", 0));
    return std::optional<Padding>(padding);
}

}  // namespace

// Built once in from_document; Tokenizer holds it through a pointer to const, so copies share it.
struct Tokenizer::Data {
    std::unique_ptr<Normalizer> normalizer;
    std::unique_ptr<PreTokenizer> pre_tokenizer;
    UnigramModel model;
    AddedVocabulary added;
    TemplateProcessor processor;
    std::unique_ptr<Decoder> decoder;
    std::optional<Truncation> truncation;
    std::optional<Padding> padding;
    // Per id: whether it stands for a special added token.
    std::vector<bool> special_ids;
};

Result<Tokenizer> Tokenizer::from_json(std::string_view json) {
    PAGORA_TRY(const nlohmann::json document, parse_json_document(json, "tokenizer.json"));
    return from_document(document);
}

Result<Tokenizer> Tokenizer::from_document(const nlohmann::json& document) {
    // Normalising and splitting text read the system's Unicode tables.
    if (Status tables = unicode::library_status(); !tables) return fail(std::move(tables).error());
    if (!document.is_object()) return fail("tokenizer.json must hold an object");
    // A missing key yields a function-local static null, so every component parser receives a null
    // value, and the returned reference stays valid after the lambda returns.
    auto member = [&](const char* key) -> const nlohmann::json& {
        static const nlohmann::json null_value;
        auto found = document.find(key);
        return found == document.end() ? null_value : *found;
    };

    const nlohmann::json& model_value = member("model");
    PAGORA_TRY(const std::string model_type, component_type(model_value, "model"));
    // The model type is checked before the model is parsed, so only a Unigram model gets that far.
    if (model_type != "Unigram") return fail("unsupported model type: " + model_type);
    PAGORA_TRY(auto model, UnigramModel::from_json(model_value));
    PAGORA_TRY(auto normalizer, normalizer_from_json(member("normalizer")));
    PAGORA_TRY(auto pre_tokenizer, pre_tokenizer_from_json(member("pre_tokenizer")));
    PAGORA_TRY(auto processor, TemplateProcessor::from_json(member("post_processor")));
    PAGORA_TRY(auto decoder, decoder_from_json(member("decoder")));
    // Parsed after the model and normalizer because it is given both of them.
    PAGORA_TRY(auto added, AddedVocabulary::from_json(member("added_tokens"), model, normalizer.get()));
    PAGORA_TRY(auto truncation, truncation_from_json(document));
    PAGORA_TRY(auto padding, padding_from_json(document));

    // special_ids starts empty because filling it needs vocab_size and id_to_token, which are
    // Tokenizer methods. It is filled through the still-writable `data` before the tokenizer is
    // returned.
    auto data = std::make_shared<Data>(Data{std::move(normalizer), std::move(pre_tokenizer), std::move(model),
                                            std::move(added), std::move(processor), std::move(decoder), truncation,
                                            padding, {}});
    Tokenizer tokenizer(data);
    // Sized by vocab_size, so the table covers the model's ids and any added ids beyond them.
    data->special_ids.resize(tokenizer.vocab_size());
    for (std::size_t id = 0; id < data->special_ids.size(); ++id) {
        auto token = tokenizer.id_to_token(static_cast<int64_t>(id));
        data->special_ids[id] = token && data->added.is_special_content(*token);
    }
    return tokenizer;
}

Result<std::vector<int64_t>> Tokenizer::encode(std::string_view text, bool add_special_tokens) const {
    return encode_after({}, text, add_special_tokens);
}

Result<std::vector<int64_t>> Tokenizer::encode_after(std::span<const int64_t> leading_ids, std::string_view text,
                                                     bool add_special_tokens) const {
    const Data& data = *m_data;
    // Leading ids go in first, so truncation counts them and the post-processor wraps them with
    // the text.
    std::vector<int64_t> ids(leading_ids.begin(), leading_ids.end());
    std::vector<Split> words;
    // Added tokens that are not normalised are found in the text as given;
    // the rest is normalised piece by piece, then searched for the others.
    for (const TextSpan& raw : data.added.split(text, false)) {
        if (raw.id) {
            ids.push_back(*raw.id);
            continue;
        }
        const std::string_view piece = text.substr(raw.start, raw.end - raw.start);
        // Without a normalizer the piece is kept as given.
        const std::string normalized = data.normalizer ? data.normalizer->normalize(piece) : std::string(piece);
        for (const TextSpan& span : data.added.split(normalized, true)) {
            if (span.id) {
                ids.push_back(*span.id);
                continue;
            }
            // The flag is true only for the piece that starts the whole text, where both the raw
            // span and the normalised span begin at 0.
            Split split{normalized.substr(span.start, span.end - span.start), raw.start == 0 && span.start == 0};
            // `words` is reused across pieces; clearing it keeps earlier words from being
            // tokenized twice.
            words.clear();
            if (data.pre_tokenizer) {
                data.pre_tokenizer->split(split, words);
            } else {
                words.push_back(std::move(split));
            }
            // The model appends each word's ids to `ids` directly; a model error ends encoding.
            for (const Split& word : words) PAGORA_CHECK(data.model.tokenize(word.text, ids));
        }
    }

    if (data.truncation) {
        std::size_t limit = data.truncation->max_length;
        // Room is left for the post-processor's tokens. For example, with max_length 512 and 2
        // added tokens, 510 ids are kept. When the added count reaches max_length, the limit
        // becomes 0.
        if (add_special_tokens) {
            const std::size_t added = data.processor.added_count();
            limit = limit > added ? limit - added : 0;
        }
        if (ids.size() > limit) {
            if (data.truncation->side == Side::right) {
                ids.resize(limit);
            } else {
                // Left truncation keeps the last `limit` ids; 600 ids with a limit of 510 lose
                // their first 90.
                ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(limit));
            }
        }
    }
    // The special tokens are added after truncation, so truncation never removes them.
    if (add_special_tokens) ids = data.processor.apply(ids);
    if (data.padding) {
        // The target is the fixed length, or the current length, rounded up to multiple_of. For
        // example, 13 ids with multiple_of 8 give a target of 16 and 3 pad ids. A fixed length
        // below the current size adds nothing and cuts nothing.
        std::size_t target = data.padding->fixed_length.value_or(ids.size());
        if (data.padding->multiple_of > 0 && target % data.padding->multiple_of != 0) {
            target += data.padding->multiple_of - target % data.padding->multiple_of;
        }
        if (ids.size() < target) {
            const std::size_t missing = target - ids.size();
            if (data.padding->side == Side::right) {
                ids.insert(ids.end(), missing, data.padding->pad_id);
            } else {
                ids.insert(ids.begin(), missing, data.padding->pad_id);
            }
        }
    }
    return ids;
}

std::string Tokenizer::decode(std::span<const int64_t> ids, bool skip_special_tokens) const {
    const Data& data = *m_data;
    std::vector<std::string> tokens;
    tokens.reserve(ids.size());
    for (int64_t id : ids) {
        // Special ids are skipped before lookup; ids with no token are dropped silently.
        if (skip_special_tokens && is_special_id(id)) continue;
        auto token = id_to_token(id);
        if (!token) continue;
        tokens.push_back(std::move(*token));
    }
    // Without a decoder, tokens are joined with single spaces.
    if (!data.decoder) {
        std::string joined;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (i > 0) joined.push_back(' ');
            joined += tokens[i];
        }
        return joined;
    }
    // The decoder rewrites the token list in place, and its results are concatenated with no
    // separator.
    data.decoder->decode_chain(tokens);
    std::string joined;
    for (const auto& token : tokens) joined += token;
    return joined;
}

std::optional<int64_t> Tokenizer::token_to_id(std::string_view token) const {
    if (auto id = m_data->added.token_to_id(token)) return id;
    return m_data->model.token_to_id(token);
}

std::optional<std::string> Tokenizer::id_to_token(int64_t id) const {
    if (const std::string* token = m_data->added.id_to_token(id)) return *token;
    if (const std::string* token = m_data->model.id_to_token(id)) return *token;
    return std::nullopt;
}

bool Tokenizer::is_special_id(int64_t id) const {
    const auto& special = m_data->special_ids;
    // Negative ids and ids beyond the table are never special.
    return id >= 0 && static_cast<std::size_t>(id) < special.size() && special[static_cast<std::size_t>(id)];
}

std::size_t Tokenizer::vocab_size() const {
    std::size_t size = m_data->model.vocab_size();
    // For example, a model of 32000 pieces with a highest added id of 32005 gives 32006. Added ids
    // inside the model's range do not change the size.
    if (auto max_id = m_data->added.max_id()) size = std::max(size, static_cast<std::size_t>(*max_id) + 1);
    return size;
}

}  // namespace pagora
