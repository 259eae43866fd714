#pragma once
// The loaded manga models, kept for the whole run once loaded.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "inference/ort_session.h"
#include "manga/recognition_decoder.h"

namespace pagora {

struct MangaModels {
    Session detector;
    Session encoder;
    RecognitionDecoder decoder;
    // A token's id is its line index in the vocabulary file.
    std::vector<std::string> vocab;
};

// Managed state: empty until the first successful load, then filled and never
// emptied. Detection and recognition hold `mutex` for their whole run, so at
// most one manga inference runs at a time.
struct MangaState {
    std::mutex mutex;
    std::optional<MangaModels> models;
};

}  // namespace pagora
