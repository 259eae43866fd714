// The drawing fidelity table (tests/fixtures/fidelity): one page per feature
// PDF.js draws, in one book, held against poppler in whichever engine draws
// it. The tests hand in how their engine answers a page image and a page's
// words through the reader's page API; this module says what each page must
// hold and answers what it did not.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './local-server.mjs';
import { likeness, likenessThreshold, pagePlace, picturePixels, popplerPage, popplerWords, shownPageSizes, wordsHeld } from './page-likeness.mjs';

export const tableFolder = join(repoRoot, 'tests', 'fixtures', 'fidelity');
export const tableFile = join(tableFolder, 'fidelity-table.pdf');
/** @type {string[]} the feature of each page, in page order */
export const tablePages = JSON.parse(readFileSync(join(tableFolder, 'table.json'), 'utf8'));

/** Long side of the page images compared. */
export const comparedSide = 600;

/**
 * Pages that PDF.js itself draws unlike poppler in every engine, on the
 * page's thread too, with the reason; they must still not be blank.
 */
export const knownDifferences = new Map([
  ['shading-type1', 'PDF.js fills a function-based shading with one colour'],
]);

/**
 * Pages whose words are held against pdftotext, and which of poppler's words
 * count: the reader and poppler read Type 3 glyphs, words of a slanted line
 * and right-to-left words differently by design, and dingbats are no words.
 */
const wordPages = ['helvetica-text', 'standard-fonts', 'text-scripts', 'cid-embedded-cmap', 'ghostscript-page', 'rotated-page-90', 'rotated-page-270'];
const counted = (text) => /^[\p{L}\p{N}\p{P}]+$/u.test(text) && !/\p{Script=Hebrew}/u.test(text);

/**
 * Draws every page of the table through `drawPage` and holds it against
 * poppler; answers the pages that failed, each with what went wrong, and the
 * likeness of every page.
 * @param {object} engine
 * @param {{width: number, height: number}} engine.bookPage the book page the reader reports
 * @param {(index: number) => Promise<Uint8Array>} engine.pageImage JPEG of a page, `comparedSide` pixels on the long side
 * @param {(index: number) => Promise<any[]>} engine.words the page's word boxes
 */
export async function runTable({ bookPage, pageImage, words }) {
  const sizes = shownPageSizes(tableFile);
  const failures = [];
  const scores = {};
  for (const [index, name] of tablePages.entries()) {
    const place = pagePlace(sizes[index], bookPage, comparedSide);
    let drawn;
    try {
      drawn = await picturePixels(await pageImage(index));
    } catch (error) {
      failures.push(`${name}: no page image (${error.message})`);
      continue;
    }
    const reference = await popplerPage(tableFile, index, place);
    const score = likeness(drawn, reference);
    scores[name] = Number(score.toFixed(3));
    if (knownDifferences.has(name)) {
      const blank = { ...drawn, data: new Uint8ClampedArray(drawn.data.length).fill(255) };
      if (likeness(drawn, blank) > 0.99) failures.push(`${name}: blank`);
    } else if (score < likenessThreshold) {
      failures.push(`${name}: likeness ${score.toFixed(3)}`);
    }
    if (wordPages.includes(name)) {
      const expected = popplerWords(tableFile, index, sizes[index], bookPage).filter((word) => counted(word[4]));
      const found = await words(index);
      const { held, missed } = wordsHeld(expected, found);
      if (held < expected.length) {
        failures.push(`${name}: ${held} of ${expected.length} words in place, not ${missed.join(' ')}; read ${JSON.stringify(found.map((word) => word.slice(0, 5)))}`);
      }
    }
  }
  return { failures, scores };
}

/**
 * Holds a thumbnail of a page of the table against poppler's drawing at the
 * thumbnail's size.
 * @param {number} index
 * @param {Uint8Array} bytes the thumbnail's JPEG
 * @returns {Promise<number>} the likeness
 */
export async function thumbnailLikeness(index, bytes) {
  const drawn = await picturePixels(bytes);
  const page = shownPageSizes(tableFile)[index];
  const place = pagePlace(page, page, Math.max(drawn.width, drawn.height));
  if (place.image.width !== drawn.width || place.image.height !== drawn.height) {
    throw new Error(`thumbnail of ${drawn.width}×${drawn.height}, not ${place.image.width}×${place.image.height}`);
  }
  return likeness(drawn, await popplerPage(tableFile, index, place));
}
