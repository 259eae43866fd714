/*
 * Tests the ONNX Runtime wrapper: the shared environment, the thread count for intra-op work,
 * loading sessions from bytes, running them with float, integer and boolean tensors, and reading
 * outputs by position or by name. Test models are written once per suite by a Python script into a
 * temporary folder that every OrtSessionTest shares, and load and run failures are checked to
 * carry the runtime's own error text.
 */
#include "inference/ort_session.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "support/python_models.h"
#include "support/temp_dir.h"

namespace pagora {
namespace {

using testing::TempDir;

class OrtSessionTest : public ::testing::Test {
protected:
    // Runs the model script once for the whole suite; the folder lives on the heap so it outlasts
    // each test, and TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        s_models = new TempDir();
        ASSERT_TRUE(testing::run_model_script("tests/inference/models/make_models.py", s_models->path()));
    }
    static void TearDownTestSuite() {
        delete s_models;
        s_models = nullptr;
    }
    // Reads a generated model file and builds a session from its bytes.
    static Session load(const char* name) {
        auto session = session_from_bytes(testing::read_bytes(*s_models / name));
        EXPECT_TRUE(session.ok()) << session.error();
        return std::move(session).value();
    }
    static TempDir* s_models;
};
TempDir* OrtSessionTest::s_models = nullptr;

TEST(IntraOpThreadCount, FollowsTheProcessorCountUpToEight) {
    // A processor count of 0 gives 4 threads; any other count is used as is up to a cap of 8, so
    // 16 and 64 both give 8.
    const std::pair<unsigned, std::size_t> cases[] = {{0, 4}, {1, 1}, {6, 6}, {8, 8}, {16, 8}, {64, 8}};
    for (auto [processors, threads] : cases) {
        EXPECT_EQ(intra_op_thread_count(processors), threads) << processors << " processors";
    }
}

// 32 threads making the first call at once must all succeed and all see one environment, and 100
// more calls keep that same pointer.
TEST(InitOrtEnv, ConcurrentFirstCallsShareOneEnvironment) {
    std::vector<std::thread> threads;
    std::vector<OrtEnv*> seen(32, nullptr);
    std::vector<int> ok(32, 0);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            ok[i] = init_ort_env().ok();
            seen[i] = ort_env();
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(ok[i]) << i;
    EXPECT_EQ(std::set<OrtEnv*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen[0], nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(init_ort_env().ok());
    EXPECT_EQ(ort_env(), seen[0]);
}

TEST_F(OrtSessionTest, ReadsNamesInDeclaredOrder) {
    Session session = load("affine.onnx");
    EXPECT_EQ(session.input_names(), std::vector<std::string>{"x"});
    // Outputs come in the model's declared order, zeta before alpha, not sorted by name.
    EXPECT_EQ(session.output_names(), (std::vector<std::string>{"zeta", "alpha"}));
}

TEST_F(OrtSessionTest, RunsWithFloatInputsAndReadsOutputsByPositionAndName) {
    Session session = load("affine.onnx");
    // x is the 2×2 matrix [[1, 1], [2, -1]].
    auto x = Tensor::float32({1, 1, 2, -1}, {2, 2});
    ASSERT_TRUE(x.ok()) << x.error();
    const SessionInput inputs[] = {{"x", x->value()}};
    auto outputs = session.run(inputs);
    ASSERT_TRUE(outputs.ok()) << outputs.error();
    ASSERT_EQ(outputs->size(), 2u);

    auto first = copy_float_tensor(outputs->at(0));
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->shape, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(first->values, (std::vector<float>{5.5f, 6.5f, 19, -1.5f, -1.5f, 10}));

    auto alpha = outputs->named("alpha");
    ASSERT_TRUE(alpha.ok());
    auto doubled = copy_float_tensor(*alpha);
    ASSERT_TRUE(doubled.ok());
    // The alpha output is x doubled.
    EXPECT_EQ(doubled->values, (std::vector<float>{2, 2, 4, -2}));

    // An index past the two outputs gives null, and an unknown name gives an error that names it.
    EXPECT_EQ(outputs->at(2), nullptr);
    EXPECT_EQ(outputs->named("missing").error(), "missing output missing");
}

// Sessions that spin and sessions that sleep while waiting for work give the same outputs, and
// bytes that are no model fail in the sleeping mode too.
TEST_F(OrtSessionTest, ThreadsThatSleepGiveTheSameOutputs) {
    const auto bytes = testing::read_bytes(*s_models / "affine.onnx");
    auto x = Tensor::float32({1, 1, 2, -1}, {2, 2});
    ASSERT_TRUE(x.ok());
    const SessionInput inputs[] = {{"x", x->value()}};
    std::vector<std::vector<float>> answers;
    for (ThreadWait wait : {ThreadWait::spin, ThreadWait::sleep}) {
        auto session = session_from_bytes(bytes, nullptr, wait);
        ASSERT_TRUE(session.ok()) << session.error();
        auto outputs = session->run(inputs);
        ASSERT_TRUE(outputs.ok()) << outputs.error();
        auto first = copy_float_tensor(outputs->at(0));
        ASSERT_TRUE(first.ok());
        answers.push_back(first->values);
    }
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[1], (std::vector<float>{5.5f, 6.5f, 19, -1.5f, -1.5f, 10}));
    EXPECT_FALSE(session_from_bytes(std::vector<std::uint8_t>{'n', 'o'}, nullptr, ThreadWait::sleep).ok());
}

TEST_F(OrtSessionTest, RunsWithIntegerAndBooleanInputs) {
    Session session = load("mixed.onnx");
    auto ids = Tensor::int64({7, 8, 9}, {3});
    // With ids 7, 8, 9 and keep true, false, true, the first output holds each kept id as a float
    // and -1 where keep is false.
    auto keep = Tensor::boolean({true, false, true}, {3});
    ASSERT_TRUE(ids.ok() && keep.ok());
    const SessionInput inputs[] = {{"ids", ids->value()}, {"keep", keep->value()}};
    auto outputs = session.run(inputs);
    ASSERT_TRUE(outputs.ok()) << outputs.error();
    auto picked = copy_float_tensor(outputs->at(0));
    ASSERT_TRUE(picked.ok());
    EXPECT_EQ(picked->values, (std::vector<float>{7, -1, 9}));

    // An output of another element type is refused before anything is copied.
    auto next = copy_float_tensor(outputs->at(1));
    ASSERT_FALSE(next.ok());
    // The element type is given as its number; tensor_layout reports the same output as INT64 with
    // shape {3}.
    EXPECT_EQ(next.error(), "expected a float tensor, found element type 7");
    auto layout = tensor_layout(outputs->at(1));
    ASSERT_TRUE(layout.ok());
    EXPECT_EQ(layout->element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
    EXPECT_EQ(layout->shape, std::vector<std::int64_t>{3});
}

TEST_F(OrtSessionTest, RunFailuresCarryTheRuntimesOwnText) {
    Session session = load("affine.onnx");
    // A 1×3 input the model refuses; the runtime's error must name input x, and a wrong input name
    // must appear in its error.
    auto x = Tensor::float32({1, 2, 3}, {1, 3});
    ASSERT_TRUE(x.ok());

    const SessionInput wrong_shape[] = {{"x", x->value()}};
    auto shape_failure = session.run(wrong_shape);
    ASSERT_FALSE(shape_failure.ok());
    EXPECT_NE(shape_failure.error().find("x"), std::string::npos) << shape_failure.error();

    const SessionInput wrong_name[] = {{"y", x->value()}};
    auto name_failure = session.run(wrong_name);
    ASSERT_FALSE(name_failure.ok());
    EXPECT_NE(name_failure.error().find("y"), std::string::npos) << name_failure.error();
}

TEST_F(OrtSessionTest, BytesThatAreNoModelFailWithTheRuntimesText) {
    // Empty bytes, plain text, and the first half of a real model.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {}, {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'},
        // A model cut in half.
        [] {
            auto bytes = testing::read_bytes(*s_models / "affine.onnx");
            bytes.resize(bytes.size() / 2);
            return bytes;
        }()};
    // The environment must exist before ort_env() is handed to the direct call.
    ASSERT_TRUE(init_ort_env().ok());
    for (const auto& bytes : cases) {
        auto session = session_from_bytes(bytes);
        ASSERT_FALSE(session.ok());
        // The same call made directly gives the very text the session answers.
        OrtSessionOptions* options = nullptr;
        // Default options for the direct call; both the status and the options are released at the
        // end of each case.
        ASSERT_EQ(ort_api().CreateSessionOptions(&options), nullptr);
        OrtSession* raw = nullptr;
        OrtStatus* status = ort_api().CreateSessionFromArray(ort_env(), bytes.data(), bytes.size(), options, &raw);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(session.error(), ort_api().GetErrorMessage(status));
        ort_api().ReleaseStatus(status);
        ort_api().ReleaseSessionOptions(options);
    }
}

TEST(Tensor, RefusesAShapeThatDoesNotMatchItsValues) {
    // None of these shapes holds 3 elements: 4, 1×2 = 2, -3, and the empty shape, which holds one.
    const std::vector<std::vector<std::int64_t>> shapes = {{4}, {1, 2}, {-3}, {}};
    for (const auto& shape : shapes) {
        auto tensor = Tensor::int64({1, 2, 3}, shape);
        ASSERT_FALSE(tensor.ok());
        EXPECT_EQ(tensor.error(), "tensor shape does not match its 3 values");
    }
    // An empty shape is a scalar with exactly one value.
    auto scalar = Tensor::boolean({true}, {});
    EXPECT_TRUE(scalar.ok());
    auto matrix = Tensor::float32(std::vector<float>(6), {2, 3});
    ASSERT_TRUE(matrix.ok());
    EXPECT_EQ(matrix->shape(), (std::vector<std::int64_t>{2, 3}));
}

}  // namespace
}  // namespace pagora
