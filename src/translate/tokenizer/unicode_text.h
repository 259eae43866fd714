#pragma once
// Unicode helpers for the tokenizer: the character classes the splitting
// rules use, case mapping, the standard normalisation forms and grapheme
// clusters. Decoding UTF-8 itself is common/utf8's.

#include <cstddef>
#include <string>
#include <string_view>

namespace pagora::tokenizer {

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
