#pragma once
// The loaded translation models of the run.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "inference/ort_session.h"
#include "translate/cached_decoder.h"
#include "translate/tokenizer/tokenizer.h"

namespace pagora {

// One loaded Opus-MT model: its tokenizer, encoder and merged decoder (the
// decoder with the cache switch use_cache_branch, with its cached branch on
// its own when the file allows) and what decoding needs of its config.json.
// Dropping the last reference releases the sessions.
struct TranslationModel {
    std::string id;
    Tokenizer tokenizer;
    Session encoder;
    DecoderSessions decoder;
    std::int64_t decoder_start_token_id = 0;
    std::int64_t eos_token_id = 0;
    std::int64_t pad_token_id = 0;
    std::size_t decoder_layers = 0;
    std::size_t decoder_attention_heads = 0;
    std::size_t head_size = 0;
    std::size_t max_positions = 0;
};

// Up to three models, the most recently loaded first, no id twice.
//
// The list has its own mutex, held only briefly (a look-up, an insertion, a
// removal), so the main thread never waits for a translation. Translation
// runs hold run_mutex() from start to end, so they never overlap; a run keeps
// its model alive through its own reference even if the model leaves the
// list meanwhile (evicted or deleted).
class TranslateState {
public:
    static constexpr std::size_t MAX_LOADED_MODELS = 3;

    std::shared_ptr<TranslationModel> find(std::string_view id) const;
    // Removes any entry with the model's id, puts the model first and drops
    // the entries after the third.
    void insert(std::shared_ptr<TranslationModel> model);
    // Takes the entry out of the list; the caller drops it outside the lock.
    std::shared_ptr<TranslationModel> remove(std::string_view id);
    // The ids in list order, most recently loaded first.
    std::vector<std::string> loaded_ids() const;

    std::mutex& run_mutex() { return m_run_mutex; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<TranslationModel>> m_models;
    std::mutex m_run_mutex;
};

}  // namespace pagora
