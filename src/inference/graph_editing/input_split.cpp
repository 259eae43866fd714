/*
 * Splits an ONNX graph by what each node depends on. classify walks the nodes once and gives each
 * node the highest class among the values it reads. It also notes the carried values: values made
 * from fixed inputs that varying nodes or the graph outputs need. Both split functions reread and
 * reclassify the model, so their node classes and carried order agree only when they get the same
 * bytes and fixed input names.
 */
#include "inference/graph_editing/input_split.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "inference/graph_editing/onnx_graph.h"

namespace pagora {

namespace {

// What a value depends on, in rising order: nothing but constants, the fixed
// inputs, or the other inputs.
enum class Depends { constants, fixed, varying };

// Holds one class per graph node, by index, and each carried value once, in the order it is first
// found.
struct Classes {
    std::vector<Depends> nodes;
    std::vector<std::string> carried;
};

Result<Classes> classify(const OnnxGraph& graph, std::span<const std::string> fixed_inputs) {
    std::unordered_map<std::string, Depends> values;
    for (const OnnxNamed& tensor : graph.initializers) values[tensor.name] = Depends::constants;
    for (const std::string& name : fixed_inputs) {
        const bool found = std::any_of(graph.inputs.begin(), graph.inputs.end(),
                                       [&](const OnnxNamed& input) { return input.name == name; });
        if (!found) return fail("the model has no input " + name);
    }
    // Inputs override initializers of the same name.
    for (const OnnxNamed& input : graph.inputs) {
        const bool fixed = std::find(fixed_inputs.begin(), fixed_inputs.end(), input.name) != fixed_inputs.end();
        values[input.name] = fixed ? Depends::fixed : Depends::varying;
    }
    Classes classes;
    std::unordered_set<std::string> carried;
    // Nodes are taken in list order, so a node's class comes from what the inputs and earlier
    // nodes were already given.
    for (const OnnxNode& node : graph.nodes) {
        std::vector<std::string> inputs;
        collect_node_inputs(node, inputs);
        // A node that reads an initializer and a fixed input is fixed; one that also reads a
        // varying input is varying.
        Depends depends = Depends::constants;
        for (const std::string& input : inputs) {
            const auto found = values.find(input);
            // A name the graph does not make is one a subgraph makes for itself.
            if (found != values.end()) depends = std::max(depends, found->second);
        }
        if (depends == Depends::varying) {
            for (const std::string& input : inputs) {
                const auto found = values.find(input);
                // A fixed graph input is not carried, because the varying part reads that input
                // directly.
                const bool made_here = std::none_of(graph.inputs.begin(), graph.inputs.end(),
                                                    [&](const OnnxNamed& in) { return in.name == input; });
                if (found != values.end() && found->second == Depends::fixed && made_here &&
                    carried.insert(input).second) {
                    classes.carried.push_back(input);
                }
            }
        }
        for (const std::string& output : node.outputs) {
            if (!output.empty()) values[output] = depends;
        }
        classes.nodes.push_back(depends);
    }
    for (const OnnxNamed& output : graph.outputs) {
        const auto found = values.find(output.name);
        const bool is_input = std::any_of(graph.inputs.begin(), graph.inputs.end(),
                                          [&](const OnnxNamed& in) { return in.name == output.name; });
        // A graph output made from fixed inputs alone is carried, so the varying part still
        // outputs it, now as one of its own inputs.
        if (found != values.end() && found->second == Depends::fixed && !is_input &&
            carried.insert(output.name).second) {
            classes.carried.push_back(output.name);
        }
    }
    // For example, when varying nodes read the fixed inputs only directly, nothing is carried and
    // the split is refused.
    if (classes.carried.empty()) return fail("nothing in the model reads only its fixed inputs");
    return classes;
}

// A ValueInfoProto's type field: a tensor of the element type and
// dimensions given (named or unknown where not fixed).
std::vector<std::uint8_t> tensor_type_field(const TensorType& type) {
    // Built inside out: each dimension, the shape, the tensor type and the TypeProto, then the
    // value info's type field with tag 2, encoded ready to append.
    WireWriter shape;
    for (std::size_t i = 0; i < type.dims.size(); ++i) {
        WireWriter dimension;
        // Dims {-1, 512} with names {"batch", ""} give the named dimension batch and the fixed
        // 512; a negative dim with no name leaves its dimension empty.
        if (type.dims[i] >= 0) dimension.varint(1, static_cast<std::uint64_t>(type.dims[i]));
        else if (i < type.dim_names.size() && !type.dim_names[i].empty()) dimension.text(2, type.dim_names[i]);
        shape.bytes(1, dimension.data());
    }
    WireWriter tensor;
    tensor.varint(1, static_cast<std::uint64_t>(type.element_type));
    tensor.bytes(2, shape.data());
    WireWriter type_proto;
    type_proto.bytes(1, tensor.data());
    WireWriter field;
    field.bytes(2, type_proto.data());
    return field.take();
}

// Leaves out of the graph the nodes of one class, keeping the others in order.
void drop_nodes(OnnxGraph& graph, const Classes& classes, Depends dropped) {
    // classes.nodes must come from this same node list, since entries are matched by index.
    std::vector<OnnxNode> nodes;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
        if (classes.nodes[i] != dropped) nodes.push_back(std::move(graph.nodes[i]));
    }
    graph.nodes = std::move(nodes);
}

}  // namespace

Result<FixedPart> split_fixed_part(std::span<const std::uint8_t> bytes, std::span<const std::string> fixed_inputs) {
    PAGORA_TRY(OnnxModel model, read_onnx_model(bytes));
    PAGORA_TRY(Classes classes, classify(model.graph, fixed_inputs));
    OnnxGraph& graph = model.graph;
    drop_nodes(graph, classes, Depends::varying);
    graph.outputs.clear();
    for (const std::string& name : classes.carried) graph.outputs.push_back(OnnxNamed{name, {}, {}});
    // Pruning drops the varying inputs, which nothing reads any more, and anything only the old
    // outputs needed.
    prune_unused(graph);
    return FixedPart{write_onnx_model(model), std::move(classes.carried)};
}

Result<std::vector<std::uint8_t>> varying_part(std::span<const std::uint8_t> bytes,
                                               std::span<const std::string> fixed_inputs, const FixedPart& fixed,
                                               std::span<const TensorType> carried_types) {
    if (carried_types.size() != fixed.carried.size()) {
        return fail(std::to_string(carried_types.size()) + " types for " + std::to_string(fixed.carried.size()) +
                    " carried values");
    }
    PAGORA_TRY(OnnxModel model, read_onnx_model(bytes));
    PAGORA_TRY(Classes classes, classify(model.graph, fixed_inputs));
    OnnxGraph& graph = model.graph;
    // Only fixed nodes go; nodes that depend on constants alone stay, so their values are
    // recomputed here instead of carried.
    drop_nodes(graph, classes, Depends::fixed);
    for (std::size_t i = 0; i < fixed.carried.size(); ++i) {
        // The carried values are appended after the existing inputs, each with its pre-encoded
        // type field written after the name.
        graph.inputs.push_back(OnnxNamed{fixed.carried[i], {}, tensor_type_field(carried_types[i])});
    }
    // Carried values lose the value infos they had as values made inside.
    std::erase_if(graph.value_infos, [&](const OnnxNamed& value) {
        return std::find(fixed.carried.begin(), fixed.carried.end(), value.name) != fixed.carried.end();
    });
    // Pruning drops fixed inputs no longer read and the initializers that only the fixed nodes
    // used.
    prune_unused(graph);
    return write_onnx_model(model);
}

}  // namespace pagora
