#include "translate/cached_decoder.h"

#include <future>
#include <string>
#include <unordered_set>

#include "inference/graph_editing/branch_promotion.h"
#include "inference/graph_editing/shared_weights.h"

namespace pagora {

namespace {

// Initializers at least this large are held once for both sessions; smaller
// ones (biases, norms, shapes) stay with each session.
constexpr std::size_t kSharedWeightBytes = 64 * 1024;

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The names either branch reads, each once: among them, the initializers
// the two promoted models keep.
Result<std::vector<std::string>> names_both_branches_read(std::span<const std::uint8_t> merged) {
    PAGORA_TRY(std::vector<std::string> names, branch_reads(merged, "use_cache_branch", true));
    PAGORA_TRY(std::vector<std::string> uncached, branch_reads(merged, "use_cache_branch", false));
    std::unordered_set<std::string> seen(names.begin(), names.end());
    for (std::string& name : uncached) {
        if (seen.insert(name).second) names.push_back(std::move(name));
    }
    return names;
}

// Both branches' sessions over one copy of the weights that they read. The
// cached branch is taken out and its session built on a thread of its own
// while the uncached branch's is built: each is mostly the work of one
// thread (reading, optimising and pre-packing the graph), and the two take
// about as long.
//
// From a mapped file the weights are read where they lie; what the sessions
// packed is given back with the file's pages once both are built.
Result<DecoderSessions> shared_sessions(std::span<const std::uint8_t> merged,
                                        const std::shared_ptr<const FileMapping>& file) {
    PAGORA_TRY(std::vector<std::string> names, names_both_branches_read(merged));
    PAGORA_TRY(auto weights, file ? SharedWeights::from_file(file, kSharedWeightBytes, names)
                                  : SharedWeights::from_model(merged, kSharedWeightBytes, names));
    // The branches are handed to the runtime without the weights' bytes,
    // which it takes from the shared weights.
    auto cached = std::async(std::launch::async, [merged, weights]() -> Result<Session> {
        PAGORA_TRY(OnnxModel cached_model, cached_branch_model(merged));
        return session_from_model(std::move(cached_model), weights);
    });
    Result<Session> first = [&]() -> Result<Session> {
        PAGORA_TRY(OnnxModel first_model, first_step_model(merged));
        return session_from_model(std::move(first_model), weights);
    }();
    Result<Session> cached_session = cached.get();
    if (!first.ok()) return fail(std::move(first).error());
    if (!cached_session.ok()) return fail(std::move(cached_session).error());
    weights->release_file_pages();
    return DecoderSessions{std::move(first).value(), std::move(cached_session).value()};
}

}  // namespace

bool is_cached_step_output(std::string_view name) {
    if (name == "logits") return true;
    return name.starts_with("present.") && (ends_with(name, ".decoder.key") || ends_with(name, ".decoder.value"));
}

Result<OnnxModel> cached_branch_model(std::span<const std::uint8_t> merged) {
    return promoted_model(merged, "use_cache_branch", true, is_cached_step_output);
}

Result<OnnxModel> first_step_model(std::span<const std::uint8_t> merged) {
    return promoted_model(merged, "use_cache_branch", false, [](std::string_view) { return true; });
}

Result<DecoderSessions> decoder_sessions(std::span<const std::uint8_t> merged) {
    if (auto sessions = shared_sessions(merged, nullptr); sessions.ok()) return std::move(*sessions);
    // Anything unexpected in taking the branches out leaves the merged
    // decoder as it is, and its own errors are the runtime's.
    PAGORA_TRY(Session session, session_from_bytes(merged));
    return DecoderSessions{std::move(session), std::nullopt};
}

Result<DecoderSessions> decoder_sessions(std::shared_ptr<const FileMapping> merged) {
    if (auto sessions = shared_sessions(merged->bytes(), merged); sessions.ok()) return std::move(*sessions);
    PAGORA_TRY(Session session, session_from_file(std::move(merged), kSharedWeightBytes));
    return DecoderSessions{std::move(session), std::nullopt};
}

}  // namespace pagora
