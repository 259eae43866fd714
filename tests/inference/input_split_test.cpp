// Splitting a model at its fixed inputs, over fixed_inputs.onnx of
// models/make_branch_models.py.

#include "inference/graph_editing/input_split.h"

#include <gtest/gtest.h>

#include <map>

#include "inference/graph_editing/onnx_graph.h"
#include "support/python_models.h"
#include "support/temp_dir.h"

namespace pagora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Uses the same generated models as the branch tests, made once for the suite.
class InputSplit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = testing::generated_models("tests/inference/models/make_branch_models.py", "branch-models");
        ASSERT_FALSE(s_folder.empty());
    }
    static Bytes model(const std::string& name) { return testing::read_bytes(s_folder / name); }
    static Session load(const Bytes& bytes) {
        auto session = session_from_bytes(bytes);
        EXPECT_TRUE(session.ok()) << session.error();
        return std::move(session).value();
    }
    static std::filesystem::path s_folder;
};
std::filesystem::path InputSplit::s_folder;

// f is the one input whose value stays fixed.
const std::string kFixed[] = {"f"};

// Pairs each output with the session's output name by position.
std::map<std::string, std::vector<float>> floats(const Session& session, const SessionOutputs& outputs) {
    std::map<std::string, std::vector<float>> values;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        values[session.output_names()[i]] = copy_float_tensor(outputs.at(i))->values;
    }
    return values;
}

TEST_F(InputSplit, BothPartsTogetherGiveTheModelsOutputs) {
    const Bytes whole = model("fixed_inputs.onnx");
    auto fixed = split_fixed_part(whole, kFixed);
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    // g is read by h, c by y; k is an output made from f alone.
    EXPECT_EQ(fixed->carried, (std::vector<std::string>{"g", "c", "k"}));
    const Session first = load(fixed->model);
    EXPECT_EQ(first.input_names(), std::vector<std::string>{"f"});
    auto types = first.output_types();
    ASSERT_TRUE(types.ok()) << types.error();
    // One type is given for each carried value.
    ASSERT_EQ(types->size(), 3u);
    EXPECT_EQ((*types)[0].element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    EXPECT_EQ((*types)[0].dims, (std::vector<std::int64_t>{3, 3}));

    // The types of the first part's outputs let the rest declare its carried inputs.
    auto rest_bytes = varying_part(whole, kFixed, *fixed, *types);
    ASSERT_TRUE(rest_bytes.ok()) << rest_bytes.error();
    const Session rest = load(*rest_bytes);
    // f stays an input of the rest, which still reads it for w.
    EXPECT_EQ(rest.input_names(), (std::vector<std::string>{"v", "f", "g", "c", "k"}));
    EXPECT_EQ(rest.output_names(), (std::vector<std::string>{"y", "w", "k"}));
    auto read = read_onnx_model(*rest_bytes);
    ASSERT_TRUE(read.ok());
    std::vector<std::string> types_left;
    for (const OnnxNode& node : read->graph.nodes) types_left.push_back(node.op_type);
    // The nodes that read only f moved to the first part; these three stay.
    EXPECT_EQ(types_left, (std::vector<std::string>{"MatMul", "Add", "MatMul"}));

    auto v = *Tensor::float32({1, 2, 3, -1, 0, 4}, {2, 3});
    auto f = *Tensor::float32({1, 0, 2, 0, 1, 0, -3, 1, 1}, {3, 3});
    const SessionInput whole_inputs[] = {{"v", v.value()}, {"f", f.value()}};
    const Session original = load(whole);
    auto expected = original.run(whole_inputs);
    ASSERT_TRUE(expected.ok()) << expected.error();

    const SessionInput first_inputs[] = {{"f", f.value()}};
    auto carried = first.run(first_inputs);
    ASSERT_TRUE(carried.ok()) << carried.error();
    // The first part's outputs come in carried order, so g, c and k are fed by position.
    const SessionInput rest_inputs[] = {{"v", v.value()}, {"f", f.value()}, {"g", carried->at(0)},
                                        {"c", carried->at(1)}, {"k", carried->at(2)}};
    auto got = rest.run(rest_inputs);
    ASSERT_TRUE(got.ok()) << got.error();
    // Outputs are compared as maps by name, so their order in each model does not matter.
    EXPECT_EQ(floats(rest, *got), floats(original, *expected));
}

TEST_F(InputSplit, RefusesWhatItCannotSplit) {
    const Bytes whole = model("fixed_inputs.onnx");
    // A fixed name the model does not take is refused by name.
    const std::string unknown[] = {"encoder_hidden_states"};
    auto missing = split_fixed_part(whole, unknown);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "the model has no input encoder_hidden_states");

    // Without fixed inputs every node of stored.onnx reads x or constants only.
    auto nothing = split_fixed_part(model("stored.onnx"), std::span<const std::string>{});
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.error(), "nothing in the model reads only its fixed inputs");

    auto fixed = split_fixed_part(whole, kFixed);
    ASSERT_TRUE(fixed.ok());
    // Two default types for three carried values: the counts must match, and the error gives both.
    auto short_types = varying_part(whole, kFixed, *fixed, std::vector<TensorType>(2));
    ASSERT_FALSE(short_types.ok());
    EXPECT_EQ(short_types.error(), "2 types for 3 carried values");
}

}  // namespace
}  // namespace pagora
