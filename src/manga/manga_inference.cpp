/*
 * Runs the detector and the recogniser's sessions over a grey page. detect_blocks sizes and
 * normalises the page, runs the detector and turns its probability map into blocks.
 * recognize_frames splits the frames into batches. For each batch it encodes the crops once and
 * gathers the per-frame decoder inputs, then runs greedy decoding through a step closure. That
 * closure feeds the decoder and, where the frame axes are known, drops finished frames from its
 * inputs. Both entry points hold state.mutex throughout and fail with "models not loaded" when no
 * models are present.
 */
#include "manga/manga_inference.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <span>

#include "manga/batch_rows.h"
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
    // The failure names the model, for example "the encoder gave no output".
    if (value == nullptr) return fail(std::string("the ") + model + " gave no output");
    return value;
}

// A value the decoder reads for every frame, with the axis that holds its
// frames once known.
struct FrameInput {
    std::string name;
    const OrtValue* value;
    // Left empty until find_frame_axes finds it.
    std::optional<std::size_t> axis;
};

// Finds the frame axis of every per-frame value, so that ended frames can
// leave the batch: the encoder states hold their frames first, and what the
// memory part makes of them is compared with what it makes of the first
// frame's alone. False when some value has no clear frame axis (the frames
// then all stay until the end).
bool find_frame_axes(const RecognitionDecoder& decoder, const Tensor& hidden_states, std::size_t frames,
                     std::vector<FrameInput>& per_frame) {
    // With fewer than two frames, or encoder states that do not hold the frames on their first
    // axis, no frame can leave.
    if (frames < 2 || hidden_states.shape().empty() ||
        hidden_states.shape()[0] != static_cast<std::int64_t>(frames)) {
        return false;
    }
    per_frame[0].axis = 0;
    // Without a memory part, only the encoder states are per-frame, and their axis is already set.
    if (!decoder.memory) return true;
    const std::size_t first[] = {0};
    auto single_states = take_frames(hidden_states.value(), 0, first);
    if (!single_states.ok()) return false;
    // The memory part is run on frame 0 alone. Its output i − 1 is paired with per_frame[i], the
    // order in which recognize_batch pushed them.
    const SessionInput inputs[] = {{"encoder_hidden_states", single_states->value()}};
    auto single = decoder.memory->run(inputs);
    if (!single.ok()) return false;
    for (std::size_t i = 1; i < per_frame.size(); ++i) {
        auto batch_layout = tensor_layout(per_frame[i].value);
        auto single_layout = tensor_layout(single->at(i - 1));
        if (!batch_layout.ok() || !single_layout.ok()) return false;
        per_frame[i].axis = frame_axis(batch_layout->shape, single_layout->shape, frames);
        // A single value without a frame axis keeps every frame in the batch.
        if (!per_frame[i].axis) return false;
    }
    return true;
}

Result<std::vector<RecognizedText>> recognize_batch(const MangaModels& models, const GrayImage& image,
                                                    std::span<const RecognitionFrame> frames) {
    const auto n = static_cast<std::int64_t>(frames.size());
    const auto side = static_cast<std::int64_t>(kRecognizerSide);
    // One square crop per frame, three planes each, shaped frames × 3 × side × side.
    PAGORA_TRY(Tensor pixels, Tensor::float32(recognizer_input(image, frames), {n, 3, side, side}));
    const SessionInput encoder_inputs[] = {{"pixel_values", pixels.value()}};
    PAGORA_TRY(SessionOutputs encoded, models.encoder.run(encoder_inputs));
    PAGORA_TRY(const OrtValue* hidden_value, first_output(encoded, "encoder"));
    PAGORA_TRY(FloatTensor hidden, copy_float_tensor(hidden_value));
    PAGORA_TRY(Tensor hidden_states, Tensor::float32(std::move(hidden.values), hidden.shape));

    // What the decoder reads for every frame besides input_ids: the encoder
    // states, or what a split decoder's memory part makes of them, once here.
    const RecognitionDecoder& decoder = models.decoder;
    // A whole decoder is preferred; otherwise the step part of a split decoder is used.
    const Session& step_decoder = decoder.whole ? *decoder.whole : *decoder.steps;
    std::optional<SessionOutputs> memory;
    std::vector<FrameInput> per_frame = {{"encoder_hidden_states", hidden_states.value(), std::nullopt}};
    if (decoder.memory) {
        const SessionInput memory_inputs[] = {{"encoder_hidden_states", hidden_states.value()}};
        // The memory part runs once per batch, not once per decoding step.
        PAGORA_TRY(memory, decoder.memory->run(memory_inputs));
        for (std::size_t i = 0; i < decoder.carried.size(); ++i) {
            // carried[i] names memory output i, which is pushed to per_frame[i + 1].
            per_frame.push_back({decoder.carried[i], memory->at(i), std::nullopt});
        }
    }
    // This must run before the erase below, because it pairs per_frame entries with memory outputs
    // by position.
    const bool frames_can_leave = find_frame_axes(decoder, hidden_states, frames.size(), per_frame);
    const auto& taken = step_decoder.input_names();
    // Entries the step decoder has no input for are dropped, and the remaining order is kept. The
    // axes found above stay with their entries.
    std::erase_if(per_frame, [&](const FrameInput& input) {
        return std::find(taken.begin(), taken.end(), input.name) == taken.end();
    });

    // The values cut down to the frames still being read: cut again from the
    // last cut whenever a frame ends, so each cut copies only what is left.
    std::vector<std::size_t> cut_rows(frames.size());
    // The first cut starts from all frames, 0 to n − 1, with `cut` still empty.
    std::iota(cut_rows.begin(), cut_rows.end(), 0);
    std::vector<Tensor> cut;
    const DecoderStep step = [&](std::span<const std::int64_t> ids, std::span<const std::size_t> rows,
                                 std::size_t length) -> Result<Logits> {
        PAGORA_TRY(Tensor input_ids, Tensor::int64(std::vector<std::int64_t>(ids.begin(), ids.end()),
                                                   {static_cast<std::int64_t>(rows.size()),
                                                    static_cast<std::int64_t>(length)}));
        // The rows differ only with FinishedRows::leave, which is chosen only when every axis was
        // found. This is why `*axis` below is always set.
        if (!std::equal(rows.begin(), rows.end(), cut_rows.begin(), cut_rows.end())) {
            std::vector<std::size_t> kept;
            for (std::size_t row : rows) {
                // Cut tensors are indexed by position within the last cut, not by batch index.
                // Example: cut_rows {0,1,2,3} and rows {0,2,3} give kept {0,2,3}; later, rows
                // {0,3} give kept {0,2}.
                kept.push_back(static_cast<std::size_t>(
                    std::lower_bound(cut_rows.begin(), cut_rows.end(), row) - cut_rows.begin()));
            }
            std::vector<Tensor> recut;
            for (std::size_t i = 0; i < per_frame.size(); ++i) {
                // The first cut is taken from the full values; each later cut comes from the
                // previous one.
                const OrtValue* source = cut.empty() ? per_frame[i].value : cut[i].value();
                PAGORA_TRY(Tensor part, take_frames(source, *per_frame[i].axis, kept));
                recut.push_back(std::move(part));
            }
            cut = std::move(recut);
            cut_rows.assign(rows.begin(), rows.end());
        }
        std::vector<SessionInput> inputs = {{"input_ids", input_ids.value()}};
        for (std::size_t i = 0; i < per_frame.size(); ++i) {
            inputs.push_back({per_frame[i].name, cut.empty() ? per_frame[i].value : cut[i].value()});
        }
        PAGORA_TRY(SessionOutputs run, step_decoder.run(inputs));
        // Held by a shared pointer that becomes the Logits owner, so the `values` span stays valid
        // after the closure returns.
        auto outputs = std::make_shared<SessionOutputs>(std::move(run));
        PAGORA_TRY(const OrtValue* logits, outputs->named("logits"));
        PAGORA_TRY(TensorLayout layout, tensor_layout(logits));
        PAGORA_TRY(std::span<const float> values, float_values(logits));
        return Logits{std::move(layout.shape), values, outputs};
    };
    PAGORA_TRY(std::vector<DecodedRow> rows,
               greedy_decode(frames.size(), step, frames_can_leave ? FinishedRows::leave : FinishedRows::stay));

    std::vector<RecognizedText> texts;
    texts.reserve(rows.size());
    for (const DecodedRow& row : rows) {
        // Each row's ids become text through the vocabulary and are then cleaned; the confidence
        // comes from the probabilities of the chosen ids.
        texts.push_back(RecognizedText{clean_text(tokens_to_text(row.ids, models.vocab)),
                                       mean_confidence(row.probabilities)});
    }
    return texts;
}

}  // namespace

Result<std::vector<DetectedBlock>> detect_blocks(MangaState& state, const GrayImage& image) {
    // The lock covers the whole detector run, so the models are never used by two requests at
    // once.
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
    // Frames go in batches of kRecognitionBatch, and the last batch takes what is left. Texts are
    // appended in frame order.
    for (std::size_t start = 0; start < frames.size(); start += kRecognitionBatch) {
        const std::size_t count = std::min(kRecognitionBatch, frames.size() - start);
        PAGORA_TRY(std::vector<RecognizedText> batch, recognize_batch(*state.models, image, all.subspan(start, count)));
        texts.insert(texts.end(), batch.begin(), batch.end());
    }
    return texts;
}

}  // namespace pagora
