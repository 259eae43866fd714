// Tests on recognised text (is it Japanese, is it Latin letters) and the
// cutting of Japanese text into sentences.

const japaneseCharacter = /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/gu;
const letter = /\p{L}/gu;
const latinLetter = /[A-Za-zＡ-Ｚａ-ｚ]/g;

function count(text, pattern) {
  return (String(text ?? '').match(pattern) ?? []).length;
}

/**
 * The number of Hiragana, Katakana and Han characters.
 * @param {string} text
 */
export function japaneseCount(text) {
  return count(text, japaneseCharacter);
}

/** @param {string} text */
export function hasJapanese(text) {
  return japaneseCount(text) > 0;
}

/**
 * At least two Japanese characters, making at least 0.3 of the letters.
 * @param {string} text
 */
export function looksJapanese(text) {
  const japanese = japaneseCount(text);
  return japanese >= 2 && japanese >= 0.3 * count(text, letter);
}

/**
 * At least three Latin letters (half- or full-width).
 * @param {string} text
 */
export function looksLatin(text) {
  return count(text, latinLetter) >= 3;
}

// A piece: one or more characters that end no sentence, then one or more
// sentence ends (。！？!?… or a run of two or more full stops) and any closing
// brackets; or the final stretch without a sentence end. A single full stop
// ends no sentence.
const plain = String.raw`(?:[^。！？!?….]|\.(?!\.))`;
const sentenceEnd = String.raw`(?:[。！？!?…]|\.{2,})`;
const piecePattern = new RegExp(`${plain}+?${sentenceEnd}+[」』）)]*|${plain}+$`, 'gu');
const hasLetter = /\p{L}/u;

/**
 * Cuts Japanese text into sentences. A closing bracket stays with the
 * sentence before it; a piece without letters (a number, a lone "！") is put
 * in front of the next sentence, or after the last one at the end; sentence
 * ends at the very start are left out.
 * @param {string} text
 * @returns {string[]}
 */
export function splitJapanese(text) {
  const source = String(text ?? '');
  const matched = source.match(piecePattern);
  const pieces = (matched ?? [source]).map((piece) => piece.trim()).filter(Boolean);
  const sentences = [];
  let held = '';
  for (const piece of pieces) {
    if (hasLetter.test(piece)) {
      sentences.push(held + piece);
      held = '';
    } else {
      held += piece;
    }
  }
  if (held) {
    if (sentences.length > 0) sentences[sentences.length - 1] += held;
    else sentences.push(held);
  }
  return sentences;
}
