#include "inference/graph_editing/branch_promotion.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "inference/graph_editing/onnx_graph.h"

namespace pagora {

namespace {

using Renames = std::unordered_map<std::string, std::string>;
using Names = std::unordered_set<std::string>;

void rename(std::string& name, const Renames& renames) {
    if (const auto found = renames.find(name); found != renames.end()) name = found->second;
}

// Renames values wherever the graph defines or reads them, nested subgraphs
// included (value names are unique across nesting, so no inner name hides an
// outer one).
void rename_values(OnnxGraph& graph, const Renames& renames) {
    for (OnnxNode& node : graph.nodes) {
        for (std::string& input : node.inputs) rename(input, renames);
        for (std::string& output : node.outputs) rename(output, renames);
        for (OnnxAttribute& attribute : node.attributes) {
            for (OnnxGraph& subgraph : attribute.graphs) rename_values(subgraph, renames);
        }
    }
    for (OnnxNamed& output : graph.outputs) rename(output.name, renames);
    for (OnnxNamed& value : graph.value_infos) rename(value.name, renames);
}

// Every value the graph defines: its inputs, initializers and node outputs,
// nested subgraphs included.
void collect_definitions(const OnnxGraph& graph, Names& names) {
    for (const OnnxNamed& input : graph.inputs) names.insert(input.name);
    for (const OnnxNamed& tensor : graph.initializers) names.insert(tensor.name);
    for (const OnnxNode& node : graph.nodes) {
        for (const std::string& output : node.outputs) {
            if (!output.empty()) names.insert(output);
        }
        for (const OnnxAttribute& attribute : node.attributes) {
            for (const OnnxGraph& subgraph : attribute.graphs) collect_definitions(subgraph, names);
        }
    }
}

bool reads(const OnnxNode& node, std::string_view name) {
    std::vector<std::string> inputs;
    collect_node_inputs(node, inputs);
    return std::find(inputs.begin(), inputs.end(), name) != inputs.end();
}

// The index of the one node that reads the switch, which must be an If taking
// it as its condition.
Result<std::size_t> switching_node(const OnnxGraph& graph, std::string_view switch_input) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
        if (!reads(graph.nodes[i], switch_input)) continue;
        const OnnxNode& node = graph.nodes[i];
        const bool is_if = node.op_type == "If" && (node.domain.empty() || node.domain == "ai.onnx") &&
                           node.inputs.size() == 1 && node.inputs[0] == switch_input;
        if (found || !is_if) return fail(std::string(switch_input) + " does not switch one If");
        found = i;
    }
    if (!found) return fail(std::string(switch_input) + " does not switch one If");
    return *found;
}

// The index of the If on the graph input `switch_input`. Texts: "the model has
// no input <name>", or those of switching_node.
Result<std::size_t> switching_if(const OnnxGraph& graph, std::string_view switch_input) {
    const bool has_switch = std::any_of(graph.inputs.begin(), graph.inputs.end(),
                                        [&](const OnnxNamed& input) { return input.name == switch_input; });
    if (!has_switch) return fail("the model has no input " + std::string(switch_input));
    return switching_node(graph, switch_input);
}

Result<const OnnxGraph*> chosen_branch(const OnnxNode& if_node, bool taken) {
    const OnnxGraph* branch = if_node.graph_attribute(taken ? "then_branch" : "else_branch");
    if (branch == nullptr) return fail(std::string("the If has no ") + (taken ? "then" : "else") + " branch");
    return branch;
}

}  // namespace

Result<std::vector<std::uint8_t>> promote_branch(std::span<const std::uint8_t> bytes, std::string_view switch_input,
                                                 bool taken,
                                                 const std::function<bool(std::string_view)>& keep_output) {
    PAGORA_TRY(OnnxModel model, promoted_model(bytes, switch_input, taken, keep_output));
    return write_onnx_model(model);
}

Result<OnnxModel> promoted_model(std::span<const std::uint8_t> bytes, std::string_view switch_input, bool taken,
                                 const std::function<bool(std::string_view)>& keep_output) {
    PAGORA_TRY(OnnxModel model, read_onnx_model(bytes));
    OnnxGraph& graph = model.graph;
    PAGORA_TRY(const std::size_t if_index, switching_if(graph, switch_input));
    OnnxNode if_node = std::move(graph.nodes[if_index]);
    graph.nodes.erase(graph.nodes.begin() + static_cast<std::ptrdiff_t>(if_index));

    PAGORA_TRY(const OnnxGraph* found_branch, chosen_branch(if_node, taken));
    OnnxGraph branch = *found_branch;
    if (!branch.inputs.empty()) return fail("the If's branch has inputs of its own");
    if (branch.outputs.size() != if_node.outputs.size()) {
        return fail("the If's branch has " + std::to_string(branch.outputs.size()) + " outputs for " +
                    std::to_string(if_node.outputs.size()));
    }

    // The branch's own values must not be named like the graph's, or the
    // renaming below would mix them up.
    Names outer_definitions;
    collect_definitions(graph, outer_definitions);
    Names branch_definitions;
    collect_definitions(branch, branch_definitions);
    for (const std::string& name : branch_definitions) {
        if (outer_definitions.contains(name)) return fail("the branch value " + name + " clashes with the graph's");
    }

    // Each branch output takes the name of the If output it stands for: the
    // node that makes it is renamed, and a value the branch only passes on
    // (an outer value, or one already standing for another output) gets an
    // Identity.
    Names made_in_branch;
    for (const OnnxNode& node : branch.nodes) made_in_branch.insert(node.outputs.begin(), node.outputs.end());
    Renames renames;
    std::vector<OnnxNode> pass_through;
    for (std::size_t i = 0; i < if_node.outputs.size(); ++i) {
        const std::string& outer = if_node.outputs[i];
        const std::string& inner = branch.outputs[i].name;
        if (outer.empty()) continue;
        if (made_in_branch.contains(inner) && !renames.contains(inner)) {
            renames[inner] = outer;
            continue;
        }
        const auto renamed = renames.find(inner);
        OnnxNode identity;
        identity.op_type = "Identity";
        identity.inputs = {renamed != renames.end() ? renamed->second : inner};
        identity.outputs = {outer};
        pass_through.push_back(std::move(identity));
    }
    rename_values(branch, renames);
    // An If output named like a value the branch makes for itself would now
    // be made twice.
    for (const std::string& outer : if_node.outputs) {
        if (outer.empty() || renames.contains(outer)) continue;
        if (branch_definitions.contains(outer)) return fail("the branch value " + outer + " clashes with the graph's");
    }

    // The branch's nodes take the If's place, so the nodes stay in an order
    // where every value is made before it is read.
    std::vector<OnnxNode> nodes;
    nodes.reserve(graph.nodes.size() + branch.nodes.size() + pass_through.size());
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
        if (i == if_index) {
            for (OnnxNode& node : branch.nodes) nodes.push_back(std::move(node));
            for (OnnxNode& node : pass_through) nodes.push_back(std::move(node));
        }
        nodes.push_back(std::move(graph.nodes[i]));
    }
    if (if_index == graph.nodes.size()) {
        for (OnnxNode& node : branch.nodes) nodes.push_back(std::move(node));
        for (OnnxNode& node : pass_through) nodes.push_back(std::move(node));
    }
    graph.nodes = std::move(nodes);
    graph.initializers.insert(graph.initializers.end(), branch.initializers.begin(), branch.initializers.end());
    graph.value_infos.insert(graph.value_infos.end(), branch.value_infos.begin(), branch.value_infos.end());

    std::erase_if(graph.outputs, [&](const OnnxNamed& output) { return !keep_output(output.name); });
    if (graph.outputs.empty()) return fail("no output is left");
    prune_unused(graph);
    return model;
}

Result<std::vector<std::string>> branch_reads(std::span<const std::uint8_t> bytes, std::string_view switch_input,
                                              bool taken) {
    PAGORA_TRY(OnnxModel model, read_onnx_model(bytes));
    PAGORA_TRY(const std::size_t if_index, switching_if(model.graph, switch_input));
    PAGORA_TRY(const OnnxGraph* branch, chosen_branch(model.graph.nodes[if_index], taken));
    std::vector<std::string> names;
    for (const OnnxNode& node : branch->nodes) collect_node_inputs(node, names);
    std::unordered_set<std::string> seen;
    std::erase_if(names, [&](const std::string& name) { return !seen.insert(name).second; });
    return names;
}

}  // namespace pagora
