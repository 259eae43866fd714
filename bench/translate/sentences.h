/*
 * Builds deterministic sentences from a fixed 28-word list, so the same count always gives the
 * same texts; sentence i has 8 to 20 words, word j chosen by (i × 3 + j × 5) mod 28, and ends with
 * a full stop.
 */
#pragma once
// The benchmark's sentences; ort_node_bench.mjs makes the same ones.

#include <string>
#include <vector>

inline std::vector<std::string> bench_sentences(std::size_t count) {
    static const char* words[] = {"the",   "quick",   "brown",    "fox",   "jumps",   "over",   "lazy",
                                  "dog",   "reading", "books",    "is",    "a",       "quiet",  "pleasure",
                                  "every", "evening", "when",     "light", "falls",   "softly", "on",
                                  "pages", "of",      "old",      "paper", "stories", "travel", "far"};
    constexpr std::size_t word_count = sizeof words / sizeof *words;
    std::vector<std::string> sentences;
    for (std::size_t i = 0; i < count; ++i) {
        // Sentence 1 has 8 + 7 = 15 words; sentence 2 has 8 + 14 mod 13 = 9.
        const std::size_t length = 8 + (i * 7) % 13;
        std::string sentence;
        for (std::size_t j = 0; j < length; ++j) {
            sentence += (j ? " " : "") + std::string(words[(i * 3 + j * 5) % word_count]);
        }
        sentences.push_back(sentence + ".");
    }
    return sentences;
}
