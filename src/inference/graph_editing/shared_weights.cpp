/*
 * Finds the initializers of a model's main graph that are stored as raw bytes of a fixed-size
 * type, and turns the large ones into runtime tensor values held by a SharedWeights object. It
 * also rewrites graphs so that those initializers refer to the held values instead of carrying
 * their bytes. stored_initializers parses the model and checks each tensor's bytes against its
 * shape. build makes runtime values from its result, pointing into a mapped file where the address
 * allows and into 64-byte aligned copies otherwise. held_in and leave_out_of match a graph's
 * initializers by name, through indices, and answer positions usable with value().
 * session_from_file builds the weights first, then the session, then gives back the file's pages.
 */
#include "inference/graph_editing/shared_weights.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "inference/graph_editing/onnx_graph.h"

namespace pagora {

namespace {

// TensorProto fields, and its data location EXTERNAL.
constexpr std::uint32_t kDims = 1, kDataType = 2, kRawData = 9, kExternalData = 13, kDataLocation = 14;
// The data_location value for data stored outside the tensor.
constexpr std::uint64_t kExternalLocation = 1;
// StringStringEntryProto fields.
constexpr std::uint32_t kEntryKey = 1, kEntryValue = 2;
// Copied buffers start at a multiple of 64 bytes and are sized up to one, which covers every
// element size below.
constexpr std::size_t kAlignment = 64;
// Initializers smaller than this keep their bytes in a model whose weights are
// left out: shape inference reads the values of shapes, axes and sizes (a few
// dozen bytes each) from the model itself, before any reference is resolved.
constexpr std::size_t kLeastLeftOutBytes = 1024;

// Bytes per element of the fixed-size element types; nullopt for the others.
std::optional<std::size_t> element_size(std::uint64_t type) {
    // Every type not listed answers nullopt, so stored_initializers skips such tensors and build
    // never sees them.
    switch (type) {
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
            return 1;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
            return 2;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32:
            return 4;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64:
            return 8;
        default:
            return std::nullopt;
    }
}

}  // namespace

Result<std::vector<StoredTensor>> stored_initializers(std::span<const std::uint8_t> model) {
    PAGORA_TRY(OnnxModel parsed, read_onnx_model(model));
    std::vector<StoredTensor> tensors;
    for (const OnnxNamed& initializer : parsed.graph.initializers) {
        std::optional<std::uint64_t> type;
        std::optional<std::span<const std::uint8_t>> raw;
        bool external = false;
        for (const WireField& field : initializer.others) {
            // When a field repeats, the last one read wins.
            if (field.tag == kDataType && field.type == WireType::varint) type = field.number;
            if (field.tag == kRawData && field.type == WireType::bytes) raw = field.payload;
            if (field.tag == kDataLocation && field.type == WireType::varint && field.number != 0) external = true;
        }
        // Tensors without a type, without raw_data, or marked as kept outside are skipped, not
        // failed.
        if (!type || !raw || external) continue;
        const auto size = element_size(*type);
        if (!size) continue;
        // The dims field may be packed or not.
        PAGORA_TRY(std::vector<std::uint64_t> dims, read_wire_integers(initializer.others, kDims));
        StoredTensor tensor{initializer.name, static_cast<ONNXTensorElementDataType>(*type), {}, *raw};
        std::size_t expected = *size;
        bool fits = true;
        for (std::uint64_t dim : dims) {
            const auto signed_dim = static_cast<std::int64_t>(dim);
            // A dimension that is negative as a signed value, or one that would push the product
            // past SIZE_MAX, makes the shape unfit. A zero dimension skips the overflow test and
            // makes the expected size zero.
            if (signed_dim < 0 || (dim != 0 && expected > SIZE_MAX / dim)) {
                fits = false;
                break;
            }
            expected *= static_cast<std::size_t>(dim);
            tensor.dims.push_back(signed_dim);
        }
        // For a FLOAT tensor of dims [2, 3], expected is 4 * 2 * 3 = 24, and raw_data must hold
        // exactly 24 bytes. With no dims (a scalar), expected is one element's size. Any mismatch
        // fails the whole call.
        if (!fits || expected != raw->size()) {
            return fail("initializer " + initializer.name + " holds " + std::to_string(raw->size()) +
                        " bytes for its shape");
        }
        tensors.push_back(std::move(tensor));
    }
    return tensors;
}

// Pairs with the aligned operator new in build; the alignment must match.
void SharedWeights::FreeBuffer::operator()(std::uint8_t* buffer) const {
    ::operator delete(buffer, std::align_val_t(kAlignment));
}

Result<std::shared_ptr<SharedWeights>> SharedWeights::from_model(std::span<const std::uint8_t> model,
                                                                std::size_t least_bytes,
                                                                std::span<const std::string> names) {
    // With no file, every_name is false, so only the listed names are taken. Every one of them is
    // copied, and an empty list takes none.
    return build(model, least_bytes, names, nullptr);
}

Result<std::shared_ptr<SharedWeights>> SharedWeights::from_file(std::shared_ptr<const FileMapping> file,
                                                               std::size_t least_bytes,
                                                               std::span<const std::string> names) {
    // The span is taken before the call, because the order in which a call's arguments are
    // evaluated is unspecified, and the pointer may already be moved-from when bytes() would run.
    const std::span<const std::uint8_t> model = file->bytes();
    return build(model, least_bytes, names, std::move(file));
}

Result<std::shared_ptr<SharedWeights>> SharedWeights::build(std::span<const std::uint8_t> model,
                                                            std::size_t least_bytes,
                                                            std::span<const std::string> names,
                                                            std::shared_ptr<const FileMapping> file) {
    // The views point into `names`, which outlives this call.
    const std::unordered_set<std::string_view> wanted(names.begin(), names.end());
    // Only a mapped file with no names given takes every initializer.
    const bool every_name = file && names.empty();
    PAGORA_CHECK(init_ort_env());
    PAGORA_TRY(std::vector<StoredTensor> tensors, stored_initializers(model));
    const OrtApi& api = ort_api();
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<SharedWeights> weights(new SharedWeights());
    weights->m_file = std::move(file);
    OrtPrepackedWeightsContainer* raw_container = nullptr;
    // One container per SharedWeights. The sessions built with these weights share it, so each
    // weight is packed once.
    PAGORA_CHECK(ort_check(api.CreatePrepackedWeightsContainer(&raw_container)));
    weights->m_prepacked = OrtPrepackedOwner(raw_container);

    OrtMemoryInfo* raw_info = nullptr;
    PAGORA_CHECK(ort_check(api.CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &raw_info)));
    OrtMemoryInfoOwner info(raw_info);
    for (const StoredTensor& tensor : tensors) {
        // Empty tensors are skipped, even when least_bytes is zero.
        if (tensor.raw.size() < least_bytes || tensor.raw.empty()) continue;
        if (!every_name && !wanted.contains(tensor.name)) continue;
        // The file's bytes are used where they lie when the kernels may read
        // them there: at an address that is a multiple of the element's size.
        // The protobuf places raw bytes anywhere, so the others are copied.
        const auto address = reinterpret_cast<std::uintptr_t>(tensor.raw.data());
        // element_size always has a value here, because stored_initializers keeps only fixed-size
        // types. Example: FLOAT bytes at an address ending in 0x1006 give 0x1006 % 4 = 2, so they
        // are copied.
        const bool in_place = weights->m_file && address % *element_size(tensor.element_type) == 0;
        void* data = const_cast<std::uint8_t*>(tensor.raw.data());
        if (!in_place) {
            // Rounds up to the alignment: 100 bytes become a 128-byte buffer.
            const std::size_t rounded = (tensor.raw.size() + kAlignment - 1) / kAlignment * kAlignment;
            std::unique_ptr<std::uint8_t, FreeBuffer> buffer(
                static_cast<std::uint8_t*>(::operator new(rounded, std::align_val_t(kAlignment), std::nothrow)));
            if (!buffer) return fail("out of memory for the weights of " + tensor.name);
            std::memcpy(buffer.get(), tensor.raw.data(), tensor.raw.size());
            data = buffer.get();
            // Moving the unique_ptr into m_buffers keeps its address, so `data` stays valid for
            // the value created next.
            weights->m_buffers.push_back(std::move(buffer));
        }
        // The runtime only reads initializers handed in this way; the value
        // is typed as writable because the call takes no const buffer.
        OrtValue* raw_value = nullptr;
        PAGORA_CHECK(ort_check(api.CreateTensorWithDataAsOrtValue(info.get(), data, tensor.raw.size(),
                                                                  tensor.dims.data(), tensor.dims.size(),
                                                                  tensor.element_type, &raw_value)));
        // m_values and m_names grow together, so an index names the same weight in both.
        weights->m_values.emplace_back(raw_value);
        weights->m_names.push_back(tensor.name);
        if (in_place) ++weights->m_in_place;
    }
    return weights;
}

namespace {

// The size of the initializer's raw bytes, when it holds them so.
std::optional<std::size_t> raw_size(const OnnxNamed& initializer) {
    // The first raw_data field is taken.
    for (const WireField& field : initializer.others) {
        if (field.tag == kRawData && field.type == WireType::bytes) return field.payload.size();
    }
    return std::nullopt;
}

}  // namespace

std::unordered_map<std::string_view, std::size_t> SharedWeights::indices() const {
    std::unordered_map<std::string_view, std::size_t> indices;
    // The keys view m_names, so the map is valid only while this object is. With a repeated name,
    // emplace keeps the first index.
    for (std::size_t i = 0; i < m_names.size(); ++i) indices.emplace(m_names[i], i);
    return indices;
}

std::vector<std::size_t> SharedWeights::held_in(const OnnxGraph& graph) const {
    const auto held = indices();
    std::vector<std::size_t> found_in_graph;
    for (const OnnxNamed& initializer : graph.initializers) {
        const auto found = held.find(initializer.name);
        // Only initializers that still hold raw bytes are counted, in the graph's order.
        if (found != held.end() && raw_size(initializer)) found_in_graph.push_back(found->second);
    }
    return found_in_graph;
}

std::vector<std::size_t> SharedWeights::leave_out_of(OnnxGraph& graph) const {
    const auto held = indices();
    std::vector<std::size_t> left_out;
    for (OnnxNamed& initializer : graph.initializers) {
        const auto found = held.find(initializer.name);
        if (found == held.end()) continue;
        const auto size = raw_size(initializer);
        // Initializers below a kilobyte keep their bytes, as kLeastLeftOutBytes explains.
        if (!size || *size < kLeastLeftOutBytes) continue;
        // Existing raw data and location fields are removed, so that the fields added below are
        // the only ones of those tags.
        std::erase_if(initializer.others, [&](const WireField& field) {
            return field.tag == kRawData || field.tag == kExternalData || field.tag == kDataLocation;
        });
        // The runtime wants a location, offset and length for external data;
        // it never reads them for an initializer handed over as a value.
        WireWriter writer;
        // Each entry is a nested key and value message, written in place through open and close.
        const auto entry = [&](std::string_view key, std::string_view value) {
            const std::size_t opened = writer.open(kExternalData);
            writer.text(kEntryKey, key);
            writer.text(kEntryValue, value);
            writer.close(opened);
        };
        entry("location", "shared-weights");
        entry("offset", "0");
        // The raw byte count, such as "4096" for 1024 floats.
        entry("length", std::to_string(*size));
        writer.varint(kDataLocation, kExternalLocation);
        // These encoded fields are written after the remaining ones when the model is written.
        initializer.added = writer.take();
        left_out.push_back(found->second);
    }
    return left_out;
}

Result<Session> session_from_file(std::shared_ptr<const FileMapping> file, std::size_t least_bytes,
                                  ThreadWait wait) {
    // The span is taken before `file` is moved into from_file. It stays valid because the weights
    // keep the mapping.
    const std::span<const std::uint8_t> model = file->bytes();
    // No names are given, so every initializer of at least least_bytes is taken.
    PAGORA_TRY(auto weights, SharedWeights::from_file(std::move(file), least_bytes));
    PAGORA_TRY(Session session, session_from_bytes(model, weights, wait));
    // Pages are given back only after the session is built, because packing has already read what
    // it needs.
    weights->release_file_pages();
    return session;
}

}  // namespace pagora
