#pragma once
// The decoder sessions of a translation model: each branch of the merged
// decoder on its own, the uncached one for the first step and the cached one
// for the steps after it.
//
// The merged decoder of the hub's exports is one If on use_cache_branch over
// two whole decoders. Every cached step through it pays for the If: the
// runtime feeds the branch all its outer values, and the branch copies the
// cross-attention cache into its outputs through Identity nodes although
// decoding keeps step 0's. The cached branch made into a model of its own,
// with only the outputs that later steps read, runs the same nodes (and
// gives the same values) without that cost.
//
// A session of the merged decoder itself would optimise and pre-pack both
// branches, each as large as a whole decoder, on one thread; the first step's
// session over the uncached branch alone does half of that work, and it does
// it beside the cached branch's. Both sessions run on one copy of the
// weights, and neither branch is written out with them: the runtime reads
// each branch as a graph whose weights are references to that copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "inference/graph_editing/onnx_graph.h"
#include "inference/ort_session.h"
#include "platform/file_mapping.h"

namespace pagora {

// What a cached step reads: logits and present.{i}.decoder.key/value.
bool is_cached_step_output(std::string_view name);

// The merged decoder with its If on use_cache_branch replaced by the cached
// branch, keeping the outputs a cached step reads; the model points into
// `merged`. Texts: promote_branch's.
Result<OnnxModel> cached_branch_model(std::span<const std::uint8_t> merged);

// The merged decoder with its If on use_cache_branch replaced by the uncached
// branch, keeping every output: what the first step reads, the
// cross-attention cache included; the model points into `merged`. Texts:
// promote_branch's.
Result<OnnxModel> first_step_model(std::span<const std::uint8_t> merged);

struct DecoderSessions {
    // Runs step 0 (the uncached branch alone, or the merged decoder as it
    // is), and every step when `cached` is absent.
    Session first;
    // Runs the steps after the first.
    std::optional<Session> cached;
};

// The sessions of both branches over the same weights when the file has the
// two branches to take out; a file without them (or whose branches the
// runtime refuses) gives the merged decoder's session alone, built as any
// other. Texts: the runtime's for the merged session. Blocking work; any
// thread.
Result<DecoderSessions> decoder_sessions(std::span<const std::uint8_t> merged);
// As above over the mapped file of the merged decoder: the shared weights are
// read in place from the file, and its pages given back once both sessions
// are built.
Result<DecoderSessions> decoder_sessions(std::shared_ptr<const FileMapping> merged);

}  // namespace pagora
