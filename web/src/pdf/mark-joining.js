// Accents and overlays drawn as glyphs of their own, joined to the letter
// they sit on. TeX draws "é" as an acute accent followed by an "e" moved back
// under it, and "≠" as a zero-width long solidus over "="; PDF.js then gives
// the accent at the end of one text item and the letter at the start of the
// next ("Timoth´" "ee"), and the solidus as an item of its own. Which glyph
// sits on which is read from where the items lie, so that an accent written
// beside a letter in running text is left alone.

/** Spacing accents and the combining marks they stand for. */
const combiningOf = new Map([
  ['\u0060', '\u0300'],
  ['\u02cb', '\u0300'],
  ['\u00b4', '\u0301'],
  ['\u02ca', '\u0301'],
  ['\u005e', '\u0302'],
  ['\u02c6', '\u0302'],
  ['\u007e', '\u0303'],
  ['\u02dc', '\u0303'],
  ['\u00af', '\u0304'],
  ['\u02c9', '\u0304'],
  ['\u02d8', '\u0306'],
  ['\u02d9', '\u0307'],
  ['\u00a8', '\u0308'],
  ['\u02da', '\u030a'],
  ['\u02dd', '\u030b'],
  ['\u02c7', '\u030c'],
  ['\u00b8', '\u0327'],
  ['\u02db', '\u0328'],
]);
/** Marks below the letter: a dotless i keeps its form under them. */
const below = new Set(['\u0327', '\u0328']);
const dotless = new Map([
  ['\u0131', 'i'],
  ['\u0237', 'j'],
]);

const letter = /^\p{L}/u;
const marksOnly = /^\p{M}+$/u;
const leadingMarks = /^(\p{M}+)(\P{M})/u;
const blank = /^\s*$/u;

/** Where an item lies: its direction, its start and end along the baseline, its baseline offset and size. */
function frame(item) {
  const [a, b, c, d, e, f] = item.transform;
  const length = Math.hypot(a, b) || 1;
  const ux = a / length;
  const uy = b / length;
  const start = e * ux + f * uy;
  return { ux, uy, start, end: start + (item.width || 0), across: f * ux - e * uy, size: Math.hypot(c, d) };
}

const sameDirection = (p, q) => Math.abs(p.ux * q.uy - p.uy * q.ux) < 0.01 && p.ux * q.ux + p.uy * q.uy > 0;
const sameSize = (p, q) => Math.abs(p.size - q.size) <= 0.05 * Math.max(p.size, q.size);

/** The accent's item lies on the letter's baseline or raised above it, as over a capital. */
function onOrAbove(accent, base) {
  const rise = accent.across - base.across;
  return rise > -0.05 * base.size && rise < 0.7 * base.size;
}

/** A letter with a mark on it, composed when there is one character for both. */
function compose(base, mark) {
  const letterForm = below.has(mark) ? base : (dotless.get(base) ?? base);
  return `${letterForm}${mark}`.normalize('NFC');
}

const firstChar = (text) => [...text][0] ?? '';
const lastChar = (text) => [...text].at(-1) ?? '';

/**
 * The two items joined when one ends with a spacing accent that lies over
 * the letter the other begins with, or the other begins with an accent that
 * lies over the letter the first ends with; null otherwise.
 */
function joinAccent(first, second) {
  const p = frame(first);
  const q = frame(second);
  if (!sameDirection(p, q) || !sameSize(p, q)) return null;
  const overlap = p.end - q.start;
  if (!(overlap > 0.05 * p.size && overlap < 0.8 * p.size)) return null;
  const accent = lastChar(first.str);
  const mark = combiningOf.get(accent);
  const next = firstChar(second.str);
  if (mark && letter.test(next) && onOrAbove(p, q)) {
    const head = first.str.slice(0, first.str.length - accent.length);
    const text = head + compose(next, mark) + second.str.slice(next.length);
    // An accent item of its own may be raised: the letter's item places the text.
    return merged(head ? first : second, text, Math.min(p.start, q.start), Math.max(p.end, q.end), second);
  }
  const trailing = lastChar(first.str);
  const leading = combiningOf.get(next);
  if (leading && letter.test(trailing) && onOrAbove(q, p)) {
    const text = first.str.slice(0, first.str.length - trailing.length) + compose(trailing, leading) + second.str.slice(next.length);
    return merged(first, text, p.start, Math.max(p.end, q.end), second);
  }
  return null;
}

/** A copy of `placing` holding `text` from `start` to `end` along its baseline. */
function merged(placing, text, start, end, last) {
  const p = frame(placing);
  const [a, b, c, d, e, f] = placing.transform;
  const shift = start - p.start;
  return {
    ...placing,
    str: text,
    transform: [a, b, c, d, e + shift * p.ux, f + shift * p.uy],
    width: end - start,
    hasEOL: Boolean(last.hasEOL),
  };
}

/** The item a zero-width overlay such as the long solidus of ≠ is drawn over: the next one that starts where it stands. */
function overlayBase(items, index) {
  const mark = frame(items[index]);
  for (let at = index + 1; at < items.length; at += 1) {
    const item = items[at];
    if (blank.test(item.str)) continue;
    const base = frame(item);
    const close = Math.abs(base.start - mark.start) < 0.3 * Math.max(mark.size, base.size);
    const level = Math.abs(base.across - mark.across) < 0.5 * Math.max(mark.size, base.size);
    return sameDirection(mark, base) && close && level ? at : -1;
  }
  return -1;
}

/**
 * A page's text items with accents joined to their letters and overlays
 * kept with their base character, each pair as one composed character where
 * Unicode has one. Items that need nothing are passed on unchanged.
 * @template {{str: string, transform: number[], width: number, hasEOL?: boolean}} T
 * @param {T[]} items in the order PDF.js gives them
 * @returns {T[]}
 */
export function joinMarks(items) {
  // A mark before its base (nothing precedes it in the item) goes after it.
  const list = items.map((item) =>
    typeof item.str === 'string' && leadingMarks.test(item.str)
      ? { ...item, str: item.str.replace(leadingMarks, (_, mark, base) => `${base}${mark}`.normalize('NFC')) }
      : item,
  );
  const marks = new Map();
  for (let index = 0; index < list.length; index += 1) {
    const item = list[index];
    if (typeof item.str !== 'string' || !marksOnly.test(item.str)) continue;
    const base = overlayBase(list, index);
    if (base < 0) continue;
    marks.set(base, (marks.get(base) ?? '') + item.str);
    list[index] = null;
  }
  for (const [index, mark] of marks) {
    const item = list[index];
    const head = firstChar(item.str);
    list[index] = { ...item, str: `${head}${mark}`.normalize('NFC') + item.str.slice(head.length) };
  }
  const joined = [];
  for (const item of list) {
    if (!item) continue;
    const previous = joined.at(-1);
    const both = previous && typeof previous.str === 'string' && typeof item.str === 'string' && previous.str && item.str;
    const pair = both ? joinAccent(previous, item) : null;
    if (pair) joined[joined.length - 1] = pair;
    else joined.push(item);
  }
  return joined;
}
