// Chinese, Japanese and Korean text: these scripts write words without
// spaces between them, so a run of their characters is cut into words with
// the platform's word segmentation, lines and words of Chinese and Japanese
// are joined without a space, and such text is counted by its characters.

/**
 * Characters written without spaces between words: Chinese and Japanese,
 * with the blocks of their punctuation, kana marks and fullwidth forms.
 * Scripts proper, not script extensions: those also hold marks and dots of
 * Latin text (U+00B7, U+0323).
 */
const closeSet = String.raw`\p{sc=Han}\p{sc=Hiragana}\p{sc=Katakana}\u3000-\u30ff\u31f0-\u31ff\uff00-\uffef`;
/** Korean separates its words with spaces, but its words are still found by segmentation. */
const cjkSet = String.raw`${closeSet}\p{sc=Hangul}`;

const closeChar = new RegExp(`[${closeSet}]`, 'u');
const cjkChar = new RegExp(`[${cjkSet}]`, 'u');
const cjkRun = new RegExp(`[${cjkSet}]+`, 'gu');
const cjkLetters = new RegExp(`(?=[\\p{L}\\p{N}])[${cjkSet}]`, 'gu');
const hasWordCharacter = /[\p{L}\p{N}]/u;
const opening = /^[\p{Ps}\p{Pi}]+$/u;

// One fixed locale: the word list of a page must come out the same every
// time, whatever the interface language.
const segmenter = typeof Intl.Segmenter === 'function' ? new Intl.Segmenter('ja', { granularity: 'word' }) : null;

/**
 * Whether a text holds a Chinese, Japanese or Korean character.
 * @param {string} text
 * @returns {boolean}
 */
export function hasCjk(text) {
  return cjkChar.test(text);
}

/**
 * The pieces of one run of non-white-space characters: runs of other
 * scripts stay whole, runs of Chinese, Japanese and Korean are cut by word
 * segmentation. Punctuation joins the word it belongs to: an opening mark
 * the word after it, any other the word before it.
 * @param {string} token a maximal run of non-white-space characters
 * @returns {{word: string, offset: number}[]} offsets within the token
 */
export function segmentToken(token) {
  if (!segmenter || !hasCjk(token)) return [{ word: token, offset: 0 }];
  const pieces = [];
  let at = 0;
  for (const match of token.matchAll(cjkRun)) {
    if (match.index > at) pieces.push({ word: token.slice(at, match.index), offset: at });
    for (const segment of segmenter.segment(match[0])) {
      pieces.push({ word: segment.segment, offset: match.index + segment.index });
    }
    at = match.index + match[0].length;
  }
  if (at < token.length) pieces.push({ word: token.slice(at), offset: at });
  return attachPunctuation(pieces);
}

function attachPunctuation(pieces) {
  const words = [];
  let pending = null;
  for (const piece of pieces) {
    if (hasWordCharacter.test(piece.word)) {
      words.push(pending ? { word: pending.word + piece.word, offset: pending.offset } : piece);
      pending = null;
    } else if (pending) {
      pending = { word: pending.word + piece.word, offset: pending.offset };
    } else if (words.length > 0 && !opening.test(piece.word)) {
      words.at(-1).word += piece.word;
    } else {
      pending = piece;
    }
  }
  if (pending) {
    if (words.length > 0) words.at(-1).word += pending.word;
    else words.push(pending);
  }
  return words;
}

/**
 * Whether two pieces of text join without a space: the first ends and the
 * second begins with a Chinese or Japanese character.
 * @param {string} before
 * @param {string} after
 * @returns {boolean}
 */
export function joinsClosely(before, after) {
  const last = [...before].at(-1);
  const first = [...after][0];
  return last !== undefined && first !== undefined && closeChar.test(last) && closeChar.test(first);
}

/**
 * Words joined into a text: single spaces, but none between two Chinese or
 * Japanese characters.
 * @param {string[]} words
 * @returns {string}
 */
export function joinWords(words) {
  let text = '';
  for (const word of words) {
    if (text && word && !joinsClosely(text, word)) text += ' ';
    text += word;
  }
  return text;
}

/**
 * How much text a list of words holds: one per word, except that a word of
 * Chinese, Japanese or Korean counts each of its letters as one.
 * @param {string[]} words
 * @returns {number}
 */
export function countWords(words) {
  let count = 0;
  for (const word of words) count += Math.max(1, word.match(cjkLetters)?.length ?? 0);
  return count;
}
