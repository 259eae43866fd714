// Makes the text of a page read as the letters it was made from.
//
// pdfmake's writer gives each glyph of a font's subset one code, read back as
// the characters the glyph stood for the first time it was drawn. A shaped
// script breaks that: in Devanagari the vowel sign ि is drawn before the
// consonant it follows, a reph after the letters it precedes, and marks are
// pulled back over the letter they sit on, each with a jump of the text
// position that readers take for the end of a word. So धर्म read "धमर्", and
// कृष्ण fell apart in two.
//
// Here a word's glyphs are cut into clusters: the shortest runs of glyphs that
// stand for a run of the word's letters, any order within, with the marks
// placed over them (moved, or of no advance). A cluster of one unmoved glyph
// is drawn as it was, a cluster of several (or a moved one) as one glyph made
// in the subset of the cluster's glyphs at their places (a TrueType composite
// glyph), whose code reads the cluster's letters in their order. A glyph that
// stands for other letters than the first time gets a code of its own the
// same way. Fonts other than plain TrueType (CFF outlines, variable fonts) and
// right-to-left runs, which another part of the layout puts in reading order,
// are drawn as before. Poppler would also take a marked span's /ActualText,
// but PDF.js, which gives the reader its words, reads only the codes.
import { embeddedFontType } from './pdfmake-kit.js';

/** The most glyphs a cluster may hold; a word with a longer one is drawn as before. */
export const maxClusterGlyphs = 16;

/** The most glyphs a subset may hold (codes are two bytes). */
const maxSubsetGlyphs = 0xffff;

/** The text of a code that is never drawn on its own (a glyph used only inside clusters). */
const unassigned = Object.freeze([]);

const composite = Object.freeze({ wordArguments: 0x0001, xyValues: 0x0002, moreComponents: 0x0020 });

const moved = (position) => Boolean(position.xOffset || position.yOffset);

/**
 * Cuts a shaped word into clusters.
 * @param {number[]} letters the word's code points
 * @param {{codePoints: number[]}[]} glyphs the shaped glyphs in drawing order
 * @param {{xAdvance: number, xOffset: number, yOffset: number}[]} positions their places
 * @param {number} [maxGlyphs]
 * @returns {{glyphs: [number, number], letters: [number, number]}[]|null} each
 *   cluster's glyph and letter ranges (ends exclusive), in order; null when the
 *   glyphs do not stand for the letters in runs (or a cluster grows too long)
 */
export function shapedClusters(letters, glyphs, positions, maxGlyphs = maxClusterGlyphs) {
  const clusters = [];
  const balance = new Map();
  let unbalanced = 0;
  const count = (codePoint, step) => {
    const before = balance.get(codePoint) ?? 0;
    const after = before + step;
    balance.set(codePoint, after);
    if (before === 0) unbalanced += 1;
    else if (after === 0) unbalanced -= 1;
  };
  let glyphStart = 0;
  let letterStart = 0;
  let letterEnd = 0;
  for (let i = 0; i < glyphs.length; i++) {
    for (const codePoint of glyphs[i].codePoints) {
      count(codePoint, 1);
      if (letterEnd >= letters.length) return null;
      count(letters[letterEnd++], -1);
    }
    if (i + 1 - glyphStart > maxGlyphs) return null;
    const next = i + 1 < glyphs.length ? i + 1 : -1;
    // A moved glyph, one of no advance (a mark over the glyph before it) or one
    // that stands for no letter belongs with the glyphs before it.
    const joinsNext = next >= 0 && (moved(positions[next]) || positions[next].xAdvance === 0 || glyphs[next].codePoints.length === 0);
    if (unbalanced === 0 && letterEnd > letterStart && !joinsNext) {
      clusters.push({ glyphs: [glyphStart, i + 1], letters: [letterStart, letterEnd] });
      glyphStart = i + 1;
      letterStart = letterEnd;
    }
  }
  if (glyphStart !== glyphs.length || letterEnd !== letters.length) return null;
  return clusters;
}

const sameLetters = (a, b) => a.length === b.length && a.every((value, i) => value === b[i]);

/** The outline table entry of a glyph made of others: header, then one record per component. */
function compositeGlyphData(parts, box) {
  if (parts.length === 0) return new Uint8Array(0);
  const bytes = new Uint8Array(10 + parts.length * 8);
  const view = new DataView(bytes.buffer);
  view.setInt16(0, -1);
  view.setInt16(2, box.minX);
  view.setInt16(4, box.minY);
  view.setInt16(6, box.maxX);
  view.setInt16(8, box.maxY);
  parts.forEach((part, i) => {
    const at = 10 + i * 8;
    const more = i + 1 < parts.length ? composite.moreComponents : 0;
    view.setUint16(at, composite.wordArguments | composite.xyValues | more);
    view.setUint16(at + 2, part.glyph);
    view.setInt16(at + 4, part.x);
    view.setInt16(at + 6, part.y);
  });
  return bytes;
}

const clampInt16 = (value) => Math.max(-32768, Math.min(32767, Math.round(value)));

/**
 * What one embedded font keeps of its clusters: the codes made so far, and
 * the subset taught to write the glyphs made of others.
 */
class ClusterCodes {
  /** @type {Map<string, {encoded: string[], positions: object[]}>} each piece of text as drawn, by its text */
  drawn = new Map();
  #font;
  #made = new Map();
  #depth = 1;
  #widest = 0;

  /** @param {object} font pdfkit's embedded font */
  constructor(font) {
    this.#font = font;
    const { subset } = font;
    const addGlyph = subset._addGlyph;
    const codes = this;
    subset._addGlyph = function addMadeGlyph(entry) {
      if (typeof entry !== 'object') return addGlyph.call(this, entry);
      codes.#widenTables();
      const data = compositeGlyphData(entry.parts, entry.box);
      this.glyf.push(data);
      this.loca.offsets.push(this.offset);
      this.hmtx.metrics.push({ advance: entry.advance, bearing: entry.parts.length ? entry.box.minX : 0 });
      this.offset += data.length;
      return this.glyf.length - 1;
    };
  }

  /** Whether a font's glyphs can be made of others here: plain TrueType outlines. */
  static suits(font) {
    const file = font.font;
    return Boolean(file?.directory?.tables?.glyf && file.loca && !file._variationProcessor && typeof font.subset?._addGlyph === 'function');
  }

  /** The subset's code of a font glyph, its width and text filled in when new. */
  include(glyphId) {
    const font = this.#font;
    const code = font.subset.includeGlyph(glyphId);
    if (font.widths[code] == null) font.widths[code] = font.font.getGlyph(glyphId).advanceWidth * font.scale;
    if (font.unicode[code] == null) font.unicode[code] = unassigned;
    return code;
  }

  /** Whether the subset has room for `count` more glyphs. */
  hasRoom(count) {
    return this.#font.subset.glyphs.length + count <= maxSubsetGlyphs;
  }

  /**
   * The code of a glyph drawn for `letters`: its own code while that reads
   * the same letters, else a glyph of its own made of it.
   */
  plain(glyphId, letters) {
    const font = this.#font;
    const code = this.include(glyphId);
    const text = font.unicode[code];
    if (text === unassigned) {
      font.unicode[code] = letters;
      return code;
    }
    if (sameLetters(text, letters)) return code;
    const advance = font.font.getGlyph(glyphId).advanceWidth;
    return this.made([{ glyphId, x: 0, y: 0 }], advance, letters);
  }

  /**
   * The code of a glyph made of others at their places (font units from the
   * cluster's start) that reads `letters`.
   * @param {{glyphId: number, x: number, y: number}[]} parts
   * @param {number} advance font units
   * @param {number[]} letters
   */
  made(parts, advance, letters) {
    const key = `${parts.map((part) => `${part.glyphId}@${part.x},${part.y}`).join(' ')}|${advance}|${letters.join(',')}`;
    const known = this.#made.get(key);
    if (known !== undefined) return known;
    const font = this.#font;
    const file = font.font;
    const box = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
    const drawn = [];
    for (const part of parts) {
      const bounds = file.getGlyph(part.glyphId).bbox;
      // Glyphs without an outline (spaces, joiners) draw nothing.
      if (!(Number.isFinite(bounds?.minX) && Number.isFinite(bounds?.maxX))) continue;
      drawn.push({ glyph: this.include(part.glyphId), x: clampInt16(part.x), y: clampInt16(part.y) });
      box.minX = Math.min(box.minX, bounds.minX + part.x);
      box.minY = Math.min(box.minY, bounds.minY + part.y);
      box.maxX = Math.max(box.maxX, bounds.maxX + part.x);
      box.maxY = Math.max(box.maxY, bounds.maxY + part.y);
    }
    for (const side of Object.keys(box)) box[side] = Number.isFinite(box[side]) ? clampInt16(box[side]) : 0;
    const width = Math.max(0, Math.round(advance));
    font.subset.glyphs.push({ parts: drawn, box, advance: width });
    const code = font.subset.glyphs.length - 1;
    font.widths[code] = width * font.scale;
    font.unicode[code] = letters;
    this.#made.set(key, code);
    this.#depth = Math.max(this.#depth, 1 + Math.max(0, ...drawn.map((part) => this.#depthOf(part.glyph))));
    this.#widest = Math.max(this.#widest, width);
    return code;
  }

  #depthOf(code) {
    const entry = this.#font.subset.glyphs[code];
    if (typeof entry === 'object') return 1;
    const glyph = this.#font.font.getGlyph(entry);
    return glyph._decode?.()?.numberOfContours < 0 ? 2 : 0;
  }

  /** The tables the subset copies from the font, made to allow the glyphs made here. */
  #widenTables() {
    const file = this.#font.font;
    const { maxp, hhea } = file;
    if (maxp && typeof maxp === 'object') {
      maxp.maxComponentDepth = Math.max(maxp.maxComponentDepth ?? 0, this.#depth + 1);
      maxp.maxComponentElements = Math.max(maxp.maxComponentElements ?? 0, maxClusterGlyphs);
    }
    if (hhea && typeof hhea === 'object') hhea.advanceWidthMax = Math.max(hhea.advanceWidthMax ?? 0, this.#widest);
  }
}

const codesOf = new WeakMap();
const hex = (code) => `0000${code.toString(16)}`.slice(-4);

const nonspacingMark = /\p{Mn}/u;

/**
 * A cluster's letters cut before its first nonspacing mark (not before its
 * first letter). PDF.js takes a glyph whose text holds such a mark anywhere
 * for a mark of no width, and so loses its place on the line and cuts the word
 * after it: the marks and what follows them go to a glyph of their own that
 * draws nothing and has no width.
 * @param {number[]} letters
 * @returns {[number[], number[]]}
 */
export function splitBeforeMarks(letters) {
  const at = letters.findIndex((letter, i) => i > 0 && nonspacingMark.test(String.fromCodePoint(letter)));
  return at < 0 ? [letters, []] : [letters.slice(0, at), letters.slice(at)];
}

/**
 * The room, in font units, that a cluster's marks take from the end of the
 * cluster: readers sort a line's glyphs by where they stand, and a mark of no
 * width at the very end would stand level with a glyph of the next run (a
 * comma in another font) and be cut from its word.
 */
const marksRoom = 1;

/** One piece of text as pdfkit encodes it, the clusters drawn as glyphs of their own; null to draw it as before. */
function encodePiece(font, codes, text, run) {
  if (run.direction === 'rtl') return null;
  const letters = Array.from(text, (character) => character.codePointAt(0));
  const clusters = shapedClusters(letters, run.glyphs, run.positions);
  if (!clusters || !codes.hasRoom(run.glyphs.length * 3)) return null;
  const encoded = [];
  const positions = [];
  for (const cluster of clusters) {
    const [first, end] = cluster.glyphs;
    const [shown, marks] = splitBeforeMarks(letters.slice(...cluster.letters));
    let room = 0;
    if (end - first === 1 && !moved(run.positions[first])) {
      const position = run.positions[first];
      encoded.push(hex(codes.plain(run.glyphs[first].id, shown)));
      room = marks.length && position.xAdvance >= marksRoom * font.scale ? marksRoom : 0;
      positions.push(room ? { ...position, xAdvance: position.xAdvance - room * font.scale } : position);
    } else {
      const parts = [];
      let pen = 0;
      for (let i = first; i < end; i++) {
        const position = run.positions[i];
        parts.push({ glyphId: run.glyphs[i].id, x: Math.round((pen + position.xOffset) / font.scale), y: Math.round(position.yOffset / font.scale) });
        pen += position.xAdvance;
      }
      const advance = Math.round(pen / font.scale);
      room = marks.length && advance >= marksRoom ? marksRoom : 0;
      encoded.push(hex(codes.made(parts, advance - room, shown)));
      const width = (advance - room) * font.scale;
      positions.push({ xAdvance: width, yAdvance: 0, xOffset: 0, yOffset: 0, advanceWidth: width });
    }
    if (marks.length) {
      encoded.push(hex(codes.made([], room, marks)));
      const width = room * font.scale;
      positions.push({ xAdvance: width, yAdvance: 0, xOffset: 0, yOffset: 0, advanceWidth: width });
    }
  }
  return { encoded, positions };
}

/** The glyphs of one piece drawn as pdfkit draws them. */
function encodeAsBefore(font, run) {
  const encoded = [];
  for (const glyph of run.glyphs) {
    const code = font.subset.includeGlyph(glyph.id);
    encoded.push(hex(code));
    if (font.widths[code] == null) font.widths[code] = glyph.advanceWidth * font.scale;
    if (font.unicode[code] == null || font.unicode[code] === unassigned) font.unicode[code] = glyph.codePoints;
  }
  return { encoded, positions: run.positions };
}

/** A text cut as pdfkit's font lays it out: after each space or tab. */
function pieces(text) {
  const cut = [];
  let last = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === ' ' || text[i] === '\t') {
      cut.push(text.slice(last, i + 1));
      last = i + 1;
    }
  }
  if (last < text.length) cut.push(text.slice(last));
  return cut;
}

const installed = new WeakSet();

/**
 * Makes pdfmake's writer draw the clusters of shaped words as glyphs that
 * read their letters. Installed once per pdfmake.
 * @param {object} pdfMake
 * @param {Uint8Array} fontBytes any font pdfmake can embed, to reach its font type
 */
export async function drawClustersAsGlyphs(pdfMake, fontBytes) {
  if (installed.has(pdfMake)) return;
  installed.add(pdfMake);
  const prototype = await embeddedFontType(pdfMake, fontBytes);
  const ownEncode = prototype.encode;
  if (typeof ownEncode !== 'function' || typeof prototype.layoutCached !== 'function') return;

  prototype.encode = function encode(text, features) {
    if (!ClusterCodes.suits(this)) return ownEncode.call(this, text, features);
    if (!codesOf.has(this)) codesOf.set(this, new ClusterCodes(this));
    const codes = codesOf.get(this);
    let encoded = [];
    let positions = [];
    // With features the font engine lays the whole text out at once, as pdfkit does.
    for (const piece of features ? [text] : pieces(String(text))) {
      // A piece once drawn is drawn with the same codes again: its codes' texts stay as first set.
      let drawn = features ? undefined : codes.drawn.get(piece);
      if (!drawn) {
        const run = features ? this.layoutRun(piece, features) : this.layoutCached(piece);
        drawn = encodePiece(this, codes, piece, run) ?? encodeAsBefore(this, run);
        if (!features) codes.drawn.set(piece, drawn);
      }
      encoded = encoded.concat(drawn.encoded);
      positions = positions.concat(drawn.positions);
    }
    return [encoded, positions];
  };
}
