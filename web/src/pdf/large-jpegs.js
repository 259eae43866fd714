// A JPEG of many more pixels than any page image shows costs PDF.js seconds
// per page: it converts every pixel (colours, a Decode array) before the
// canvas scales the image down again. An image is drawn into its unit square
// whatever its size, and PDF.js samples the decoded JPEG at the size its
// dictionary gives, so such an image is handed over with a smaller size
// there: the same drawing, made from the pixels the page can show.
//
// The size is written over the old one in the same number of bytes, so no
// offset of the file moves. Only images without masks are made smaller: a
// mask of its own size would make PDF.js draw the image at that size anyway.
import { indexOfText, lastIndexOfText } from './file-bytes.js';
import { fileText, textBytes } from './pdf-syntax.js';

/**
 * Pixels an image keeps along a side: more than a page image of the reader
 * holds across a whole page, even on a dense screen.
 */
export const imageDetail = 3072;
/** A side is made smaller only when it holds this many times `imageDetail` and more. */
const excess = 1.5;
/** How far a stream's dictionary may reach from its filter's name. */
const dictionaryReach = 4096;

/**
 * The file with every large JPEG image given a smaller size, or null when
 * it has none.
 * @param {Uint8Array} data the whole file, left as it is
 * @param {number} [detail] pixels kept along a side
 * @returns {Uint8Array | null} a copy of the same length
 */
export function withSmallerJpegs(data, detail = imageDetail) {
  /** @type {{at: number, text: string}[]} */
  const edits = [];
  for (let at = indexOfText(data, '/DCTDecode'); at >= 0; at = indexOfText(data, '/DCTDecode', at + 1)) {
    const from = Math.max(0, at - dictionaryReach);
    const before = lastIndexOfText(data.subarray(from, at), 'obj');
    const after = indexOfText(data.subarray(at, at + dictionaryReach), 'stream');
    if (before < 0 || after < 0) continue;
    const start = from + before;
    // A name met inside another stream's data, or past its object's end, is no filter of an image.
    const dictionary = fileText(data.subarray(start, at + after));
    if (/endobj|stream/.test(dictionary) || !/\/Subtype\s*\/Image\b/.test(dictionary)) continue;
    if (/\/(?:SMask|Mask)\b|\/ImageMask\s+true\b/.test(dictionary)) continue;
    for (const name of ['Width', 'Height']) {
      const entries = [...dictionary.matchAll(new RegExp(`/${name}\\s+(\\d+)(?![\\d.]|\\s+\\d+\\s+R\\b)`, 'g'))];
      if (entries.length !== 1) continue;
      const [entry, digits] = entries[0];
      const size = Number(digits);
      if (size <= detail * excess) continue;
      const text = String(detail).padEnd(digits.length, ' ');
      edits.push({ at: start + entries[0].index + entry.length - digits.length, text });
    }
  }
  if (edits.length === 0) return null;
  const copy = data.slice();
  for (const { at, text } of edits) copy.set(textBytes(text), at);
  return copy;
}
