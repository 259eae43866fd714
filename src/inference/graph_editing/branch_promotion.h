#pragma once
// A model whose graph switches between two subgraphs on a boolean input, made
// into the model of one of them.
//
// The switch is an If node on a graph input. Running the If costs every call
// more than its branch: the runtime prepares the subgraph's feeds and copies
// each branch output into the If's output, even when the branch only passes
// an input through. The promoted model holds the chosen branch's nodes in the
// If's place, its outputs renamed to the If's; the switch input is gone, and
// so is everything that only the outputs left out needed.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "inference/graph_editing/onnx_graph.h"

namespace pagora {

// The model with the If on `switch_input` replaced by its then branch (when
// `taken` is true) or its else branch, keeping the graph outputs for which
// `keep_output` answers true, and the inputs, initializers and nodes they
// need. Texts: those of read_onnx_model; "the model has no input <name>";
// "<name> does not switch one If"; "the If has no <then|else> branch";
// "the If's branch has inputs of its own"; "the If's branch has <n> outputs
// for <m>"; "the branch value <name> clashes with the graph's"; "no output is
// left". Pure code over bytes; any thread.
Result<std::vector<std::uint8_t>> promote_branch(std::span<const std::uint8_t> model, std::string_view switch_input,
                                                 bool taken,
                                                 const std::function<bool(std::string_view)>& keep_output);
// As promote_branch, before it is written: the model read for editing, which
// points into `model` (it must outlive the result). Same texts.
Result<OnnxModel> promoted_model(std::span<const std::uint8_t> model, std::string_view switch_input, bool taken,
                                 const std::function<bool(std::string_view)>& keep_output);

// The names that the nodes of that branch read (nested graphs included), each
// once, in the order of first use: among them, the initializers the promoted
// model would keep. Texts: those of read_onnx_model; "the model has no input
// <name>"; "<name> does not switch one If"; "the If has no <then|else>
// branch". Pure code over bytes; any thread.
Result<std::vector<std::string>> branch_reads(std::span<const std::uint8_t> model, std::string_view switch_input,
                                              bool taken);

}  // namespace pagora
