// Keeps the shapes of words from one layout to the next.
//
// The font engine shapes every distinct word of a document once and keeps the
// result for that document only. A long book is laid out in parts, each a
// document of its own, so each part shaped again the words the parts before it
// had shaped; for a script whose shaping is heavy (Devanagari: reordering,
// conjuncts, many substitution steps per word) that was most of the time the
// layout took. The shapes depend only on the font file and the word, so they
// are kept per font file, as long as the same bytes are handed to the layout
// (the built-in font, and the system fonts the layout worker keeps), up to a
// bound on the words kept.
import { embeddedFontType } from './pdfmake-kit.js';

/** The most words kept per font; past it the font's words start afresh. */
const maxKeptWords = 200_000;

const installed = new WeakSet();

/**
 * Makes pdfmake's documents share the shapes of words per font file.
 * Installed once per pdfmake.
 * @param {object} pdfMake
 * @param {Uint8Array} fontBytes any font pdfmake can embed, to reach its font type
 */
export async function keepShapesAcrossLayouts(pdfMake, fontBytes) {
  if (installed.has(pdfMake)) return;
  installed.add(pdfMake);
  const prototype = await embeddedFontType(pdfMake, fontBytes);
  const ownCache = prototype.layoutCached;
  if (typeof ownCache !== 'function' || typeof prototype.layoutRun !== 'function') return;

  /** @type {WeakMap<object, Map<string, Map<string, any>>>} the words of each font file, by face */
  const byFile = new WeakMap();
  /** @type {WeakMap<object, Map<string, any>|null>} the kept words of each embedded font */
  const ofFont = new WeakMap();

  /** The words kept for an embedded font's face, or null when its file cannot be told apart. */
  function shapesOf(embedded) {
    if (ofFont.has(embedded)) return ofFont.get(embedded);
    const file = embedded.font?.stream?.buffer;
    const face = embedded.font?.postscriptName;
    let shapes = null;
    if (file && typeof file === 'object' && typeof face === 'string') {
      if (!byFile.has(file)) byFile.set(file, new Map());
      const faces = byFile.get(file);
      if (!faces.has(face)) faces.set(face, new Map());
      shapes = faces.get(face);
    }
    ofFont.set(embedded, shapes);
    return shapes;
  }

  prototype.layoutCached = function layoutCached(text) {
    // A document that asked for no cache gets none.
    const shapes = this.layoutCache ? shapesOf(this) : null;
    if (!shapes) return ownCache.call(this, text);
    let run = shapes.get(text);
    if (run === undefined) {
      run = this.layoutRun(text);
      if (shapes.size >= maxKeptWords) shapes.clear();
      shapes.set(text, run);
    }
    return run;
  };
}
