// Translation with a model of the Opus-MT shape: load time and the memory a
// loaded model keeps, sentences per second for 1, 8 and 64 sentences, and the
// mean decoder step of one group of eight and of one sentence.
//
// The model's </s> never wins, so a group runs exactly decoder_step_limit(L)
// + 1 steps; a step's time is the group's time less its encoder run, divided
// by that count. The last line is the figures as JSON, for
// bench/interleave.mjs.
//
// Usage: build/translate_decoding_bench [model folder = bench/results/opus-shape]
// Make the folder first with bench/translate/make_opus_shape_model.py
// (--int8 for a model whose weights are stored as the hub's are).
// PAGORA_BENCH_FROM_BYTES=1 loads the model from the bytes read alone, as a
// model that is not on disk is loaded (its weights copied, nothing mapped);
// PAGORA_BENCH_QUICK=1 leaves out the 64 sentences and times each step once,
// for a loaded machine.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.h"
#include "translate/greedy_decoding.h"
#include "translate/sentences.h"
#include "translate/translation_models.h"
#include "support/bench_timing.h"

using namespace pagora;
using bench::Clock;
using bench::seconds_since;

namespace {

double resident_mb() {
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The encoder run of one group, as generate_translations makes it.
double encoder_seconds(const TranslationModel& model, const std::vector<std::string>& texts) {
    const auto n = static_cast<std::int64_t>(texts.size());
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
    const SessionInput inputs[] = {{"input_ids", input_tensor.value()}, {"attention_mask", mask_tensor.value()}};
    const auto start = Clock::now();
    auto encoded = model.encoder.run(inputs);
    return seconds_since(start);
}

// The mean time of one decoder step of the group, in milliseconds: the
// best of `rounds` runs.
double step_ms(TranslateState& state, const TranslationModel& model, const std::vector<std::string>& texts,
               int rounds) {
    std::size_t longest = 1;
    for (const auto& text : texts) longest = std::max(longest, model.tokenizer.encode(text, true)->size());
    const std::size_t steps = decoder_step_limit(longest) + 1;
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        auto answer = translate_in_batches(state, model, texts, std::nullopt);
        const double total = seconds_since(start);
        if (!answer.ok()) {
            std::fprintf(stderr, "%s\n", answer.error().c_str());
            std::exit(1);
        }
        best = std::min(best, (total - encoder_seconds(model, texts)) / static_cast<double>(steps) * 1000);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : PAGORA_SOURCE_DIR "/bench/results/opus-shape";
    const double start_mb = resident_mb();
    std::array<ModelBytes, 4> files;
    std::array<std::filesystem::path, 4> paths;
    for (std::size_t i = 0; i < 4; ++i) {
        paths[i] = folder / TRANSLATION_MODEL_FILES[i];
        files[i] = testing::read_bytes(paths[i]);
    }
    if (files[0].empty()) {
        std::fprintf(stderr, "no model in %s\n", folder.c_str());
        return 1;
    }
    TranslateState state;
    const auto load_start = Clock::now();
    // Loaded as the program loads a model from its folder (with the files'
    // paths, which a failed load deletes), unless asked otherwise.
    const bool quick = std::getenv("PAGORA_BENCH_QUICK") != nullptr;
    if (std::getenv("PAGORA_BENCH_FROM_BYTES") != nullptr) paths = {};
    Status loaded = load_translation_model(state, "opus-mt-bench", files, paths);
    const double load_seconds = seconds_since(load_start);
    if (!loaded.ok()) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return 1;
    }
    files = {};
    auto model = state.find("opus-mt-bench");
    // One short translation first, so the runtime's first-run allocations
    // count as the model's.
    (void)translate_in_batches(state, *model, bench_sentences(8), std::nullopt);
    const double model_mb = resident_mb() - start_mb;
    std::printf("load: %.2f s; a loaded model keeps %.0f MB\n", load_seconds, model_mb);

    double rates[3] = {};
    const std::size_t counts[3] = {1, 8, 64};
    for (int i = 0; i < (quick ? 2 : 3); ++i) {
        const auto texts = bench_sentences(counts[i]);
        const auto start = Clock::now();
        auto answer = translate_in_batches(state, *model, texts, std::nullopt);
        const double elapsed = seconds_since(start);
        if (!answer.ok()) {
            std::fprintf(stderr, "%s\n", answer.error().c_str());
            return 1;
        }
        rates[i] = static_cast<double>(counts[i]) / elapsed;
        std::printf("%2zu sentences: %.2f s, %.2f sentences/s\n", counts[i], elapsed, rates[i]);
    }
    const double step8 = step_ms(state, *model, bench_sentences(8), quick ? 1 : 3);
    const double step1 = step_ms(state, *model, bench_sentences(1), quick ? 1 : 3);
    std::printf("mean decoder step: %.2f ms for a group of 8, %.2f ms for one sentence\n", step8, step1);
    std::printf("{\"load_s\": %.3f, \"model_mb\": %.1f, \"sentences_1_per_s\": %.3f, \"sentences_8_per_s\": %.3f, "
                "\"sentences_64_per_s\": %.3f, \"step_ms_8\": %.3f, \"step_ms_1\": %.3f}\n",
                load_seconds, model_mb, rates[0], rates[1], rates[2], step8, step1);
    return 0;
}
