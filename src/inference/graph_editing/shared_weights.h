#pragma once
// The weights of one model file, held once for every session built from it or
// from a model made out of it (such as a merged decoder and its cached
// branch).
//
// Each large initializer is copied out of the file into a buffer of its own
// and handed to each session in place of the file's copy; the runtime's
// pre-packed forms of them go into one container that the sessions share, so
// a second session adds no second copy of either.
//
// A pre-packed weight (the second input of a MatMul and of its quantized and
// fused forms) is never read again once it is packed, but the runtime cannot
// free it: it shares packed forms between sessions only for initializers
// handed in this way, which must be buffers the caller owns for the sessions'
// whole life (it refuses tensors that own their memory). A session that reads
// a weight from its own model bytes does free it after packing, but packs it
// for itself alone: two sessions built that way hold two packed forms.
//
// Weights taken from a mapping of the model file cost nothing for that: they
// are read in place, and once the sessions are built release_file_pages()
// gives their pages back, so only the pages the runs still read (an
// embedding's rows, say) come back from the file, as they are touched.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <onnxruntime_c_api.h>

#include "common/result.h"
#include "inference/graph_editing/onnx_graph.h"
#include "inference/ort_session.h"
#include "platform/file_mapping.h"

namespace pagora {

using OrtPrepackedOwner = OrtOwner<OrtPrepackedWeightsContainer, &OrtApi::ReleasePrepackedWeightsContainer>;

// One initializer as the model file stores it: element type (the file's and
// the runtime's codes agree), dimensions and raw little-endian bytes.
struct StoredTensor {
    std::string name;
    ONNXTensorElementDataType element_type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<std::int64_t> dims;
    std::span<const std::uint8_t> raw;
};

// The initializers of the model's main graph that hold their values as raw
// bytes of a fixed-size element type, in file order; others (values in typed
// lists, in external files, strings) are left out. Texts: those of
// read_onnx_model, or "initializer <name> holds <n> bytes for its shape".
Result<std::vector<StoredTensor>> stored_initializers(std::span<const std::uint8_t> model);

class SharedWeights {
public:
    // Copies out every initializer among `names` of at least `least_bytes`
    // bytes that stored_initializers finds. Texts: stored_initializers's, or
    // the runtime's. Any thread.
    static Result<std::shared_ptr<SharedWeights>> from_model(std::span<const std::uint8_t> model,
                                                            std::size_t least_bytes,
                                                            std::span<const std::string> names);

    // As from_model over the mapped model file, with every initializer of at
    // least `least_bytes` bytes, or only `names` when given. Each one whose
    // bytes lie at an address its element type allows is read in place (the
    // weights keep the mapping); the others are copied. Any thread.
    static Result<std::shared_ptr<SharedWeights>> from_file(std::shared_ptr<const FileMapping> file,
                                                           std::size_t least_bytes,
                                                           std::span<const std::string> names = {});

    std::size_t count() const { return m_names.size(); }
    const std::vector<std::string>& names() const { return m_names; }
    const OrtValue* value(std::size_t index) const { return m_values[index].get(); }
    OrtPrepackedWeightsContainer* prepacked() const { return m_prepacked.get(); }
    // How many of the weights are read in place from the mapped file.
    std::size_t in_place_count() const { return m_in_place; }

    // The indices of the weights that the graph holds as initializers stored
    // as raw bytes (those a session over it takes from these weights).
    std::vector<std::size_t> held_in(const OnnxGraph& graph) const;

    // Leaves the bytes of every initializer of the graph that these weights
    // hold (by name, stored as raw bytes, of at least a kilobyte: smaller ones
    // may be shapes the runtime reads from the model) out of it: each becomes
    // a reference to data kept elsewhere, which the runtime takes from the
    // weights handed over for it. Answers those weights' indices. A model
    // written from the graph is then about as small as its graph: nothing
    // writes the weights' bytes into it, and the runtime does not parse them
    // out of it again. Any thread.
    std::vector<std::size_t> leave_out_of(OnnxGraph& graph) const;

    // Gives back the pages of the mapped file that are in memory (nothing
    // without a file). Call it once the sessions are built: what they pack is
    // never read again, and what their runs read comes back from the file.
    void release_file_pages() const {
        if (m_file) m_file->release_pages();
    }

private:
    struct FreeBuffer {
        void operator()(std::uint8_t* buffer) const;
    };

    SharedWeights() = default;
    std::unordered_map<std::string_view, std::size_t> indices() const;
    // Takes the initializers that `wanted` names and that are large enough,
    // in place from `file` when it is given, copied otherwise.
    static Result<std::shared_ptr<SharedWeights>> build(std::span<const std::uint8_t> model, std::size_t least_bytes,
                                                        std::span<const std::string> names,
                                                        std::shared_ptr<const FileMapping> file);

    // Declared in this order so that the values go before their buffers and
    // the file.
    std::shared_ptr<const FileMapping> m_file;
    std::size_t m_in_place = 0;
    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<std::uint8_t, FreeBuffer>> m_buffers;
    std::vector<OrtValueOwner> m_values;
    OrtPrepackedOwner m_prepacked;
};

// A session built from the mapped model file whose initializers of at least
// `least_bytes` bytes are read in place from the file (SharedWeights::
// from_file); the file's pages are given back once it is built. Texts: those
// of from_file and session_from_bytes. Any thread.
Result<Session> session_from_file(std::shared_ptr<const FileMapping> file, std::size_t least_bytes,
                                  ThreadWait wait = ThreadWait::spin);

}  // namespace pagora
