// Splits the text of a pdfmake document into runs that each have one font and
// one reading direction. The built-in font keeps every character it has;
// others go to the font chosen for them (book-fonts.js), and a combining mark
// or joiner stays with its base character's font. Right-to-left runs are cut
// into words and spaces and marked, so that their words can be put in reading
// order on each line once it is laid out (rtl-lines.js); a paragraph that
// begins in a right-to-left script is set flush right. Text in scripts written
// without spaces (Thai, Lao, Khmer, Myanmar) gets invisible break chances
// between its words, as the line breaker does not know their words.
import { directionMarks } from './rtl-lines.js';

/** The built-in font's family name. */
export const builtInFont = 'Roboto';

const rightToLeftLetter = /[\p{sc=Hebrew}\p{sc=Arabic}\p{sc=Syriac}\p{sc=Thaana}\p{sc=Nko}\p{sc=Samaritan}\p{sc=Mandaic}\p{sc=Adlam}\p{sc=Hanifi_Rohingya}]/u;
const letter = /\p{L}/u;
const combining = /[\p{M}\u200c\u200d\ufe00-\ufe0f]/u;
const digit = /\p{Nd}/u;
const invisible = /[\p{Cc}\p{Cf}]/u;
const layoutControls = new Set(['\n', '\r', '\t']);
const space = /\s/u;
/** What the line breaker takes for characters of one unbreakable word. */
const unspacedScripts = [
  [/\p{sc=Thai}/u, 'th'],
  [/\p{sc=Lao}/u, 'lo'],
  [/\p{sc=Khmer}/u, 'km'],
  [/\p{sc=Myanmar}/u, 'my'],
];
const zeroWidthSpace = '\u200b';

/** @typedef {{text: string, props: object}} Leaf */

function leavesOf(text, out = []) {
  if (Array.isArray(text)) for (const item of text) leavesOf(item, out);
  else if (text && typeof text === 'object') {
    const { text: inner, ...props } = text;
    if (Array.isArray(inner)) leavesOf(inner, out);
    else out.push({ text: inner == null ? '' : String(inner), props });
  } else if (text != null) out.push({ text: String(text), props: {} });
  return out;
}

const pdfmakeChildren = ['stack', 'columns', 'ul', 'ol'];

/**
 * The text nodes of pdfmake content that hold characters the built-in font
 * lacks, with those characters. A bare string that is such a node is turned
 * into a text node in its place, so that it can be changed later.
 * @param {any} content changed in place
 * @param {(codePoint: number) => boolean} builtInCovers
 * @returns {{nodes: object[], characters: Set<string>}}
 */
export function textNeedingFonts(content, builtInCovers) {
  const nodes = [];
  const characters = new Set();
  // Roboto has every character of these ranges: most text needs no closer look.
  const plain = /^[\t\n\r\u0020-\u007e\u00a0-\u017f]*$/;

  function lacking(text) {
    if (plain.test(text)) return false;
    let found = false;
    for (const character of text) {
      if (builtInCovers(character.codePointAt(0)) || layoutControls.has(character)) continue;
      found = true;
      if (!invisible.test(character)) characters.add(character);
    }
    return found;
  }

  function visitText(node) {
    // Every leaf is looked at, not only up to the first that lacks a
    // character: the characters of the later ones need their fonts too.
    let needs = false;
    for (const leaf of leavesOf(node.text)) if (lacking(leaf.text)) needs = true;
    if (needs) nodes.push(node);
  }

  function visit(node, holder, key) {
    if (typeof node === 'string' || typeof node === 'number') {
      const text = String(node);
      if (holder && lacking(text)) {
        const replacement = { text };
        holder[key] = replacement;
        nodes.push(replacement);
      }
      return;
    }
    if (Array.isArray(node)) {
      node.forEach((child, index) => visit(child, node, index));
      return;
    }
    if (!node || typeof node !== 'object') return;
    if (node.text !== undefined) visitText(node);
    for (const name of pdfmakeChildren) if (Array.isArray(node[name])) visit(node[name]);
    if (Array.isArray(node.table?.body)) for (const row of node.table.body) if (Array.isArray(row)) visit(row);
  }

  visit(content, null, null);
  return { nodes, characters };
}

/** L, R, digit (D) or neutral (N) for each character; marks take their base's. */
function directionClasses(characters) {
  const classes = [];
  for (let i = 0; i < characters.length; i++) {
    const character = characters[i];
    if (combining.test(character) && i > 0) classes.push(classes[i - 1]);
    else if (rightToLeftLetter.test(character)) classes.push('R');
    else if (letter.test(character)) classes.push('L');
    else if (digit.test(character)) classes.push('D');
    else classes.push('N');
  }
  return classes;
}

/**
 * Each character's reading direction, in a simple form of the bidirectional
 * rules: digits go the way of the letters before them when those are
 * left-to-right and count as right-to-left otherwise; other neutrals take the
 * direction that surrounds them, or the paragraph's.
 * @returns {{base: 'L'|'R', directions: ('L'|'R')[]}}
 */
export function readingDirections(characters) {
  const classes = directionClasses(characters);
  const base = classes.find((value) => value === 'L' || value === 'R') ?? 'L';
  let previous = base;
  for (let i = 0; i < classes.length; i++) {
    if (classes[i] === 'D') classes[i] = previous === 'L' ? 'L' : 'R';
    else if (classes[i] !== 'N') previous = classes[i];
  }
  const directions = [...classes];
  for (let i = 0; i < classes.length; ) {
    if (classes[i] !== 'N') {
      i++;
      continue;
    }
    let end = i;
    while (end < classes.length && classes[end] === 'N') end++;
    const before = i > 0 ? classes[i - 1] : base;
    const after = end < classes.length ? classes[end] : base;
    const value = before === after ? before : base;
    for (let j = i; j < end; j++) directions[j] = value;
    i = end;
  }
  return { base, directions };
}

/** Puts invisible break chances between the words of unspaced scripts. */
function breakUnspacedWords(text) {
  let result = text;
  for (const [pattern, locale] of unspacedScripts) {
    if (!pattern.test(result) || typeof Intl.Segmenter !== 'function') continue;
    let joined = '';
    let previous = '';
    for (const { segment } of new Intl.Segmenter(locale, { granularity: 'word' }).segment(result)) {
      const starts = [...segment][0];
      const ends = [...previous].at(-1);
      if (ends && pattern.test(ends) && pattern.test(starts)) joined += zeroWidthSpace;
      joined += segment;
      previous = segment;
    }
    result = joined;
  }
  return result;
}

/**
 * Rewrites text nodes into runs of one font and one direction.
 * @param {object[]} nodes from `textNeedingFonts`
 * @param {object} fonts
 * @param {Map<string, string>} fonts.fontOf the chosen family of each character the built-in font lacks
 * @param {(family: string, codePoint: number) => boolean} fonts.covers
 * @returns {Set<string>} the visible characters left without a font, drawn as the
 *   built-in font's empty glyph
 */
export function setTextRuns(nodes, { fontOf, covers }) {
  const unfound = new Set();
  for (const node of nodes) {
    const leaves = leavesOf(node.text).map((leaf) => ({ ...leaf, text: breakUnspacedWords(leaf.text) }));
    const characters = leaves.flatMap((leaf) => [...leaf.text]);
    const { base, directions } = readingDirections(characters);
    const mixed = directions.includes('R');
    const items = [];
    let at = 0;
    for (const leaf of leaves) {
      const pieces = [];
      let previousFont = null;
      for (const character of leaf.text) {
        const direction = directions[at++];
        const codePoint = character.codePointAt(0);
        let font;
        if ((combining.test(character) || invisible.test(character)) && previousFont && covers(previousFont, codePoint)) font = previousFont;
        else if (covers(builtInFont, codePoint) || layoutControls.has(character)) font = builtInFont;
        else font = fontOf.get(character) ?? null;
        if (font === null) {
          // An invisible character no font has is left out; a visible one
          // stays, drawn as the font's empty glyph.
          if (invisible.test(character)) continue;
          font = builtInFont;
          unfound.add(character);
        }
        const spacing = direction === 'R' && space.test(character);
        const last = pieces[pieces.length - 1];
        if (last && last.font === font && last.direction === direction && last.spacing === spacing) last.text += character;
        else pieces.push({ text: character, font, direction, spacing });
        previousFont = font;
      }
      // A split piece keeps its leaf's style; an id stays with the first only.
      const { id, ...props } = leaf.props;
      for (const [index, piece] of pieces.entries()) {
        const item = { ...props, text: piece.text };
        if (index === 0 && id !== undefined) item.id = id;
        if (piece.font !== builtInFont) item.font = piece.font;
        if (piece.direction === 'R' && mixed) item.fontFeatures = directionMarks.rightToLeft;
        else if (base === 'R') item.fontFeatures = directionMarks.embeddedLeftToRight;
        items.push(item);
      }
    }
    node.text = items;
    if (base === 'R' && node.alignment !== 'center' && node.alignment !== 'right') node.alignment = 'right';
  }
  return unfound;
}
