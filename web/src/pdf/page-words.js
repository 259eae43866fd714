// The words of a whole page from its text items, as the page prints them.
// PDF.js starts a new item wherever the font or its size changes, also in
// the middle of a word ("ip" in one font, "sum" in the next), and gives the
// items of right-to-left text in the order they are drawn, left to right.
// Here items of one line are put in reading order, and a word that goes on
// in the next item without a gap between the glyphs is made one word again.
import { itemWordBoxes, multiply, whiteSpace } from './word-boxes.js';
import { round4 } from './page-geometry.js';
import { hasCjk } from '../text/cjk-text.js';

/**
 * A glyph gap narrower than this share of the font's space is no word gap.
 * With the usual space of a third of the font size it is a tenth of the
 * size, where readers of PDF text usually put the least word gap.
 */
const glyphGapShare = 0.3;
/** The space assumed when the font gives none: a third of its size. */
const usualSpace = 1 / 3;
/** Glyphs drawn back over the previous ones by more than this share of the size start something else. */
const overlapShare = 0.2;
/** Baselines closer than this share of the smaller size are one line. */
const baselineShare = 0.25;

const blank = new RegExp(`^[${whiteSpace}]*$`, 'u');
const endsBlank = new RegExp(`[${whiteSpace}]$`, 'u');
const startsBlank = new RegExp(`^[${whiteSpace}]`, 'u');

/** Where an item lies on the page: its direction, its span along the baseline (lo to hi), the baseline's offset and the size. */
function frame(item, viewport) {
  const [a, b, c, d, e, f] = multiply(viewport.transform, item.transform);
  const length = Math.hypot(a, b) || 1;
  const ux = a / length;
  const uy = b / length;
  const lo = e * ux + f * uy;
  return { ux, uy, lo, hi: lo + item.width * viewport.scale, across: f * ux - e * uy, size: Math.hypot(c, d), rtl: item.dir === 'rtl' };
}

const sameDirection = (p, q) => Math.abs(p.ux * q.uy - p.uy * q.ux) < 0.01 && p.ux * q.ux + p.uy * q.uy > 0;
const sameLine = (p, q) => sameDirection(p, q) && Math.abs(p.across - q.across) < baselineShare * Math.min(p.size, q.size);

/**
 * Runs of right-to-left items of one line in reading order: from the
 * right-most to the left-most. Blank items between them go with the run;
 * any other item ends it. Items in no such run keep their place.
 */
function readingOrder(entries) {
  const ordered = [];
  let at = 0;
  while (at < entries.length) {
    const first = entries[at];
    if (!first.frame.rtl || first.blank) {
      ordered.push(first);
      at += 1;
      continue;
    }
    let end = at + 1;
    while (end < entries.length) {
      const next = entries[end];
      if (!next.blank && !(next.frame.rtl && sameLine(first.frame, next.frame))) break;
      end += 1;
    }
    const run = entries.slice(at, end).filter((entry) => !entry.blank);
    run.sort((p, q) => q.frame.hi - p.frame.hi);
    ordered.push(...run);
    at = end;
  }
  return ordered;
}

/** Whether the text of `next` goes on from the end of `previous` with no more than a glyph gap between them. */
function continues(previous, next) {
  const p = previous.frame;
  const q = next.frame;
  if (p.rtl !== q.rtl || !sameLine(p, q)) return false;
  if (endsBlank.test(previous.item.str) || startsBlank.test(next.item.str)) return false;
  if (hasCjk([...previous.item.str].at(-1) ?? '') || hasCjk([...next.item.str][0] ?? '')) return false;
  const gap = p.rtl ? p.lo - q.hi : q.lo - p.hi;
  const space = (previous.spaceWidth ?? usualSpace) * p.size;
  return gap > -overlapShare * p.size && gap < glyphGapShare * space;
}

/** One box over two word boxes, keeping the first one's style. */
function joined(first, second) {
  const x = Math.min(first[0], second[0]);
  const y = Math.min(first[1], second[1]);
  const right = Math.max(first[0] + first[2], second[0] + second[2]);
  const bottom = Math.max(first[1] + first[3], second[1] + second[3]);
  return [x, y, round4(right - x), round4(bottom - y), first[4] + second[4], first[5]];
}

/**
 * The word boxes of a page's text items, in reading order.
 * @param {Array<{str: string, transform: number[], width: number, dir?: string, fontName?: string}>} items
 * @param {{viewport: {width: number, height: number, scale: number, transform: number[]}, place: {x: number, y: number, width: number, height: number}}} page
 * @param {(item: object) => {flags: any, family: string | undefined, spaceWidth?: number | null}} fontOf the font of an item
 * @param {(text: string, sizePx: number, family: string) => number} measure width of a text
 * @returns {import('./word-boxes.js').WordBox[]}
 */
export function pageWordBoxes(items, page, fontOf, measure) {
  const entries = items.map((item) => {
    const font = fontOf(item);
    return {
      item,
      blank: blank.test(item.str),
      frame: frame(item, page.viewport),
      spaceWidth: font.spaceWidth ?? null,
      boxes: itemWordBoxes(item, page, font, measure),
    };
  });
  const boxes = [];
  let previous = null;
  for (const entry of readingOrder(entries)) {
    if (entry.blank) {
      previous = null;
      continue;
    }
    let rest = entry.boxes;
    // The first word of this item goes on the last word of the previous one
    // only when that word ended the item and was the last word set down.
    if (previous?.lastBoxed && rest.length > 0 && continues(previous, entry)) {
      boxes[boxes.length - 1] = joined(boxes.at(-1), rest[0]);
      rest = rest.slice(1);
    }
    boxes.push(...rest);
    const lastBoxed = rest.length > 0 || Boolean(previous?.lastBoxed && entry.boxes.length > 0);
    previous = { ...entry, lastBoxed };
  }
  return boxes;
}
