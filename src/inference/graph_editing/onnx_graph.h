#pragma once
// An ONNX model file opened for editing its graph: nodes with their inputs,
// outputs and subgraphs, the graph's inputs, outputs, value infos and
// initializers by name. Everything else (the opset imports, attribute values,
// types, tensor data) stays as the bytes it was read from and is written back
// unchanged, so a model read and written again means what it meant.
//
// The structures point into the bytes they were read from, which must
// outlive them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "inference/graph_editing/protobuf_wire.h"

namespace pagora {

struct OnnxGraph;

// A node attribute; only graph-valued ones are opened.
struct OnnxAttribute {
    std::string name;
    std::vector<OnnxGraph> graphs;
    // Field of the graphs: 6 for one graph (g), 11 for a list (graphs).
    std::uint32_t graph_tag = 0;
    // Every field but the graphs, the name included.
    std::vector<WireField> others;
};

struct OnnxNode {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::string op_type;
    std::string domain;
    std::vector<OnnxAttribute> attributes;
    // The other fields (name, doc string, ...) as read.
    std::vector<WireField> others;

    // The attribute's first graph, or nullptr.
    const OnnxGraph* graph_attribute(std::string_view name) const;
};

// An input, output, value info or initializer: its name, and its other fields
// as read.
struct OnnxNamed {
    std::string name;
    std::vector<WireField> others;
    // Fields an edit adds, encoded, written after the others.
    std::vector<std::uint8_t> added;
};

struct OnnxGraph {
    std::vector<OnnxNode> nodes;
    std::vector<OnnxNamed> inputs;
    std::vector<OnnxNamed> outputs;
    std::vector<OnnxNamed> value_infos;
    std::vector<OnnxNamed> initializers;
    std::vector<WireField> others;
};

struct OnnxModel {
    OnnxGraph graph;
    std::vector<WireField> others;
};

// Reads a model file. Texts: "malformed protobuf message", "the model has no
// graph", "the model's graphs nest too deeply" (over 16 levels).
Result<OnnxModel> read_onnx_model(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> write_onnx_model(const OnnxModel& model);

// Appends every value name that the node reads, through the subgraphs of its
// attributes too (a subgraph may read the values of the graphs around it).
void collect_node_inputs(const OnnxNode& node, std::vector<std::string>& names);

// Drops the nodes, inputs, initializers and value infos that none of the
// graph's outputs needs.
void prune_unused(OnnxGraph& graph);

}  // namespace pagora
