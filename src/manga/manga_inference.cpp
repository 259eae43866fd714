#include "manga/manga_inference.h"

#include <algorithm>
#include <memory>
#include <span>

#include "manga/detector_input.h"
#include "manga/greedy_decoding.h"
#include "manga/recognition_input.h"
#include "manga/text_blocks.h"
#include "manga/text_cleanup.h"

namespace pagora {

namespace {

constexpr const char* kModelsNotLoaded = "models not loaded";

Result<const OrtValue*> first_output(const SessionOutputs& outputs, const char* model) {
    const OrtValue* value = outputs.at(0);
    if (value == nullptr) return fail(std::string("the ") + model + " gave no output");
    return value;
}

Result<std::vector<RecognizedText>> recognize_batch(const MangaModels& models, const GrayImage& image,
                                                    std::span<const RecognitionFrame> frames) {
    const auto n = static_cast<std::int64_t>(frames.size());
    const auto side = static_cast<std::int64_t>(kRecognizerSide);
    PAGORA_TRY(Tensor pixels, Tensor::float32(recognizer_input(image, frames), {n, 3, side, side}));
    const SessionInput encoder_inputs[] = {{"pixel_values", pixels.value()}};
    PAGORA_TRY(SessionOutputs encoded, models.encoder.run(encoder_inputs));
    PAGORA_TRY(const OrtValue* hidden_value, first_output(encoded, "encoder"));
    PAGORA_TRY(FloatTensor hidden, copy_float_tensor(hidden_value));
    PAGORA_TRY(Tensor hidden_states, Tensor::float32(std::move(hidden.values), hidden.shape));

    const DecoderStep step = [&](std::span<const std::int64_t> ids, std::size_t rows,
                                 std::size_t length) -> Result<Logits> {
        PAGORA_TRY(Tensor input_ids, Tensor::int64(std::vector<std::int64_t>(ids.begin(), ids.end()),
                                                   {static_cast<std::int64_t>(rows),
                                                    static_cast<std::int64_t>(length)}));
        const SessionInput inputs[] = {{"input_ids", input_ids.value()},
                                       {"encoder_hidden_states", hidden_states.value()}};
        PAGORA_TRY(SessionOutputs run, models.decoder.run(inputs));
        auto outputs = std::make_shared<SessionOutputs>(std::move(run));
        PAGORA_TRY(const OrtValue* logits, outputs->named("logits"));
        PAGORA_TRY(TensorLayout layout, tensor_layout(logits));
        PAGORA_TRY(std::span<const float> values, float_values(logits));
        return Logits{std::move(layout.shape), values, outputs};
    };
    PAGORA_TRY(std::vector<DecodedRow> rows, greedy_decode(frames.size(), step));

    std::vector<RecognizedText> texts;
    texts.reserve(rows.size());
    for (const DecodedRow& row : rows) {
        texts.push_back(RecognizedText{clean_text(tokens_to_text(row.ids, models.vocab)),
                                       mean_confidence(row.probabilities)});
    }
    return texts;
}

}  // namespace

Result<std::vector<DetectedBlock>> detect_blocks(MangaState& state, const GrayImage& image) {
    std::lock_guard lock(state.mutex);
    if (!state.models) return fail(kModelsNotLoaded);
    const MapSize map = detector_map_size(image.width, image.height);
    PAGORA_TRY(Tensor input, Tensor::float32(detector_input(image, map),
                                             {1, 3, static_cast<std::int64_t>(map.height),
                                              static_cast<std::int64_t>(map.width)}));
    const SessionInput inputs[] = {{"x", input.value()}};
    PAGORA_TRY(SessionOutputs outputs, state.models->detector.run(inputs));
    PAGORA_TRY(const OrtValue* output, first_output(outputs, "detector"));
    PAGORA_TRY(std::span<const float> values, float_values(output));
    PAGORA_TRY(std::vector<float> probabilities, probability_map(values, map));
    return blocks_from_map(probabilities, map, image);
}

Result<std::vector<RecognizedText>> recognize_frames(MangaState& state, const GrayImage& image,
                                                     const std::vector<RecognitionFrame>& frames) {
    std::lock_guard lock(state.mutex);
    if (!state.models) return fail(kModelsNotLoaded);
    std::vector<RecognizedText> texts;
    texts.reserve(frames.size());
    const std::span<const RecognitionFrame> all(frames);
    for (std::size_t start = 0; start < frames.size(); start += kRecognitionBatch) {
        const std::size_t count = std::min(kRecognitionBatch, frames.size() - start);
        PAGORA_TRY(std::vector<RecognizedText> batch, recognize_batch(*state.models, image, all.subspan(start, count)));
        texts.insert(texts.end(), batch.begin(), batch.end());
    }
    return texts;
}

}  // namespace pagora
