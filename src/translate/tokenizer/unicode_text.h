#pragma once
// UTF-8 and Unicode helpers for the tokenizer: code point iteration, the
// character classes the splitting rules use, case mapping, the standard
// normalisation forms and grapheme clusters.

#include <cstddef>
#include <string>
#include <string_view>

namespace pagora::tokenizer {

// Byte length of the UTF-8 sequence starting at `text[at]` (1 for a byte that
// starts no valid sequence, so malformed input still advances).
std::size_t utf8_length_at(std::string_view text, std::size_t at);

// The code point starting at `text[at]`; `length` gets its byte length.
// A malformed byte reads as U+FFFD with length 1.
char32_t utf8_decode_at(std::string_view text, std::size_t at, std::size_t& length);

void utf8_append(std::string& out, char32_t code_point);

// The White_Space property.
bool is_whitespace(char32_t code_point);
// Alphabetic or numeric (general categories Nd, Nl, No).
bool is_alphanumeric(char32_t code_point);
// Letters, marks, decimal digits and connector punctuation: a "word" character.
bool is_word_character(char32_t code_point);

// Full lower-case mapping of every code point on its own (no context rules).
std::string to_lowercase(std::string_view text);

enum class NormalForm { nfc, nfd, nfkc, nfkd };
// The text in the given normalisation form. Malformed UTF-8 is kept as U+FFFD.
std::string normalize_form(std::string_view text, NormalForm form);

// Byte length of the extended grapheme cluster starting at `text[at]`.
std::size_t grapheme_length_at(std::string_view text, std::size_t at);

}  // namespace pagora::tokenizer
