#pragma once
// ONNX Runtime sessions built from model bytes, the tensors fed to them and
// the outputs they give back.
//
// Every session gets the same options: execution providers chosen with the
// prefer-CPU policy and its own intra-op pool of intra_op_thread_count()
// threads, which spin between the parts of a run unless the session is built
// with ThreadWait::sleep. Input tensors lie over buffers the program owns; a
// run passes its inputs by name and returns every output the model declares,
// in declared order. Every failed runtime call becomes an error whose text is the
// runtime's own message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <onnxruntime_c_api.h>

#include "common/result.h"
#include "inference/ort_env.h"

namespace pagora {

// A move-only owner of one runtime handle, released through the function table.
template <typename T, auto Release>
class OrtOwner {
public:
    OrtOwner() = default;
    explicit OrtOwner(T* handle) : m_handle(handle) {}
    ~OrtOwner() { reset(); }
    OrtOwner(OrtOwner&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    OrtOwner& operator=(OrtOwner&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    OrtOwner(const OrtOwner&) = delete;
    OrtOwner& operator=(const OrtOwner&) = delete;

    T* get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset() {
        if (m_handle != nullptr) (ort_api().*Release)(std::exchange(m_handle, nullptr));
    }

private:
    T* m_handle = nullptr;
};

using OrtStatusOwner = OrtOwner<OrtStatus, &OrtApi::ReleaseStatus>;
using OrtValueOwner = OrtOwner<OrtValue, &OrtApi::ReleaseValue>;
using OrtSessionOwner = OrtOwner<OrtSession, &OrtApi::ReleaseSession>;
using OrtSessionOptionsOwner = OrtOwner<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>;
using OrtMemoryInfoOwner = OrtOwner<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>;
using OrtTensorInfoOwner = OrtOwner<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>;
using OrtTypeInfoOwner = OrtOwner<OrtTypeInfo, &OrtApi::ReleaseTypeInfo>;

// Success for a null status; otherwise the runtime's message (the status is
// released).
Status ort_check(OrtStatus* status);

// The intra-op thread rule: 4 when the reported processor count is 0,
// otherwise min(count, 8).
std::size_t intra_op_thread_count(unsigned logical_processors);

// An input tensor over a buffer it owns. The buffer stays at its address for
// the tensor's whole life (moving the tensor moves the buffer's ownership, not
// its bytes), and the runtime value is released before the buffer.
class Tensor {
public:
    // Shape: a list of dimensions whose product is the number of values;
    // otherwise "tensor shape does not match its <n> values".
    static Result<Tensor> int64(std::vector<std::int64_t> values, std::vector<std::int64_t> shape);
    static Result<Tensor> float32(std::vector<float> values, std::vector<std::int64_t> shape);
    static Result<Tensor> boolean(const std::vector<bool>& values, std::vector<std::int64_t> shape);

    const OrtValue* value() const { return m_value.get(); }
    const std::vector<std::int64_t>& shape() const { return m_shape; }

private:
    using Buffer = std::variant<std::vector<std::int64_t>, std::vector<float>, std::vector<std::uint8_t>>;
    Tensor(Buffer buffer, std::vector<std::int64_t> shape, OrtValueOwner value)
        : m_buffer(std::move(buffer)), m_shape(std::move(shape)), m_value(std::move(value)) {}
    static Result<Tensor> over(Buffer buffer, std::vector<std::int64_t> shape);

    Buffer m_buffer;
    std::vector<std::int64_t> m_shape;
    OrtValueOwner m_value;
};

// The element type and shape of a tensor value, read without copying.
struct TensorLayout {
    ONNXTensorElementDataType element_type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<std::int64_t> shape;
    std::size_t element_count = 0;
};
Result<TensorLayout> tensor_layout(const OrtValue* value);

// A 32-bit float tensor copied into program memory; values are row-major.
struct FloatTensor {
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// The values of a 32-bit float tensor value, in place. Fails when the value is
// not a tensor, has another element type ("expected a float tensor, found
// element type <n>") or its element count disagrees with its shape.
Result<std::span<const float>> float_values(const OrtValue* value);
// As float_values, copied out together with the shape.
Result<FloatTensor> copy_float_tensor(const OrtValue* value);

// One named input of a run; the value must outlive the run call.
struct SessionInput {
    std::string_view name;
    const OrtValue* value;
};

// How a session's intra-op threads wait for the next part of a run. Spinning
// answers fastest on an idle machine and suits many short runs in a row
// (decoding steps); sleeping gives the cores back at once, which keeps a
// single long run from fighting its own idle threads when the machine is
// busy (a read-aloud chunk while the page draws).
enum class ThreadWait { spin, sleep };

// The outputs of one run, in the order the model declares them.
class SessionOutputs {
public:
    SessionOutputs(std::shared_ptr<const std::vector<std::string>> names, std::vector<OrtValueOwner> values)
        : m_names(std::move(names)), m_values(std::move(values)) {}

    std::size_t size() const { return m_values.size(); }
    // Output by declared position; nullptr past the end.
    const OrtValue* at(std::size_t index) const;
    // Output by name; nullptr when the model has no output of that name.
    const OrtValue* find(std::string_view name) const;
    // Output by name, or "missing output <name>".
    Result<const OrtValue*> named(std::string_view name) const;

private:
    std::shared_ptr<const std::vector<std::string>> m_names;
    std::vector<OrtValueOwner> m_values;
};

class SharedWeights;
struct OnnxModel;

// What a session knows of a tensor output before any run: its element type
// and dimensions, -1 where a dimension is not fixed (with the dimension's
// name when it has one).
struct TensorType {
    ONNXTensorElementDataType element_type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<std::int64_t> dims;
    std::vector<std::string> dim_names;
};

// One inference session with the names of its inputs and outputs as the
// model declares them. Runs of one session must not overlap (callers hold
// their state's lock for a whole run).
class Session {
public:
    const std::vector<std::string>& input_names() const { return *m_input_names; }
    const std::vector<std::string>& output_names() const { return *m_output_names; }

    // The dimensions the model declares for an output, -1 for each one it
    // leaves open (a named or unknown size); empty for an output that is not
    // a tensor or declares no shape. "missing output <name>" when there is
    // no output of that name.
    Result<std::vector<std::int64_t>> declared_output_shape(std::string_view name) const;

    // Runs the model on the named inputs and returns all outputs; the
    // runtime's message on failure (a wrong name, type or shape).
    Result<SessionOutputs> run(std::span<const SessionInput> inputs) const;

    // The types of the outputs, in declared order, as the runtime worked them
    // out. Fails with the runtime's text, or "output <name> is not a tensor".
    Result<std::vector<TensorType>> output_types() const;

private:
    friend Result<Session> session_from_bytes(std::span<const std::uint8_t> model,
                                              const std::shared_ptr<SharedWeights>& weights, ThreadWait wait);
    friend Result<Session> session_from_model(OnnxModel model, const std::shared_ptr<SharedWeights>& weights,
                                              ThreadWait wait);
    Session(OrtSessionOwner session, std::vector<std::string> inputs, std::vector<std::string> outputs,
            std::shared_ptr<const SharedWeights> weights)
        : m_weights(std::move(weights)),
          m_session(std::move(session)),
          m_input_names(std::make_shared<const std::vector<std::string>>(std::move(inputs))),
          m_output_names(std::make_shared<const std::vector<std::string>>(std::move(outputs))) {}

    // Declared first, so the session is released before the weights it runs on.
    std::shared_ptr<const SharedWeights> m_weights;
    OrtSessionOwner m_session;
    std::shared_ptr<const std::vector<std::string>> m_input_names;
    std::shared_ptr<const std::vector<std::string>> m_output_names;
};

// Builds a session from the complete bytes of an ONNX model file, in the
// process's environment (created here if need be), with the fixed options and
// intra-op threads that wait as `wait` says. The bytes may be dropped once this
// returns. Any thread; takes no lock. Fails with the runtime's message; nothing
// stays allocated then.
//
// Given `weights`, the model's initializers that it holds are taken from there
// rather than from the bytes, and their pre-packed forms shared with the other
// sessions built over the same weights; the session keeps the weights alive.
// Fails then also with the texts of stored_initializers.
Result<Session> session_from_bytes(std::span<const std::uint8_t> model,
                                   const std::shared_ptr<SharedWeights>& weights = nullptr,
                                   ThreadWait wait = ThreadWait::spin);

// As session_from_bytes with `weights`, over a model read for editing (such
// as a branch taken out of a larger model): the initializers it holds are
// handed over as the weights alone, never written out with the model, so the
// runtime reads a model of the graph's size rather than the weights'. The
// bytes the model was read from may be dropped once this returns. Texts:
// session_from_bytes's.
Result<Session> session_from_model(OnnxModel model, const std::shared_ptr<SharedWeights>& weights,
                                   ThreadWait wait = ThreadWait::spin);

}  // namespace pagora
