// Initializers read from model files and shared between sessions, over the
// models of models/make_branch_models.py.

#include "inference/graph_editing/shared_weights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/python_models.h"
#include "support/temp_dir.h"

namespace pagora {
namespace {

// Generates the branch models once for the whole suite. Each test then reads model files from the
// shared folder.
class SharedWeightsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs the Python generator script and returns the folder it wrote to. An empty path stops
        // the suite before any test reads a file.
        s_folder = testing::generated_models("tests/inference/models/make_branch_models.py", "branch-models");
        ASSERT_FALSE(s_folder.empty());
    }
    // Reads a whole generated model file into memory by name.
    static std::vector<std::uint8_t> model(const std::string& name) { return testing::read_bytes(s_folder / name); }

    static std::filesystem::path s_folder;
};
// Out-of-class definition the static member needs. SetUpTestSuite fills it before any test body
// runs.
std::filesystem::path SharedWeightsTest::s_folder;

// The outputs of stored.onnx's session for the one input the tests give it.
Result<SessionOutputs> run_stored(const Session& session) {
    // The shape {2, 3} matches the six values, and "x" must be the model's input name.
    auto x = *Tensor::float32({1, 1, 1, 2, 2, 2}, {2, 3});
    const SessionInput inputs[] = {{"x", x.value()}};
    return session.run(inputs);
}
// Expected first output of stored.onnx for the x above, while its initializers keep their stored
// values.
const std::vector<float> kStoredOutput = {0.5, 2.5, 4.5, 6.5, 9.5, 12.5};

TEST_F(SharedWeightsTest, FindsTheInitializersHeldAsRawBytes) {
    // Walks the model's initializers and keeps those stored as raw bytes, in the order the model
    // lists them.
    auto stored = stored_initializers(model("stored.onnx"));
    ASSERT_TRUE(stored.ok()) << stored.error();
    // "listed" keeps its values in a list of floats and is left out.
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].name, "raw");
    EXPECT_EQ((*stored)[0].element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    EXPECT_EQ((*stored)[0].dims, (std::vector<std::int64_t>{2, 3}));
    // 24 bytes is six 4-byte floats, matching dims {2, 3}.
    EXPECT_EQ((*stored)[0].raw.size(), 24u);
    EXPECT_EQ((*stored)[1].name, "ids");
    EXPECT_EQ((*stored)[1].element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
    EXPECT_EQ((*stored)[1].dims, (std::vector<std::int64_t>{2}));

    auto bad = stored_initializers(model("bad_size.onnx"));
    ASSERT_FALSE(bad.ok());
    // The byte count is checked against dims times element size. bad_size.onnx carries 8 bytes
    // where its shape needs a different count, and the whole read fails.
    EXPECT_EQ(bad.error(), "initializer bad holds 8 bytes for its shape");
}

TEST_F(SharedWeightsTest, SessionsOverSharedWeightsComputeAsTheirOwn) {
    const std::vector<std::uint8_t> bytes = model("stored.onnx");
    const std::vector<std::string> names = {"raw", "ids", "listed"};
    // Threshold 0 keeps every named initializer that is held as raw bytes.
    auto weights = SharedWeights::from_model(bytes, 0, names);
    ASSERT_TRUE(weights.ok()) << weights.error();
    // "listed" was asked for but is dropped, because stored_initializers does not report list-held
    // values.
    EXPECT_EQ((*weights)->names(), (std::vector<std::string>{"raw", "ids"}));
    // Two sessions are built from the same model bytes over one SharedWeights object.
    auto first = session_from_bytes(bytes, *weights);
    auto second = session_from_bytes(bytes, *weights);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    // The sessions keep the weights alive on their own.
    weights = fail("dropped");

    // Used by the in-place change check further down, which calls session->run directly instead of
    // run_stored.
    auto x = *Tensor::float32({1, 1, 1, 2, 2, 2}, {2, 3});
    const SessionInput inputs[] = {{"x", x.value()}};
    for (const Session* session : {&*first, &*second}) {
        auto outputs = run_stored(*session);
        ASSERT_TRUE(outputs.ok()) << outputs.error();
        EXPECT_EQ(copy_float_tensor(outputs->at(0))->values, kStoredOutput);
        auto ids = tensor_layout(outputs->at(1));
        ASSERT_TRUE(ids.ok());
        void* data = nullptr;
        // An ONNX Runtime status pointer of nullptr means the call succeeded.
        ASSERT_EQ(ort_api().GetTensorMutableData(const_cast<OrtValue*>(outputs->at(1)), &data), nullptr);
        // The second element of the int64 output is 5, so integer initializers pass through
        // sharing intact.
        EXPECT_EQ(static_cast<const std::int64_t*>(data)[1], 5);
    }

    // Both sessions read the one copy: a change to it shows in each.
    {
        // A fresh object, so the values rewritten below do not touch the weights the first
        // sessions used.
        auto held = SharedWeights::from_model(bytes, 0, names);
        ASSERT_TRUE(held.ok()) << held.error();
        auto one = session_from_bytes(bytes, *held);
        auto other = session_from_bytes(bytes, *held);
        ASSERT_TRUE(one.ok() && other.ok());
        void* raw = nullptr;
        ASSERT_EQ(ort_api().GetTensorMutableData(const_cast<OrtValue*>((*held)->value(0)), &raw), nullptr);
        // Overwrites all six floats of "raw" (value 0) in the shared tensor after both sessions
        // exist.
        std::fill_n(static_cast<float*>(raw), 6, 10.0f);
        for (const Session* session : {&*one, &*other}) {
            auto outputs = session->run(inputs);
            ASSERT_TRUE(outputs.ok()) << outputs.error();
            // Both sessions see the new values, so neither holds a private copy of the
            // initializer.
            EXPECT_EQ(copy_float_tensor(outputs->at(0))->values,
                      (std::vector<float>{10.5, 11.5, 12.5, 20.5, 21.5, 22.5}));
        }
    }

    // Only the initializers named, and only those large enough.
    auto large_only = SharedWeights::from_model(bytes, 20, names);
    // "raw" holds 24 bytes and passes the 20-byte threshold. "ids" holds two int64 values, 16
    // bytes, and is left out.
    ASSERT_TRUE(large_only.ok());
    EXPECT_EQ((*large_only)->names(), std::vector<std::string>{"raw"});
}

TEST_F(SharedWeightsTest, WeightsFromAMappedFileAreReadInPlaceWhereTheirElementsAllow) {
    auto mapped = FileMapping::open(s_folder / "stored.onnx");
    ASSERT_TRUE(mapped.ok()) << mapped.error();
    // Held in a shared_ptr so the weights can keep the mapping alive after the test drops its own
    // reference.
    auto file = std::make_shared<const FileMapping>(std::move(mapped).value());
    const auto bytes = file->bytes();
    // Without names, every initializer held as raw bytes.
    auto weights = SharedWeights::from_file(file, 0);
    ASSERT_TRUE(weights.ok()) << weights.error();
    ASSERT_EQ((*weights)->names(), (std::vector<std::string>{"raw", "ids"}));
    // Element sizes in the same order as the names checked above, "raw" then "ids".
    const std::size_t element_sizes[] = {sizeof(float), sizeof(std::int64_t)};
    std::size_t in_place = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        void* data = nullptr;
        ASSERT_EQ(ort_api().GetTensorMutableData(const_cast<OrtValue*>((*weights)->value(i)), &data), nullptr);
        const auto* at = static_cast<const std::uint8_t*>(data);
        // A data pointer inside the mapped range means the tensor reads the file's bytes directly.
        const bool inside = at >= bytes.data() && at < bytes.data() + bytes.size();
        // Values the file holds at an address their type does not allow are
        // copied out; the others are read where they lie.
        const auto stored = stored_initializers(bytes);
        // stored_initializers runs over the mapped bytes, so raw.data() is the initializer's
        // address inside the mapping.
        const auto* raw = (*stored)[i].raw.data();
        // A tensor sits in place exactly when its bytes in the file are aligned to its element
        // size. Otherwise it points to a copy.
        EXPECT_EQ(inside, reinterpret_cast<std::uintptr_t>(raw) % element_sizes[i] == 0) << (*weights)->names()[i];
        // Either way the tensor's contents equal the file's bytes.
        EXPECT_EQ(std::memcmp(at, raw, (*stored)[i].raw.size()), 0);
        in_place += inside;
    }
    // in_place_count must agree with the tensors counted as pointing into the file.
    EXPECT_EQ((*weights)->in_place_count(), in_place);

    auto first = session_from_bytes(bytes, *weights);
    // Builds the second session straight from the mapping with threshold 0, not from the
    // SharedWeights built above.
    auto second = session_from_file(file, 0);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    (*weights)->release_file_pages();
    // The sessions keep the weights, and the weights the file, alive.
    weights = fail("dropped");
    // After this reset the test holds no reference to the mapping. The runs below still succeed
    // because the sessions keep it alive.
    file.reset();
    for (const Session* session : {&*first, &*second}) {
        auto outputs = run_stored(*session);
        ASSERT_TRUE(outputs.ok()) << outputs.error();
        EXPECT_EQ(copy_float_tensor(outputs->at(0))->values, kStoredOutput);
    }
}

}  // namespace
}  // namespace pagora
