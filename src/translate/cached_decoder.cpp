#include "translate/cached_decoder.h"

#include "inference/branch_promotion.h"
#include "inference/shared_weights.h"

namespace pagora {

namespace {

// Initializers at least this large are held once for both sessions; smaller
// ones (biases, norms, shapes) stay with each session.
constexpr std::size_t kSharedWeightBytes = 64 * 1024;

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Both sessions over one copy of the weights that the cached branch uses too.
Result<DecoderSessions> shared_sessions(std::span<const std::uint8_t> merged) {
    PAGORA_TRY(std::vector<std::uint8_t> cached_model, cached_branch_model(merged));
    PAGORA_TRY(std::vector<StoredTensor> used, stored_initializers(cached_model));
    std::vector<std::string> names;
    for (const StoredTensor& tensor : used) names.push_back(tensor.name);
    PAGORA_TRY(auto weights, SharedWeights::from_model(merged, kSharedWeightBytes, names));
    PAGORA_TRY(Session session, session_from_bytes(merged, weights));
    PAGORA_TRY(Session cached, session_from_bytes(cached_model, weights));
    return DecoderSessions{std::move(session), std::move(cached)};
}

}  // namespace

bool is_cached_step_output(std::string_view name) {
    if (name == "logits") return true;
    return name.starts_with("present.") && (ends_with(name, ".decoder.key") || ends_with(name, ".decoder.value"));
}

Result<std::vector<std::uint8_t>> cached_branch_model(std::span<const std::uint8_t> merged) {
    return promote_branch(merged, "use_cache_branch", true, is_cached_step_output);
}

Result<DecoderSessions> decoder_sessions(std::span<const std::uint8_t> merged) {
    if (auto sessions = shared_sessions(merged); sessions.ok()) return std::move(*sessions);
    // Anything unexpected in taking the branch out leaves the merged decoder
    // as it is, and its own errors are the runtime's.
    PAGORA_TRY(Session session, session_from_bytes(merged));
    return DecoderSessions{std::move(session), std::nullopt};
}

}  // namespace pagora
