/*
 * Decodes an ONNX model's protobuf into a tree of graphs, nodes, attributes and named entries.
 * Only the fields that edits need are decoded; every other field is kept as its raw wire field, so
 * writing puts it back. Reading recurses through attribute graphs, and writing rebuilds the same
 * shapes through WireWriter open and close pairs. Fields of different numbers may be written in
 * another order than they were read, while each repeated field keeps its own order.
 */
#include "inference/graph_editing/onnx_graph.h"

#include <algorithm>
#include <unordered_set>

namespace pagora {

namespace {

// Field numbers of onnx.proto.
namespace model_field {
constexpr std::uint32_t graph = 7;
}
namespace graph_field {
constexpr std::uint32_t node = 1, initializer = 5, input = 11, output = 12, value_info = 13;
}
namespace node_field {
constexpr std::uint32_t input = 1, output = 2, op_type = 4, attribute = 5, domain = 7;
}
namespace attribute_field {
constexpr std::uint32_t name = 1, graph = 6, graphs = 11;
}
// Initializers are TensorProto, whose name is field 8; inputs, outputs and value infos are
// ValueInfoProto, whose name is field 1.
constexpr std::uint32_t value_info_name = 1;
constexpr std::uint32_t tensor_name = 8;

// The top graph is depth 0 and each attribute graph is one level deeper, so a graph at depth 17
// fails; this bounds the recursion.
constexpr int kMostNesting = 16;

Result<OnnxGraph> read_graph(std::span<const std::uint8_t> bytes, int depth);

// This is the length-delimited wire type, which protobuf uses for strings and nested messages
// alike.
bool is_text(const WireField& field, std::uint32_t tag) { return field.tag == tag && field.type == WireType::bytes; }

Result<OnnxNamed> read_named(std::span<const std::uint8_t> bytes, std::uint32_t name_tag) {
    PAGORA_TRY(std::vector<WireField> fields, read_wire_fields(bytes));
    OnnxNamed named;
    for (const WireField& field : fields) {
        if (is_text(field, name_tag)) named.name = std::string(field.text());
        else named.others.push_back(field);
    }
    return named;
}

// Both the single graph field and the repeated graphs field land in graphs, with graph_tag
// remembering which tag to write back.
Result<OnnxAttribute> read_attribute(std::span<const std::uint8_t> bytes, int depth) {
    PAGORA_TRY(std::vector<WireField> fields, read_wire_fields(bytes));
    OnnxAttribute attribute;
    for (const WireField& field : fields) {
        if (is_text(field, attribute_field::graph) || is_text(field, attribute_field::graphs)) {
            PAGORA_TRY(OnnxGraph graph, read_graph(field.payload, depth + 1));
            attribute.graphs.push_back(std::move(graph));
            attribute.graph_tag = field.tag;
            continue;
        }
        if (is_text(field, attribute_field::name)) attribute.name = std::string(field.text());
        // The name is also kept in others, which is how write_node writes it back, since it writes
        // no separate name field.
        attribute.others.push_back(field);
    }
    return attribute;
}

// Empty input and output names are kept, because ONNX marks a left-out optional input or output by
// an empty name at its position.
Result<OnnxNode> read_node(std::span<const std::uint8_t> bytes, int depth) {
    PAGORA_TRY(std::vector<WireField> fields, read_wire_fields(bytes));
    OnnxNode node;
    for (const WireField& field : fields) {
        if (is_text(field, node_field::input)) {
            node.inputs.emplace_back(field.text());
        } else if (is_text(field, node_field::output)) {
            node.outputs.emplace_back(field.text());
        } else if (is_text(field, node_field::attribute)) {
            PAGORA_TRY(OnnxAttribute attribute, read_attribute(field.payload, depth));
            node.attributes.push_back(std::move(attribute));
        } else if (is_text(field, node_field::op_type)) {
            node.op_type = std::string(field.text());
        } else if (is_text(field, node_field::domain)) {
            node.domain = std::string(field.text());
        } else {
            node.others.push_back(field);
        }
    }
    return node;
}

Result<OnnxGraph> read_graph(std::span<const std::uint8_t> bytes, int depth) {
    if (depth > kMostNesting) return fail("the model's graphs nest too deeply");
    PAGORA_TRY(std::vector<WireField> fields, read_wire_fields(bytes));
    OnnxGraph graph;
    for (const WireField& field : fields) {
        if (field.type != WireType::bytes) {
            graph.others.push_back(field);
            continue;
        }
        switch (field.tag) {
            case graph_field::node: {
                PAGORA_TRY(OnnxNode node, read_node(field.payload, depth));
                graph.nodes.push_back(std::move(node));
                break;
            }
            case graph_field::initializer: {
                PAGORA_TRY(OnnxNamed tensor, read_named(field.payload, tensor_name));
                graph.initializers.push_back(std::move(tensor));
                break;
            }
            case graph_field::input:
            case graph_field::output:
            case graph_field::value_info: {
                PAGORA_TRY(OnnxNamed value, read_named(field.payload, value_info_name));
                auto& list = field.tag == graph_field::input    ? graph.inputs
                             : field.tag == graph_field::output ? graph.outputs
                                                                : graph.value_infos;
                list.push_back(std::move(value));
                break;
            }
            default:
                graph.others.push_back(field);
        }
    }
    return graph;
}

// The name comes first, then the kept fields, then added: bytes already encoded by an editor, such
// as a type field, appended as they are.
void write_named(WireWriter& writer, std::uint32_t tag, const OnnxNamed& named, std::uint32_t name_tag) {
    const std::size_t opened = writer.open(tag);
    writer.text(name_tag, named.name);
    for (const WireField& field : named.others) writer.field(field);
    writer.raw(named.added);
    writer.close(opened);
}

void write_graph(WireWriter& writer, std::uint32_t tag, const OnnxGraph& graph);

// Writes inputs, outputs, op type, domain, the kept fields, then the attributes; an empty op type
// or domain is left out, which protobuf reads back as empty.
void write_node(WireWriter& writer, const OnnxNode& node) {
    const std::size_t opened = writer.open(graph_field::node);
    for (const std::string& input : node.inputs) writer.text(node_field::input, input);
    for (const std::string& output : node.outputs) writer.text(node_field::output, output);
    if (!node.op_type.empty()) writer.text(node_field::op_type, node.op_type);
    if (!node.domain.empty()) writer.text(node_field::domain, node.domain);
    for (const WireField& field : node.others) writer.field(field);
    for (const OnnxAttribute& attribute : node.attributes) {
        const std::size_t attribute_opened = writer.open(node_field::attribute);
        for (const WireField& field : attribute.others) writer.field(field);
        for (const OnnxGraph& graph : attribute.graphs) write_graph(writer, attribute.graph_tag, graph);
        writer.close(attribute_opened);
    }
    writer.close(opened);
}

// Writes nodes, kept fields, initializers, inputs, outputs, then value infos; the tag lets the
// same code write both the top graph and attribute graphs.
void write_graph(WireWriter& writer, std::uint32_t tag, const OnnxGraph& graph) {
    const std::size_t opened = writer.open(tag);
    for (const OnnxNode& node : graph.nodes) write_node(writer, node);
    for (const WireField& field : graph.others) writer.field(field);
    for (const OnnxNamed& tensor : graph.initializers) {
        write_named(writer, graph_field::initializer, tensor, tensor_name);
    }
    for (const OnnxNamed& input : graph.inputs) write_named(writer, graph_field::input, input, value_info_name);
    for (const OnnxNamed& output : graph.outputs) write_named(writer, graph_field::output, output, value_info_name);
    for (const OnnxNamed& value : graph.value_infos) {
        write_named(writer, graph_field::value_info, value, value_info_name);
    }
    writer.close(opened);
}

// Counts the encoded bytes of each initializer's fields other than its name, which for a weight
// tensor is mostly its data.
std::size_t initializer_bytes(const OnnxGraph& graph) {
    std::size_t bytes = 0;
    for (const OnnxNamed& tensor : graph.initializers) {
        for (const WireField& field : tensor.others) bytes += field.encoded.size();
    }
    return bytes;
}

}  // namespace

// Returns the first attribute of that name that holds a graph, and its first graph; null when
// there is none.
const OnnxGraph* OnnxNode::graph_attribute(std::string_view name) const {
    for (const OnnxAttribute& attribute : attributes) {
        if (attribute.name == name && !attribute.graphs.empty()) return &attribute.graphs.front();
    }
    return nullptr;
}

Result<OnnxModel> read_onnx_model(std::span<const std::uint8_t> bytes) {
    PAGORA_TRY(std::vector<WireField> fields, read_wire_fields(bytes));
    OnnxModel model;
    bool has_graph = false;
    for (const WireField& field : fields) {
        if (is_text(field, model_field::graph)) {
            // A second graph field would be merged into the first by a reader.
            if (has_graph) return fail("malformed protobuf message");
            PAGORA_TRY(model.graph, read_graph(field.payload, 0));
            has_graph = true;
        } else {
            model.others.push_back(field);
        }
    }
    // A model with no graph field is refused, so every model returned has one.
    if (!has_graph) return fail("the model has no graph");
    return model;
}

std::vector<std::uint8_t> write_onnx_model(const OnnxModel& model) {
    WireWriter writer;
    // The weights make up nearly all of a model: room for them and the rest
    // at once spares copying them as the buffer grows.
    writer.reserve(initializer_bytes(model.graph) + (1 << 20));
    for (const WireField& field : model.others) writer.field(field);
    write_graph(writer, model_field::graph, model.graph);
    return writer.take();
}

// Names come in node order and may repeat; a subgraph's node inputs include values the subgraph
// makes itself, so callers can meet names that no outer node makes.
void collect_node_inputs(const OnnxNode& node, std::vector<std::string>& names) {
    for (const std::string& input : node.inputs) {
        // Empty names are skipped because they stand for optional inputs left out.
        if (!input.empty()) names.push_back(input);
    }
    for (const OnnxAttribute& attribute : node.attributes) {
        for (const OnnxGraph& subgraph : attribute.graphs) {
            for (const OnnxNode& inner : subgraph.nodes) collect_node_inputs(inner, names);
            // A subgraph's outputs may name values of the graphs around it.
            for (const OnnxNamed& output : subgraph.outputs) names.push_back(output.name);
        }
    }
}

// Walks the nodes backward from the graph outputs, which requires every value to be made before it
// is read. For example, outputs {y} with nodes A: x to t, B: t to y and C: x to z keep B (y is
// live, so t becomes live) and A (t is live, so x becomes live), and drop C.
void prune_unused(OnnxGraph& graph) {
    std::unordered_set<std::string> live;
    for (const OnnxNamed& output : graph.outputs) live.insert(output.name);
    std::vector<OnnxNode> kept;
    for (auto node = graph.nodes.rbegin(); node != graph.nodes.rend(); ++node) {
        const bool needed = std::any_of(node->outputs.begin(), node->outputs.end(),
                                        [&](const std::string& output) { return live.contains(output); });
        if (!needed) continue;
        std::vector<std::string> inputs;
        collect_node_inputs(*node, inputs);
        live.insert(inputs.begin(), inputs.end());
        // Every output of a kept node becomes live, so its value info is kept even when nothing
        // reads it.
        for (const std::string& output : node->outputs) live.insert(output);
        kept.push_back(std::move(*node));
    }
    // kept was filled backward, and reversing it restores the original order.
    std::reverse(kept.begin(), kept.end());
    graph.nodes = std::move(kept);
    const auto unused = [&](const OnnxNamed& named) { return !live.contains(named.name); };
    // Inputs, initializers and value infos that no graph output needs are removed; the graph
    // outputs themselves are left as they are.
    std::erase_if(graph.inputs, unused);
    std::erase_if(graph.initializers, unused);
    std::erase_if(graph.value_infos, unused);
}

}  // namespace pagora
