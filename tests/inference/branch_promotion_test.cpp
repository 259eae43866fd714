// Reading and writing ONNX graphs and taking one branch out of a switched
// model, over the models of models/make_branch_models.py.

#include "inference/graph_editing/branch_promotion.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "inference/graph_editing/onnx_graph.h"
#include "inference/ort_session.h"
#include "support/python_models.h"
#include "support/temp_dir.h"

namespace pagora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Values = std::map<std::string, std::vector<float>>;

// Builds the models once for the whole suite by running the Python script into a folder that every
// test then reads by file name.
class BranchModels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = testing::generated_models("tests/inference/models/make_branch_models.py", "branch-models");
        // An empty path means the models could not be made, and the suite stops here.
        ASSERT_FALSE(s_folder.empty());
    }
    static Bytes model(const std::string& name) { return testing::read_bytes(s_folder / name); }

    // Runs the model on x, s and u (as far as it takes them) and returns
    // every float output by name.
    static Values run(const Session& session, bool switch_value) {
        // The inputs are fixed: x and u are 2×3 floats and s is one boolean taken from
        // switch_value.
        auto x = *Tensor::float32({1, -2, 3, -4, 5, -6}, {2, 3});
        auto u = *Tensor::float32({0.5f, 0.25f, 2, 4, -1, 3}, {2, 3});
        auto s = *Tensor::boolean({switch_value}, {1});
        std::vector<SessionInput> inputs;
        for (const std::string& name : session.input_names()) {
            // Each of the session's inputs is fed by name, and any input other than x or u gets s;
            // a model without s never receives switch_value.
            inputs.push_back({name, name == "x" ? x.value() : name == "u" ? u.value() : s.value()});
        }
        auto outputs = session.run(inputs);
        EXPECT_TRUE(outputs.ok()) << outputs.error();
        Values values;
        // If the run fails the map stays empty, so the comparison that follows fails as well.
        for (std::size_t i = 0; outputs.ok() && i < outputs->size(); ++i) {
            auto copied = copy_float_tensor(outputs->at(i));
            // Outputs that do not copy as float tensors are left out of the map.
            if (copied.ok()) values[session.output_names()[i]] = copied->values;
        }
        return values;
    }
    static Session load(const Bytes& bytes) {
        auto session = session_from_bytes(bytes);
        EXPECT_TRUE(session.ok()) << session.error();
        return std::move(session).value();
    }

    static std::filesystem::path s_folder;
};
// Definition of the suite's shared model folder.
std::filesystem::path BranchModels::s_folder;

// Operator types in the graph's node order, so tests check both the kinds of nodes and their
// order.
std::vector<std::string> op_types(const OnnxGraph& graph) {
    std::vector<std::string> types;
    for (const OnnxNode& node : graph.nodes) types.push_back(node.op_type);
    return types;
}

// Works for any list whose items have a name member: inputs, outputs or initializers.
template <typename List>
std::vector<std::string> names_of(const List& list) {
    std::vector<std::string> names;
    for (const auto& item : list) names.push_back(item.name);
    return names;
}

// Keeps every output of the promoted model.
const auto keep_all = [](std::string_view) { return true; };

TEST_F(BranchModels, WritesBackAModelThatComputesTheSame) {
    const Bytes original = model("switched.onnx");
    auto read = read_onnx_model(original);
    ASSERT_TRUE(read.ok()) << read.error();
    // The If is the second node; its branches live in graph attributes and are not counted here.
    EXPECT_EQ(op_types(read->graph), (std::vector<std::string>{"Add", "If", "Mul", "Sub", "Identity", "Identity"}));
    EXPECT_EQ(names_of(read->graph.inputs), (std::vector<std::string>{"x", "s", "u"}));
    EXPECT_EQ(names_of(read->graph.initializers), (std::vector<std::string>{"c1", "c2", "turns"}));
    // graph_attribute gives null when the node has no such attribute, so it is checked before
    // being dereferenced.
    ASSERT_NE(read->graph.nodes[1].graph_attribute("else_branch"), nullptr);
    EXPECT_EQ(op_types(*read->graph.nodes[1].graph_attribute("else_branch")),
              (std::vector<std::string>{"Sub", "Loop", "Identity", "Mul"}));

    const Bytes written = write_onnx_model(*read);
    const Session before = load(original);
    const Session after = load(written);
    // Writing the graph back must change no float output under either value of the switch.
    for (bool switch_value : {true, false}) EXPECT_EQ(run(after, switch_value), run(before, switch_value));
}

TEST_F(BranchModels, RefusesGraphsNestedTooDeeply) {
    // A graph whose one node holds a graph in an attribute, `depth` times.
    const auto nested = [](int depth) {
        WireWriter graph;
        graph.text(2, "innermost");
        for (int level = 0; level < depth; ++level) {
            WireWriter attribute;
            attribute.text(1, "body");
            attribute.bytes(6, graph.data());
            WireWriter node;
            node.text(4, "Loop");
            node.bytes(5, attribute.data());
            WireWriter outer;
            outer.bytes(1, node.data());
            graph = std::move(outer);
        }
        WireWriter model;
        // ir_version 8, then the outermost graph.
        model.varint(1, 8);
        model.bytes(7, graph.data());
        return model.take();
    };
    // Sixteen levels are read and seventeen refused, so the limit lies between the two.
    EXPECT_TRUE(read_onnx_model(nested(16)).ok());
    auto deep = read_onnx_model(nested(17));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "the model's graphs nest too deeply");

    WireWriter no_graph;
    no_graph.varint(1, 8);
    // A model holding only its version has no graph field at all.
    auto empty = read_onnx_model(no_graph.take());
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "the model has no graph");
}

TEST_F(BranchModels, PromotedBranchGivesTheIfsValues) {
    const Bytes original = model("switched.onnx");
    const Session merged = load(original);
    for (bool taken : {true, false}) {
        // Each branch in turn replaces the If, with every output kept.
        auto promoted = promote_branch(original, "s", taken, keep_all);
        ASSERT_TRUE(promoted.ok()) << promoted.error();
        auto read = read_onnx_model(*promoted);
        ASSERT_TRUE(read.ok());
        const auto types = op_types(read->graph);
        EXPECT_EQ(std::count(types.begin(), types.end(), "If"), 0) << taken;
        // The switch is gone, and u with the then branch.
        const std::vector<std::string> inputs =
            taken ? std::vector<std::string>{"x", "u"} : std::vector<std::string>{"x"};
        EXPECT_EQ(names_of(read->graph.inputs), inputs);
        // The promoted model no longer takes s, so taken only picks which run of the merged model
        // to compare with.
        EXPECT_EQ(run(load(*promoted), taken), run(merged, taken)) << taken;
    }
}

TEST_F(BranchModels, LeavesOutWhatOnlyDroppedOutputsNeed) {
    struct Case {
        bool taken;
        std::string kept;
        std::vector<std::string> inputs, types, initializers;
    };
    // Each case keeps one output and lists the inputs, node types and initializers that the output
    // alone still needs.
    const Case cases[] = {
        {true, "y", {"x", "u"}, {"Add", "Mul", "Mul"}, {"c1", "c2"}},
        {true, "v", {"x"}, {"Add", "Neg", "Identity"}, {"c1"}},
        {true, "w", {"x"}, {"Identity", "Identity"}, {}},
        {false, "w", {"x"}, {"Add", "Identity", "Identity"}, {"c1"}},
        {false, "z", {"x"}, {"Add", "Loop", "Sub"}, {"c1", "turns"}},
    };
    const Bytes original = model("switched.onnx");
    const Values merged_true = run(load(original), true);
    const Values merged_false = run(load(original), false);
    for (const Case& c : cases) {
        auto promoted = promote_branch(original, "s", c.taken, [&](std::string_view name) { return name == c.kept; });
        ASSERT_TRUE(promoted.ok()) << promoted.error();
        auto read = read_onnx_model(*promoted);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(names_of(read->graph.outputs), std::vector<std::string>{c.kept});
        EXPECT_EQ(names_of(read->graph.inputs), c.inputs) << c.kept;
        EXPECT_EQ(op_types(read->graph), c.types) << c.kept;
        auto initializers = names_of(read->graph.initializers);
        // Initializers are compared as sets, so their order is left free.
        EXPECT_EQ(std::set<std::string>(initializers.begin(), initializers.end()),
                  std::set<std::string>(c.initializers.begin(), c.initializers.end()))
            << c.kept;
        const Values values = run(load(*promoted), c.taken);
        // Only the kept output is compared, against the merged model's run with the same switch.
        EXPECT_EQ(values.at(c.kept), (c.taken ? merged_true : merged_false).at(c.kept)) << c.kept;
    }
}

TEST_F(BranchModels, GivesValuesTheBranchPassesOnNamesOfTheirOwn) {
    // The reference for y comes from the plain switched model.
    const Values switched = run(load(model("switched.onnx")), true);
    // x itself as r: w is x.
    auto passes_outer = promote_branch(model("passes_outer.onnx"), "s", true, keep_all);
    ASSERT_TRUE(passes_outer.ok()) << passes_outer.error();
    const Values outer = run(load(*passes_outer), true);
    // The branch hands the outer x straight back as r, so the promoted w must be x unchanged.
    EXPECT_EQ(outer.at("w"), (std::vector<float>{1, -2, 3, -4, 5, -6}));
    EXPECT_EQ(outer.at("y"), switched.at("y"));
    // p's value as t too: v is p, (x + 1) * u.
    auto repeated = promote_branch(model("repeated.onnx"), "s", true, keep_all);
    ASSERT_TRUE(repeated.ok()) << repeated.error();
    const Values twice = run(load(*repeated), true);
    // With x + 1 = {2, -1, 4, -3, 6, -5} times u = {0.5, 0.25, 2, 4, -1, 3}, p is {1, -0.25, 8,
    // -12, -6, -15}, and both v and the other output must carry it.
    EXPECT_EQ(twice.at("v"), (std::vector<float>{1, -0.25f, 8, -12, -6, -15}));
    EXPECT_EQ(twice.at("y"), switched.at("y"));
}

TEST_F(BranchModels, NamesWhatTheChosenBranchReads) {
    auto then_reads = branch_reads(model("switched.onnx"), "s", true);
    ASSERT_TRUE(then_reads.ok()) << then_reads.error();
    // The names the then branch reads, in the order branch_reads gives them, outer values and
    // constants alike.
    EXPECT_EQ(*then_reads, (std::vector<std::string>{"a", "u", "relu_then", "c3", "x"}));
    // The Loop's body is read too: c1 only through it.
    auto else_reads = branch_reads(model("switched.onnx"), "s", false);
    ASSERT_TRUE(else_reads.ok()) << else_reads.error();
    for (const char* name : {"a", "c1", "turns"}) {
        // Each name is listed once even when it is read in more than one place.
        EXPECT_EQ(std::count(else_reads->begin(), else_reads->end(), name), 1) << name;
    }
    // u is read only by the then branch.
    EXPECT_EQ(std::count(else_reads->begin(), else_reads->end(), "u"), 0);
    const std::pair<std::string, std::string> refused[] = {
        {"plain.onnx", "the model has no input s"},
        {"two_ifs.onnx", "s does not switch one If"},
    };
    // branch_reads refuses these models with the same texts that promote_branch gives.
    for (const auto& [file, error] : refused) {
        auto reads = branch_reads(model(file), "s", true);
        ASSERT_FALSE(reads.ok()) << file;
        EXPECT_EQ(reads.error(), error) << file;
    }
}

TEST_F(BranchModels, RefusesModelsItCannotPromote) {
    struct Case {
        const char* label;
        Bytes bytes;
        std::function<bool(std::string_view)> keep;
        std::string error;
    };
    // The first bytes do not parse as protobuf; the other cases parse but break a rule of
    // promotion, and s read by something besides the If is refused just as two Ifs are.
    const Case cases[] = {
        {"not a model", Bytes{0x0a, 0x09, 'x'}, keep_all, "malformed protobuf message"},
        {"no switch", model("plain.onnx"), keep_all, "the model has no input s"},
        {"two Ifs", model("two_ifs.onnx"), keep_all, "s does not switch one If"},
        {"another reader", model("other_use.onnx"), keep_all, "s does not switch one If"},
        {"clashing names", model("clash.onnx"), keep_all, "the branch value a clashes with the graph's"},
        {"nothing kept", model("switched.onnx"), [](std::string_view) { return false; }, "no output is left"},
    };
    for (const Case& c : cases) {
        auto promoted = promote_branch(c.bytes, "s", true, c.keep);
        ASSERT_FALSE(promoted.ok()) << c.label;
        EXPECT_EQ(promoted.error(), c.error) << c.label;
    }
}

}  // namespace
}  // namespace pagora
