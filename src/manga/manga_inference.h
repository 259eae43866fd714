#pragma once
// The two manga model runs. Each holds the MangaState mutex from start to end.

#include <vector>

#include "common/result.h"
#include "manga/manga_state.h"
#include "manga/manga_types.h"

namespace pagora {

// The page's text blocks in reading order. Detector input "x" is
// [1, 3, Hn, Wn] floats; its first output holds the probability map.
// Texts: "models not loaded", the runtime's text, or the text of an output
// shorter than the map.
Result<std::vector<DetectedBlock>> detect_blocks(MangaState& state, const GrayImage& image);

// The text inside each frame, in frame order, read in batches of up to eight:
// encoder input "pixel_values" [n, 3, 224, 224]; decoder inputs "input_ids"
// [n, L] and "encoder_hidden_states" (the encoder's first output), output
// "logits". Texts: "models not loaded", the runtime's text, "bad logits", or
// the text of logits shorter than their shape; the first failing batch fails
// the whole run.
Result<std::vector<RecognizedText>> recognize_frames(MangaState& state, const GrayImage& image,
                                                     const std::vector<RecognitionFrame>& frames);

}  // namespace pagora
