/*
 * Wraps the ONNX Runtime C API for the inference code: it builds input tensors over buffers it
 * owns, reads the layout and float data of output tensors, runs sessions by name and builds
 * sessions from model bytes. Every runtime call's status passes through ort_check, which turns a
 * non-null status into a failure carrying the runtime's message. A Session shares its list of
 * output names with the SessionOutputs of each run, so that outputs can be looked up by name. Both
 * session builders call init_ort_env before anything else. Only when shared weights are given is
 * the model parsed, rewritten and then built through session_from_model.
 */
#include "inference/ort_session.h"

#include <algorithm>
#include <string_view>
#include <thread>

#include "inference/graph_editing/onnx_graph.h"
#include "inference/graph_editing/shared_weights.h"

namespace pagora {

namespace {

// The byte length handed to the runtime for each kind of buffer; a uint8 buffer holds one byte per
// value.
std::size_t byte_size(const std::vector<std::int64_t>& values) { return values.size() * sizeof(std::int64_t); }
std::size_t byte_size(const std::vector<float>& values) { return values.size() * sizeof(float); }
std::size_t byte_size(const std::vector<std::uint8_t>& values) { return values.size(); }

// Picked by overload from the buffer's vector type; a uint8 buffer is declared as BOOL, which is
// why Tensor::boolean first turns a std::vector<bool> into one byte per value.
ONNXTensorElementDataType element_type_of(const std::vector<std::int64_t>&) {
    return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
}
ONNXTensorElementDataType element_type_of(const std::vector<float>&) { return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT; }
ONNXTensorElementDataType element_type_of(const std::vector<std::uint8_t>&) {
    return ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL;
}

// The number of elements a shape describes, or nullopt for a negative
// dimension or a product that overflows.
std::optional<std::size_t> shape_element_count(std::span<const std::int64_t> shape) {
    // Starts at 1 so that an empty shape (a scalar) counts one element; a zero dimension makes the
    // count 0. Example: {2, 3, 4} gives 24, while {2, -1} gives nullopt.
    std::size_t count = 1;
    for (std::int64_t dimension : shape) {
        if (dimension < 0) return std::nullopt;
        const auto size = static_cast<std::size_t>(dimension);
        // Tests whether count * size would pass SIZE_MAX before multiplying, so an overflow is
        // reported rather than wrapped; a zero size skips the division.
        if (size != 0 && count > SIZE_MAX / size) return std::nullopt;
        count *= size;
    }
    return count;
}

// `inputs` selects input names or output names. The runtime allocates each name with its default
// allocator; the name is copied into a std::string and then given back to that allocator.
Result<std::vector<std::string>> read_names(OrtSession* session, bool inputs) {
    const OrtApi& api = ort_api();
    OrtAllocator* allocator = nullptr;
    PAGORA_CHECK(ort_check(api.GetAllocatorWithDefaultOptions(&allocator)));
    std::size_t count = 0;
    PAGORA_CHECK(ort_check(inputs ? api.SessionGetInputCount(session, &count)
                                  : api.SessionGetOutputCount(session, &count)));
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char* name = nullptr;
        PAGORA_CHECK(ort_check(inputs ? api.SessionGetInputName(session, i, allocator, &name)
                                      : api.SessionGetOutputName(session, i, allocator, &name)));
        names.emplace_back(name);
        PAGORA_CHECK(ort_check(api.AllocatorFree(allocator, name)));
    }
    return names;
}

}  // namespace

Status ort_check(OrtStatus* status) {
    // A null status means success in the C API.
    if (status == nullptr) return {};
    // The owner frees the status on return, after its message has been copied into the failure.
    OrtStatusOwner owner(status);
    return fail(ort_api().GetErrorMessage(status));
}

// A value of 0 means the processor count is unknown (std::thread::hardware_concurrency returns 0
// then) and gives 4; otherwise the count is capped at 8. Example: 16 gives 8 and 6 gives 6.
std::size_t intra_op_thread_count(unsigned logical_processors) {
    if (logical_processors == 0) return 4;
    return std::min<std::size_t>(logical_processors, 8);
}

// The runtime value is created over the buffer's own memory, so the Tensor keeps the buffer and
// the value together. Moving a std::vector keeps its heap storage, so the pointer given to the
// runtime stays valid after the buffer is moved into the Tensor.
Result<Tensor> Tensor::over(Buffer buffer, std::vector<std::int64_t> shape) {
    const std::size_t values = std::visit([](const auto& b) { return b.size(); }, buffer);
    const auto expected = shape_element_count(shape);
    // The value count must equal the shape's product. Example: 6 values with shape {2, 3} pass,
    // while 6 values with shape {2, 2} fail.
    if (!expected || *expected != values) {
        return fail("tensor shape does not match its " + std::to_string(values) + " values");
    }
    const OrtApi& api = ort_api();
    OrtMemoryInfo* raw_info = nullptr;
    // The memory info only describes CPU memory for the creation call; its owner frees it when
    // this function returns.
    PAGORA_CHECK(ort_check(api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &raw_info)));
    OrtMemoryInfoOwner info(raw_info);
    OrtValue* raw_value = nullptr;
    PAGORA_CHECK(ort_check(std::visit(
        [&](auto& b) {
            return api.CreateTensorWithDataAsOrtValue(info.get(), b.data(), byte_size(b), shape.data(), shape.size(),
                                                      element_type_of(b), &raw_value);
        },
        buffer)));
    OrtValueOwner value(raw_value);
    return Tensor(std::move(buffer), std::move(shape), std::move(value));
}

Result<Tensor> Tensor::int64(std::vector<std::int64_t> values, std::vector<std::int64_t> shape) {
    // Index 0 of Buffer is the int64 vector, 1 the float vector and 2 the byte vector; the element
    // type follows from that index through element_type_of.
    return over(Buffer(std::in_place_index<0>, std::move(values)), std::move(shape));
}

Result<Tensor> Tensor::float32(std::vector<float> values, std::vector<std::int64_t> shape) {
    return over(Buffer(std::in_place_index<1>, std::move(values)), std::move(shape));
}

Result<Tensor> Tensor::boolean(const std::vector<bool>& values, std::vector<std::int64_t> shape) {
    // std::vector<bool> is bit-packed and has no data(), so each value is copied into a byte of 0
    // or 1.
    std::vector<std::uint8_t> bytes(values.begin(), values.end());
    return over(Buffer(std::in_place_index<2>, std::move(bytes)), std::move(shape));
}

// Reads the element type, the shape and the element count, then checks the count against the
// shape. A negative dimension, or a count that disagrees with the shape, fails.
Result<TensorLayout> tensor_layout(const OrtValue* value) {
    const OrtApi& api = ort_api();
    if (value == nullptr) return fail("missing tensor");
    int is_tensor = 0;
    PAGORA_CHECK(ort_check(api.IsTensor(value, &is_tensor)));
    if (is_tensor == 0) return fail("expected a tensor");
    OrtTensorTypeAndShapeInfo* raw_info = nullptr;
    PAGORA_CHECK(ort_check(api.GetTensorTypeAndShape(value, &raw_info)));
    OrtTensorInfoOwner info(raw_info);
    TensorLayout layout;
    PAGORA_CHECK(ort_check(api.GetTensorElementType(info.get(), &layout.element_type)));
    std::size_t rank = 0;
    PAGORA_CHECK(ort_check(api.GetDimensionsCount(info.get(), &rank)));
    layout.shape.resize(rank);
    PAGORA_CHECK(ort_check(api.GetDimensions(info.get(), layout.shape.data(), rank)));
    PAGORA_CHECK(ort_check(api.GetTensorShapeElementCount(info.get(), &layout.element_count)));
    const auto from_shape = shape_element_count(layout.shape);
    if (!from_shape || *from_shape != layout.element_count) return fail("tensor element count disagrees with its shape");
    return layout;
}

// The span points into memory owned by the runtime value and is valid only while that value lives.
Result<std::span<const float>> float_values(const OrtValue* value) {
    PAGORA_TRY(TensorLayout layout, tensor_layout(value));
    if (layout.element_type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
        return fail("expected a float tensor, found element type " +
                    std::to_string(static_cast<int>(layout.element_type)));
    }
    // An empty tensor gives an empty span without asking the runtime for its data.
    if (layout.element_count == 0) return std::span<const float>();
    void* data = nullptr;
    // GetTensorMutableData takes a non-const value; the data is only read through the const span.
    PAGORA_CHECK(ort_check(ort_api().GetTensorMutableData(const_cast<OrtValue*>(value), &data)));
    return std::span<const float>(static_cast<const float*>(data), layout.element_count);
}

// Copies the values into an owned vector so that the result outlives the run's outputs. The layout
// is read a second time because float_values keeps only the span, and the shape is needed here.
Result<FloatTensor> copy_float_tensor(const OrtValue* value) {
    PAGORA_TRY(auto values, float_values(value));
    PAGORA_TRY(TensorLayout layout, tensor_layout(value));
    return FloatTensor{std::move(layout.shape), std::vector<float>(values.begin(), values.end())};
}

const OrtValue* SessionOutputs::at(std::size_t index) const {
    // An index past the outputs gives nullptr rather than failing.
    return index < m_values.size() ? m_values[index].get() : nullptr;
}

// Searches the names in order and returns the first match. The loop is bounded by both lists, so a
// name with no value is never returned.
const OrtValue* SessionOutputs::find(std::string_view name) const {
    const auto& names = *m_names;
    for (std::size_t i = 0; i < names.size() && i < m_values.size(); ++i) {
        if (names[i] == name) return m_values[i].get();
    }
    return nullptr;
}

Result<const OrtValue*> SessionOutputs::named(std::string_view name) const {
    if (const OrtValue* value = find(name)) return value;
    return fail("missing output " + std::string(name));
}

// The shape the model declares for an output, with dimensions exactly as the runtime reports them.
// An output that is not a tensor gives an empty shape, just as a scalar does.
Result<std::vector<std::int64_t>> Session::declared_output_shape(std::string_view name) const {
    const auto& names = *m_output_names;
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return fail("missing output " + std::string(name));
    const OrtApi& api = ort_api();
    OrtTypeInfo* raw_type = nullptr;
    PAGORA_CHECK(ort_check(api.SessionGetOutputTypeInfo(
        m_session.get(), static_cast<std::size_t>(found - names.begin()), &raw_type)));
    OrtTypeInfoOwner type(raw_type);
    const OrtTensorTypeAndShapeInfo* tensor = nullptr;
    PAGORA_CHECK(ort_check(api.CastTypeInfoToTensorInfo(type.get(), &tensor)));
    if (tensor == nullptr) return std::vector<std::int64_t>();
    std::size_t rank = 0;
    PAGORA_CHECK(ort_check(api.GetDimensionsCount(tensor, &rank)));
    std::vector<std::int64_t> shape(rank);
    PAGORA_CHECK(ort_check(api.GetDimensions(tensor, shape.data(), rank)));
    return shape;
}

Result<SessionOutputs> Session::run(std::span<const SessionInput> inputs) const {
    std::vector<std::string> input_names;
    std::vector<const char*> input_name_pointers;
    std::vector<const OrtValue*> input_values;
    // Every string is stored before any pointer is taken, in the second loop, so no c_str pointer
    // is lost when the vector grows.
    input_names.reserve(inputs.size());
    for (const SessionInput& input : inputs) {
        input_names.emplace_back(input.name);
        input_values.push_back(input.value);
    }
    for (const std::string& name : input_names) input_name_pointers.push_back(name.c_str());
    std::vector<const char*> output_name_pointers;
    // Every output is requested, in the order of m_output_names, so at() and find() line up with
    // the returned values.
    for (const std::string& name : *m_output_names) output_name_pointers.push_back(name.c_str());

    // Null slots ask the runtime to allocate each output; they are handed to owners only after Run
    // succeeds.
    std::vector<OrtValue*> raw_outputs(m_output_names->size(), nullptr);
    PAGORA_CHECK(ort_check(ort_api().Run(m_session.get(), nullptr, input_name_pointers.data(), input_values.data(),
                                         input_values.size(), output_name_pointers.data(),
                                         output_name_pointers.size(), raw_outputs.data())));
    std::vector<OrtValueOwner> outputs;
    outputs.reserve(raw_outputs.size());
    for (OrtValue* value : raw_outputs) outputs.emplace_back(value);
    return SessionOutputs(m_output_names, std::move(outputs));
}

// Unlike declared_output_shape, this fails on an output that is not a tensor. A dimension without
// a symbolic name gets an empty string.
Result<std::vector<TensorType>> Session::output_types() const {
    const OrtApi& api = ort_api();
    std::vector<TensorType> types;
    for (std::size_t i = 0; i < m_output_names->size(); ++i) {
        OrtTypeInfo* raw_info = nullptr;
        PAGORA_CHECK(ort_check(api.SessionGetOutputTypeInfo(m_session.get(), i, &raw_info)));
        OrtTypeInfoOwner info(raw_info);
        const OrtTensorTypeAndShapeInfo* tensor = nullptr;
        PAGORA_CHECK(ort_check(api.CastTypeInfoToTensorInfo(info.get(), &tensor)));
        if (tensor == nullptr) return fail("output " + (*m_output_names)[i] + " is not a tensor");
        TensorType type;
        PAGORA_CHECK(ort_check(api.GetTensorElementType(tensor, &type.element_type)));
        std::size_t rank = 0;
        PAGORA_CHECK(ort_check(api.GetDimensionsCount(tensor, &rank)));
        type.dims.resize(rank);
        PAGORA_CHECK(ort_check(api.GetDimensions(tensor, type.dims.data(), rank)));
        std::vector<const char*> names(rank, nullptr);
        PAGORA_CHECK(ort_check(api.GetSymbolicDimensions(tensor, names.data(), rank)));
        for (const char* name : names) type.dim_names.emplace_back(name != nullptr ? name : "");
        types.push_back(std::move(type));
    }
    return types;
}

namespace {

// Sessions prefer the CPU and use intra_op_thread_count threads. ThreadWait::sleep turns off
// spinning, so idle worker threads sleep instead of busy-waiting between runs.
Result<OrtSessionOptionsOwner> session_options(ThreadWait wait) {
    const OrtApi& api = ort_api();
    const std::size_t threads = intra_op_thread_count(std::thread::hardware_concurrency());
    OrtSessionOptions* raw_options = nullptr;
    PAGORA_CHECK(ort_check(api.CreateSessionOptions(&raw_options)));
    OrtSessionOptionsOwner options(raw_options);
    PAGORA_CHECK(ort_check(
        api.SessionOptionsSetEpSelectionPolicy(options.get(), OrtExecutionProviderDevicePolicy_PREFER_CPU)));
    PAGORA_CHECK(ort_check(api.SetIntraOpNumThreads(options.get(), static_cast<int>(threads))));
    if (wait == ThreadWait::sleep) {
        PAGORA_CHECK(ort_check(api.AddSessionConfigEntry(options.get(), "session.intra_op.allow_spinning", "0")));
    }
    return options;
}

Result<std::pair<std::vector<std::string>, std::vector<std::string>>> session_names(OrtSession* session) {
    PAGORA_TRY(auto inputs, read_names(session, true));
    PAGORA_TRY(auto outputs, read_names(session, false));
    return std::pair(std::move(inputs), std::move(outputs));
}

}  // namespace

Result<Session> session_from_bytes(std::span<const std::uint8_t> model,
                                   const std::shared_ptr<SharedWeights>& weights, ThreadWait wait) {
    // Runs first because ort_env() gives nullptr until the environment exists.
    PAGORA_CHECK(init_ort_env());
    // With shared weights the model must be parsed and rewritten, so it goes through
    // session_from_model. Without them the runtime reads the bytes directly and the Session holds
    // no weights.
    if (weights) {
        PAGORA_TRY(OnnxModel parsed, read_onnx_model(model));
        return session_from_model(std::move(parsed), weights, wait);
    }
    PAGORA_TRY(OrtSessionOptionsOwner options, session_options(wait));
    OrtSession* raw_session = nullptr;
    PAGORA_CHECK(ort_check(
        ort_api().CreateSessionFromArray(ort_env(), model.data(), model.size(), options.get(), &raw_session)));
    OrtSessionOwner session(raw_session);
    PAGORA_TRY(auto names, session_names(session.get()));
    return Session(std::move(session), std::move(names.first), std::move(names.second), nullptr);
}

Result<Session> session_from_model(OnnxModel model, const std::shared_ptr<SharedWeights>& weights,
                                   ThreadWait wait) {
    PAGORA_CHECK(init_ort_env());
    const OrtApi& api = ort_api();
    PAGORA_TRY(OrtSessionOptionsOwner options, session_options(wait));
    // Each weight the model leaves out is handed over twice: as the data of
    // its reference, which the graph's optimisers read while the session is
    // built (the runtime copies it for them and frees the copy afterwards),
    // and as the initializer the session runs on, held once for every
    // session over the weights with its pre-packed form.
    // The weights the model keeps the bytes of are handed over as the
    // initializers the session runs on alone.
    for (std::size_t index : weights->held_in(model.graph)) {
        PAGORA_CHECK(ort_check(api.AddInitializer(options.get(), weights->names()[index].c_str(),
                                                  weights->value(index))));
    }
    std::vector<const char*> left_out_names;
    std::vector<const OrtValue*> left_out_values;
    for (std::size_t index : weights->leave_out_of(model.graph)) {
        left_out_names.push_back(weights->names()[index].c_str());
        left_out_values.push_back(weights->value(index));
    }
    // The external-initializer call is skipped when the model leaves no weight out.
    if (!left_out_names.empty()) {
        PAGORA_CHECK(ort_check(api.AddExternalInitializers(options.get(), left_out_names.data(),
                                                           left_out_values.data(), left_out_names.size())));
    }
    // The edited graph is written back to bytes that live only for this call; the runtime reads
    // them while it builds the session.
    const std::vector<std::uint8_t> bytes = write_onnx_model(model);
    OrtSession* raw_session = nullptr;
    // The pre-packed weights container comes from the shared weights, so pre-packed forms are
    // shared between sessions over the same weights.
    PAGORA_CHECK(ort_check(api.CreateSessionFromArrayWithPrepackedWeightsContainer(
        ort_env(), bytes.data(), bytes.size(), options.get(), weights->prepacked(), &raw_session)));
    OrtSessionOwner session(raw_session);
    PAGORA_TRY(auto names, session_names(session.get()));
    // The Session keeps the shared weights, so the values added as initializers above stay alive
    // as long as the session.
    return Session(std::move(session), std::move(names.first), std::move(names.second), weights);
}

}  // namespace pagora
