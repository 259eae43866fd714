// Tokenizer load time and encode/decode throughput on the trained Marian-like
// fixture (tests/translate/fixtures/tokenizer) over its texts, and the load
// time and resident memory of one tokenizer grown to a full-size vocabulary
// (58,101 pieces, as the translation models have).
//
// Usage: build/translate_tokenizer_bench [rounds = 20]
// For the reference library's figures on the same input:
//   node bench/translate/tokenizer_reference_bench.mjs [rounds]

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "translate/tokenizer/tokenizer.h"
#include "support/bench_timing.h"

using namespace pagora;
using bench::Clock;
using bench::seconds_since;

namespace {

// Reads the whole file as bytes; a missing file gives an empty string rather than an error.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}


// Resident size in KiB from the page count in /proc/self/statm; 0 when the read fails.
long resident_kib() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The fixture with made-up pieces added until the vocabulary has `size` entries.
std::string grown_document(const std::string& json, std::size_t size) {
    // vocab is an array of [piece, score] pairs with the piece text first; seen starts with every
    // existing piece so made-up ones never repeat one.
    auto document = nlohmann::json::parse(json);
    auto& vocab = document["model"]["vocab"];
    std::set<std::string> seen;
    for (const auto& entry : vocab) seen.insert(entry[0].get<std::string>());
    const std::vector<std::string> letters = {"a", "e", "i", "o", "u", "n", "r", "s", "t", "l", "\u00e9", "\u00fc",
                                              "\u0430", "\u0435", "\u043d", "\u0442", "\u03b1", "\u4e00", "\u4e8c"};
    // Fixed seed 1, so every run grows the same vocabulary and load times compare across runs.
    std::mt19937 random(1);
    while (vocab.size() < size) {
        // Six draws in ten start the piece with the marker string, then 2 to 9 letters from the
        // list follow.
        std::string piece = random() % 10 < 6 ? "\u2581" : "";
        const std::size_t length = 2 + random() % 8;
        for (std::size_t i = 0; i < length; ++i) piece += letters[random() % letters.size()];
        // A repeated piece is dropped and another drawn, so the loop ends with exactly `size`
        // entries; a vocabulary already that large is left as it is.
        if (!seen.insert(piece).second) continue;
        // Scores fall between -5.0 and -14.99: a draw of 250 gives -5.0 - 2.5 = -7.5.
        vocab.push_back({piece, -5.0 - static_cast<double>(random() % 1000) / 100.0});
    }
    return document.dump();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string folder = std::string(PAGORA_SOURCE_DIR) + "/tests/translate/fixtures/tokenizer/";
    const std::string json = read_file(folder + "marian.json");
    const auto texts = nlohmann::json::parse(read_file(folder + "texts.json")).get<std::vector<std::string>>();
    std::size_t bytes = 0;
    // Input size in bytes for one pass; the MB/s figure multiplies it by rounds.
    for (const auto& text : texts) bytes += text.size();

    auto start = Clock::now();
    auto tokenizer = Tokenizer::from_json(json);
    const double load_seconds = seconds_since(start);
    if (!tokenizer.ok()) {
        std::fprintf(stderr, "load failed: %s\n", tokenizer.error().c_str());
        return 1;
    }

    // Each round overwrites encoded[i], so decoding works on the last round's ids; tokens are
    // counted in round 0 alone and multiplied by rounds in the printout, since every round encodes
    // the same texts.
    std::vector<std::vector<int64_t>> encoded(texts.size());
    std::size_t tokens = 0;
    start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto ids = tokenizer->encode(texts[i]);
            if (!ids.ok()) {
                std::fprintf(stderr, "encode failed: %s\n", ids.error().c_str());
                return 1;
            }
            if (round == 0) tokens += ids->size();
            encoded[i] = std::move(*ids);
        }
    }
    const double encode_seconds = seconds_since(start);

    std::size_t decoded_bytes = 0;
    start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        // Output sizes are summed over all rounds and divided by rounds when printed, giving one
        // pass's bytes.
        for (const auto& ids : encoded) decoded_bytes += tokenizer->decode(ids).size();
    }
    const double decode_seconds = seconds_since(start);

    // Encodes done in all: for 50 texts and 20 rounds, 1000, and the time per text is the seconds
    // over 1000, times 1e6 for microseconds.
    const double encoded_texts = static_cast<double>(texts.size()) * rounds;
    std::printf("load marian.json (%zu ids): %.1f ms\n", tokenizer->vocab_size(), load_seconds * 1e3);
    std::printf("encode: %zu texts x %d rounds, %.0f texts/s, %.2f MB/s, %.0f tokens/s (%.2f us per text)\n",
                texts.size(), rounds, encoded_texts / encode_seconds,
                static_cast<double>(bytes) * rounds / encode_seconds / 1e6,
                static_cast<double>(tokens) * rounds / encode_seconds, encode_seconds / encoded_texts * 1e6);
    std::printf("decode: %.0f texts/s (%.2f us per text, %zu bytes out)\n", encoded_texts / decode_seconds,
                decode_seconds / encoded_texts * 1e6, decoded_bytes / static_cast<std::size_t>(rounds));

    // Built before the first memory reading, so the grown JSON text itself is already in the
    // baseline and stays out of the difference.
    const std::string large = grown_document(json, 58101);
    // Returns freed heap memory to the system before each reading, so the difference shows what
    // the loaded tokenizer keeps rather than buffers freed after parsing.
    malloc_trim(0);
    const long before = resident_kib();
    start = Clock::now();
    auto full_size = Tokenizer::from_json(large);
    const double full_load_seconds = seconds_since(start);
    malloc_trim(0);
    // Both readings are KiB, so the difference divided by 1024 is printed in MiB.
    const long after = resident_kib();
    if (!full_size.ok()) {
        std::fprintf(stderr, "load failed: %s\n", full_size.error().c_str());
        return 1;
    }
    std::printf("full-size vocabulary (%zu ids): load %.1f ms, resident %.1f MiB\n", full_size->vocab_size(),
                full_load_seconds * 1e3, static_cast<double>(after - before) / 1024.0);
    return 0;
}
