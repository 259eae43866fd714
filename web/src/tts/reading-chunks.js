// Cuts the words of the visible pages into reading chunks and times the
// spoken word inside a chunk. Pure functions over plain values.
import { joinsClosely } from '../text/cjk-text.js';

/**
 * @typedef {object} ChunkWord
 * @property {number} index the word's position in its page's word list
 * @property {number} start offset of its first character in the chunk's text (UTF-16 units)
 * @property {number} end offset just after its last character
 * @property {string} text the word, trimmed
 */

/**
 * @typedef {object} ReadingChunk
 * @property {number} page 0-based page index
 * @property {string} text the words joined by single spaces (none between Chinese or Japanese
 *   characters), line-end hyphens joined again
 * @property {ChunkWord[]} words at least one
 */

const maxWords = 18;
const maxLength = 160;
const minWordsAtPause = 6;

const endsWithLetterAndHyphen = /[a-zA-Z\u00C0-\u00D6\u00D8-\u00DE\u00E0-\u00FF\u0178]-$/;
const beginsLowerCase = /^[a-z\u00E0-\u00FF]/;
const endsSentence = /[.!?…:;。！？]["'»”)\]」』]*$/;
const endsPause = /[,—]["'»”)\]]*$/;

/**
 * Cuts the words of pages into chunks, one synthesis or utterance each. A
 * chunk never spans two pages and closes at a sentence mark, at a comma or
 * em dash once it has 6 words, at 18 words, or past 160 code units.
 * @param {{page: number, words: Array<Array<unknown>>}[]} pages in reading order;
 *   only the fifth element of each word box, its text, is read
 * @returns {ReadingChunk[]}
 */
export function chunkWords(pages) {
  /** @type {ReadingChunk[]} */
  const chunks = [];
  for (const { page, words } of pages) {
    /** @type {ReadingChunk|null} */
    let open = null;
    words.forEach((box, index) => {
      const text = String(box?.[4] ?? '').trim();
      if (!text) return;
      open ??= { page, text: '', words: [] };
      const previous = open.words.at(-1);
      if (previous && endsWithLetterAndHyphen.test(previous.text) && beginsLowerCase.test(text)) {
        open.text = open.text.slice(0, -1);
      } else if (open.text && !joinsClosely(open.text, text)) {
        open.text += ' ';
      }
      const start = open.text.length;
      open.text += text;
      open.words.push({ index, start, end: open.text.length, text });
      if (
        endsSentence.test(text) ||
        (endsPause.test(text) && open.words.length >= minWordsAtPause) ||
        open.words.length >= maxWords ||
        open.text.length > maxLength
      ) {
        chunks.push(open);
        open = null;
      }
    });
    if (open) chunks.push(open);
  }
  return chunks;
}

/**
 * The words of a translated page, numbered as the book page numbers them in
 * its translation layer.
 * @param {Array<{pending?: boolean, text?: string}>} items the page's translation items
 * @returns {Array<[number, number, number, number, string]>}
 */
export function translatedWords(items) {
  const words = [];
  for (const item of items ?? []) {
    if (item?.pending || !item?.text) continue;
    for (const piece of String(item.text).split(/\s+/)) {
      if (piece) words.push([0, 0, 0, 0, piece]);
    }
  }
  return words;
}

const letterOrDigit = /[\p{L}\p{N}]/gu;
const endsClause = /[,;:]["'»”)]*$/;
const endsStop = /[.!?…]["'»”)]*$/;

/**
 * How long each word of a chunk takes to say, in relative units: its letters
 * and digits (at least 2) plus 1.5, and a pause after a clause or sentence.
 * @param {ReadingChunk} chunk
 * @returns {number[]} one positive number per word
 */
export function wordWeights(chunk) {
  return chunk.words.map(({ text }) => {
    const letters = text.match(letterOrDigit)?.length ?? 0;
    let weight = Math.max(2, letters) + 1.5;
    if (endsClause.test(text)) weight += 4;
    if (endsStop.test(text)) weight += 7;
    return weight;
  });
}

const silence = 0.012;

/**
 * The audible stretch of synthesised samples: from the first to the last
 * sample at least 0.012 loud.
 * @param {ArrayLike<number>} samples mono samples
 * @param {number} rate sample rate in hertz
 * @returns {{start: number, end: number}} seconds
 */
export function speechBounds(samples, rate) {
  let start = 0;
  // An empty buffer has nothing audible: both bounds at its beginning.
  let end = Math.max(0, samples.length - 1);
  while (start < end && Math.abs(samples[start]) < silence) start += 1;
  while (end > start && Math.abs(samples[end]) < silence) end -= 1;
  return { start: start / rate, end: end / rate };
}

/**
 * The time each word of a chunk starts, spread over its audible stretch by
 * the words' weights.
 * @param {number[]} weights from `wordWeights`
 * @param {{start: number, end: number}} bounds from `speechBounds`
 * @returns {number[]} seconds since the buffer began
 */
export function wordStartTimes(weights, { start, end }) {
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  let before = 0;
  return weights.map((weight) => {
    const time = start + (total > 0 ? ((end - start) * before) / total : 0);
    before += weight;
    return time;
  });
}

/**
 * The position of the word spoken at a playback time: word 0 until the
 * second word's start, and so on.
 * @param {number[]} starts from `wordStartTimes`
 * @param {number} time seconds since the buffer began to play
 * @returns {number}
 */
export function spokenWordAt(starts, time) {
  let at = 0;
  while (at + 1 < starts.length && starts[at + 1] <= time) at += 1;
  return at;
}

/**
 * The word that owns a character offset reported by a system speech engine:
 * the first word the offset falls in (or on the space after), else the last
 * word that starts before it. Words joined without a space meet at one
 * offset, which belongs to the word that starts there.
 * @param {ReadingChunk} chunk
 * @param {number} offset UTF-16 offset in the chunk's text
 * @returns {ChunkWord|undefined}
 */
export function wordAtOffset(chunk, offset) {
  const { words } = chunk;
  const owns = (word, index) =>
    word.start <= offset && (offset < word.end || (offset === word.end && words[index + 1]?.start !== offset));
  return words.find(owns) ?? words.findLast((word) => word.start <= offset);
}
