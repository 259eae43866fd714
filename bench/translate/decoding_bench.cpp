// Translation with a model of the Opus-MT shape: load time and memory, then
// sentences per second for 1, 8 and 64 sentences and the time of each decoder
// step of one group of eight.
//
// Usage: build/translate_decoding_bench [model folder = bench/results/opus-shape]
// Make the folder first with bench/translate/make_opus_shape_model.py.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <numeric>

#include "support/temp_dir.h"
#include "translate/greedy_decoding.h"
#include "translate/translation_models.h"
#include "translate/sentences.h"

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double resident_mb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// One group decoded step by step as generate_translations does, timing each
// decoder run.
std::vector<double> step_times(const TranslationModel& model, const std::vector<std::string>& texts) {
    const std::int64_t n = static_cast<std::int64_t>(texts.size());
    std::vector<std::vector<std::int64_t>> ids;
    std::size_t longest = 1;
    for (const auto& text : texts) {
        ids.push_back(*model.tokenizer.encode(text, true));
        longest = std::max(longest, ids.back().size());
    }
    std::vector<std::int64_t> input(n * longest, model.pad_token_id), mask(n * longest, 0);
    for (std::size_t r = 0; r < ids.size(); ++r) {
        std::copy(ids[r].begin(), ids[r].end(), input.begin() + r * longest);
        std::fill_n(mask.begin() + r * longest, ids[r].size(), 1);
    }
    const auto l = static_cast<std::int64_t>(longest);
    auto input_tensor = *Tensor::int64(input, {n, l});
    auto mask_tensor = *Tensor::int64(mask, {n, l});
    const SessionInput encoder_inputs[] = {{"input_ids", input_tensor.value()}, {"attention_mask", mask_tensor.value()}};
    auto encoded = *model.encoder.run(encoder_inputs);
    const auto heads = static_cast<std::int64_t>(model.decoder_attention_heads);
    const auto head_size = static_cast<std::int64_t>(model.head_size);
    auto empty = *Tensor::float32(std::vector<float>(n * heads * head_size), {n, heads, 1, head_size});
    auto first = *Tensor::boolean({false}, {1});
    auto later = *Tensor::boolean({true}, {1});
    std::vector<std::int64_t> current(n, model.decoder_start_token_id);
    std::shared_ptr<SessionOutputs> step0, previous;
    std::vector<double> times;
    const std::size_t last_step = decoder_step_limit(longest);
    for (std::size_t step = 0; step <= last_step; ++step) {
        auto current_tensor = *Tensor::int64(current, {n, 1});
        std::vector<std::string> names;
        std::vector<SessionInput> inputs = {{"encoder_attention_mask", mask_tensor.value()},
                                            {"input_ids", current_tensor.value()},
                                            {"encoder_hidden_states", encoded.at(0)}};
        names.reserve(8 * model.decoder_layers);
        for (std::size_t i = 0; i < model.decoder_layers; ++i) {
            for (const char* kind : {"decoder", "encoder"}) {
                for (const char* part : {"key", "value"}) {
                    names.push_back("past_key_values." + std::to_string(i) + "." + kind + "." + part);
                    const std::string present = "present." + std::to_string(i) + "." + kind + "." + part;
                    const OrtValue* value = empty.value();
                    if (step > 0) value = (std::string(kind) == "decoder" ? previous : step0)->find(present);
                    inputs.push_back({names.back(), value});
                }
            }
        }
        inputs.push_back({"use_cache_branch", step > 0 ? later.value() : first.value()});
        const auto start = Clock::now();
        auto outputs = std::make_shared<SessionOutputs>(*model.decoder.run(inputs));
        times.push_back(seconds_since(start));
        auto logits = *float_values(outputs->find("logits"));
        const std::size_t vocabulary = logits.size() / static_cast<std::size_t>(n);
        for (std::int64_t r = 0; r < n; ++r) {
            current[r] = greedy_choice(logits.subspan(r * vocabulary, vocabulary), model.pad_token_id);
        }
        if (step == 0) step0 = outputs;
        previous = outputs;
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : PAGORA_SOURCE_DIR "/bench/results/opus-shape";
    std::array<ModelBytes, 4> files;
    for (std::size_t i = 0; i < 4; ++i) files[i] = testing::read_bytes(folder / TRANSLATION_MODEL_FILES[i]);
    if (files[0].empty()) {
        std::fprintf(stderr, "no model in %s\n", folder.c_str());
        return 1;
    }
    const double files_mb = resident_mb();
    TranslateState state;
    const auto load_start = Clock::now();
    Status loaded = load_translation_model(state, "opus-mt-bench", files);
    const double load_seconds = seconds_since(load_start);
    if (!loaded.ok()) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return 1;
    }
    const double loaded_mb = resident_mb();
    files = {};
    std::printf("load: %.2f s; resident %.0f MB with the file bytes, %.0f MB after loading (+%.0f MB), %.0f MB once "
                "the bytes are dropped\n",
                load_seconds, files_mb, loaded_mb, loaded_mb - files_mb, resident_mb());
    auto model = state.find("opus-mt-bench");

    for (std::size_t count : {1, 8, 64}) {
        const auto texts = bench_sentences(count);
        std::size_t tokens = 0;
        for (const auto& text : texts) tokens += model->tokenizer.encode(text, true)->size();
        const auto start = Clock::now();
        auto answer = translate_in_batches(state, *model, texts, std::nullopt);
        const double elapsed = seconds_since(start);
        if (!answer.ok()) {
            std::fprintf(stderr, "%s\n", answer.error().c_str());
            return 1;
        }
        std::printf("%2zu sentences (%zu source tokens): %.2f s, %.2f sentences/s\n", count, tokens, elapsed,
                    count / elapsed);
    }

    const auto times = step_times(*model, bench_sentences(8));
    auto mean = [&](std::size_t from, std::size_t to) {
        return std::accumulate(times.begin() + from, times.begin() + to, 0.0) / (to - from) * 1000;
    };
    std::printf("decoder steps of a group of 8 (%zu runs): step 0 %.1f ms, steps 1-10 %.1f ms, last 10 %.1f ms\n",
                times.size(), times[0] * 1000, mean(1, 11), mean(times.size() - 10, times.size()));
    std::printf("every 10th step (ms):");
    for (std::size_t i = 0; i < times.size(); i += 10) std::printf(" %.1f", times[i] * 1000);
    std::printf("\n");
    return 0;
}
