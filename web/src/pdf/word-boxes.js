// Word boxes of one text item, and the type style guessed from its font. Pure:
// the caller supplies the text measurement and the font description.
import { round4 } from './page-geometry.js';
import { segmentToken } from '../text/cjk-text.js';

/**
 * One word of a page: [x, y, w, h, text, style], fractions of the book page
 * (x and w of its width from the left, y and h of its height from the top),
 * rounded to 4 decimals.
 * @typedef {[number, number, number, number, string, WordStyle]} WordBox
 */

/**
 * Guessed type style of a text item, shared by all its words.
 * @typedef {{size: number, family: 'serif' | 'sans-serif' | 'monospace', bold: boolean, italic: boolean}} WordStyle
 */

const ascent = 0.82;
const descent = 0.18;

/** The white space that separates words. */
export const whiteSpace = '\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff';
const wordPattern = new RegExp(`[^${whiteSpace}]+`, 'gu');

/**
 * The words of a string with their character offsets: runs between white
 * space, and within Chinese, Japanese and Korean text the words that
 * segmentation finds.
 * @param {string} text
 * @returns {{word: string, offset: number}[]}
 */
export function splitWords(text) {
  const words = [];
  for (const match of text.matchAll(wordPattern)) {
    for (const { word, offset } of segmentToken(match[0])) words.push({ word, offset: match.index + offset });
  }
  return words;
}

const boldNames = ['bold', 'black', 'heavy', 'semibold', 'demi'];
const italicNames = ['italic', 'oblique'];
const serifNames = ['times', 'georgia', 'garamond', 'baskerville', 'palatino', 'cambria', 'serif', 'minion', 'book', 'caslon', 'bodoni', 'didot', 'roman'];
const sansNames = ['sans', 'helvetica', 'arial', 'verdana', 'calibri', 'segoe', 'roboto', 'futura', 'gill', 'avenir', 'frutiger'];

/**
 * Flags of a font from its description in the page's shared objects.
 * @param {{name?: string, fallbackName?: string, bold?: boolean, black?: boolean, italic?: boolean} | null | undefined} font
 * @returns {{bold: boolean, italic: boolean, serif: boolean, sans: boolean} | null} null: no flags
 */
export function fontFlags(font) {
  if (!font) return null;
  const name = `${font.name ?? ''} ${font.fallbackName ?? ''}`.toLowerCase();
  const has = (list) => list.some((part) => name.includes(part));
  const sans = has(sansNames);
  return {
    bold: Boolean(font.bold || font.black) || has(boldNames),
    italic: Boolean(font.italic) || has(italicNames),
    serif: has(serifNames) && !name.includes('sans'),
    sans,
  };
}

/**
 * The style record of an item.
 * @param {ReturnType<typeof fontFlags>} flags
 * @param {string | undefined} genericFamily the text content's family of the item's font
 * @param {number} size font size as a fraction of the book page's height (not rounded)
 * @returns {WordStyle}
 */
export function itemStyle(flags, genericFamily, size) {
  let family;
  if (genericFamily === 'monospace') family = 'monospace';
  else if (flags?.sans) family = 'sans-serif';
  else if (flags?.serif || genericFamily === 'serif') family = 'serif';
  else family = 'sans-serif';
  return { size: round4(size), family, bold: Boolean(flags?.bold), italic: Boolean(flags?.italic) };
}

/**
 * Multiplies two affine matrices [a, b, c, d, e, f]: `m1` after `m2`.
 * @param {number[]} m1
 * @param {number[]} m2
 */
export function multiply(m1, m2) {
  return [
    m1[0] * m2[0] + m1[2] * m2[1],
    m1[1] * m2[0] + m1[3] * m2[1],
    m1[0] * m2[2] + m1[2] * m2[3],
    m1[1] * m2[2] + m1[3] * m2[3],
    m1[0] * m2[4] + m1[2] * m2[5] + m1[4],
    m1[1] * m2[4] + m1[3] * m2[5] + m1[5],
  ];
}

/**
 * The word boxes of one text item.
 * @param {object} item
 * @param {string} item.str
 * @param {number[]} item.transform the item's own matrix
 * @param {number} item.width advance in text space at scale 1
 * @param {string} [item.dir] "rtl" when PDF.js gives the item's characters in
 *   reading order right to left: its first word is then its right-most one
 * @param {object} page
 * @param {{width: number, height: number, scale: number, transform: number[]}} page.viewport at scale 1
 * @param {{x: number, y: number, width: number, height: number}} page.place where the page lies in the book page
 * @param {object} font
 * @param {ReturnType<typeof fontFlags>} font.flags
 * @param {string | undefined} font.family generic family of the text content's styles
 * @param {(text: string, sizePx: number, family: string) => number} measure width of a text
 * @returns {WordBox[]}
 */
export function itemWordBoxes(item, { viewport, place }, { flags, family }, measure) {
  const text = item.str ?? '';
  const words = splitWords(text);
  if (words.length === 0) return [];
  const [a, b, c, d, e, f] = multiply(viewport.transform, item.transform);
  const s = Math.hypot(c, d);
  if (s === 0) return [];
  const angle = Math.atan2(b, a);
  const advance = item.width * viewport.scale;
  const style = itemStyle(flags, family, (s / viewport.height) * place.height);
  const measureFamily = family || 'sans-serif';
  const whole = measure(text, s, measureFamily) || 1;
  const k = advance > 0 ? advance / whole : 1;
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  const rightToLeft = item.dir === 'rtl';
  const boxes = [];
  for (const { word, offset } of words) {
    const before = measure(text.slice(0, offset), s, measureFamily) * k;
    const width = measure(word, s, measureFamily) * k;
    const left = rightToLeft ? whole * k - before - width : before;
    const corners = [
      [left, -ascent * s],
      [left + width, -ascent * s],
      [left, descent * s],
      [left + width, descent * s],
    ].map(([u, v]) => [e + u * cos - v * sin, f + u * sin + v * cos]);
    const xs = corners.map((p) => p[0]);
    const ys = corners.map((p) => p[1]);
    const x0 = Math.min(...xs);
    const y0 = Math.min(...ys);
    const bw = Math.max(...xs) - x0;
    const bh = Math.max(...ys) - y0;
    if (!(bw > 0) || !(bh > 0)) continue;
    boxes.push([
      round4(place.x + (x0 / viewport.width) * place.width),
      round4(place.y + (y0 / viewport.height) * place.height),
      round4((bw / viewport.width) * place.width),
      round4((bh / viewport.height) * place.height),
      word,
      style,
    ]);
  }
  return boxes;
}
