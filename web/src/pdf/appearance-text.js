// Text that annotations draw through appearance streams PDF.js does not
// read into text content (stamps, list boxes, check marks and their kin).
// The page's operator list holds each annotation's drawing between its
// begin and end marks; the text operators there are followed with their
// text state, and each shown string becomes a text item in page space, in
// the order it is drawn. A string whose middle falls outside its
// annotation's box is clipped away on the page and is left out.

/** Width units of a glyph per unit of font size. */
const glyphUnits = 1000;

/**
 * @typedef {{str: string, transform: number[], width: number, dir: 'ltr', fontName: string, annotationFont: {name: string}, hasEOL: boolean}} AppearanceItem
 */

/**
 * The text items that the appearances of the annotations `wanted` accepts
 * draw, by annotation id.
 * @param {{fnArray: number[], argsArray: any[]}} opList as `getOperatorList` gives it
 * @param {Record<string, number>} ops PDF.js's `OPS`
 * @param {(id: string) => boolean} wanted
 * @returns {Map<string, AppearanceItem[]>}
 */
export function appearanceItems(opList, ops, wanted) {
  const found = new Map();
  const { fnArray, argsArray } = opList;
  for (let at = 0; at < fnArray.length; at += 1) {
    if (fnArray[at] !== ops.beginAnnotation) continue;
    const [id, rect, transform, matrix] = argsArray[at] ?? [];
    if (typeof id !== 'string' || !wanted(id)) continue;
    const end = fnArray.indexOf(ops.endAnnotation, at + 1);
    const items = annotationText(fnArray, argsArray, at + 1, end < 0 ? fnArray.length : end, ops, multiply(transform ?? identity, matrix ?? identity));
    found.set(id, Array.isArray(rect) && rect.length === 4 ? items.filter((item) => inside(item, rect)) : items);
    if (end > at) at = end;
  }
  return found;
}

const identity = [1, 0, 0, 1, 0, 0];

function multiply(m, n) {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

function freshText() {
  return { matrix: identity, lineX: 0, lineY: 0, x: 0, y: 0 };
}

function annotationText(fnArray, argsArray, from, to, ops, start) {
  const items = [];
  let state = { ctm: start, font: '', size: 0, charSpacing: 0, wordSpacing: 0, hScale: 1, leading: 0, rise: 0 };
  const saved = [];
  let text = freshText();
  const moveText = (x, y) => {
    text.lineX += x;
    text.lineY += y;
    text.x = text.lineX;
    text.y = text.lineY;
  };
  for (let at = from; at < to; at += 1) {
    const fn = fnArray[at];
    const args = argsArray[at] ?? [];
    if (fn === ops.save || fn === ops.paintFormXObjectBegin) {
      saved.push(state);
      state = { ...state };
      if (fn === ops.paintFormXObjectBegin && Array.isArray(args[0])) state.ctm = multiply(state.ctm, args[0]);
    } else if (fn === ops.restore || fn === ops.paintFormXObjectEnd) {
      state = saved.pop() ?? state;
    } else if (fn === ops.transform) {
      state.ctm = multiply(state.ctm, args);
    } else if (fn === ops.beginText) {
      text = freshText();
    } else if (fn === ops.setFont) {
      [state.font, state.size] = [String(args[0] ?? ''), Math.abs(Number(args[1]) || 0)];
    } else if (fn === ops.setTextMatrix) {
      text = { ...freshText(), matrix: Array.from(args.length === 1 ? args[0] : args) };
    } else if (fn === ops.moveText) {
      moveText(args[0], args[1]);
    } else if (fn === ops.setLeadingMoveText) {
      state.leading = args[1];
      moveText(args[0], args[1]);
    } else if (fn === ops.nextLine) {
      moveText(0, state.leading);
    } else if (fn === ops.setLeading) {
      state.leading = -args[0];
    } else if (fn === ops.setCharSpacing) {
      state.charSpacing = args[0];
    } else if (fn === ops.setWordSpacing) {
      state.wordSpacing = args[0];
    } else if (fn === ops.setHScale) {
      state.hScale = args[0] / 100;
    } else if (fn === ops.setTextRise) {
      state.rise = args[0];
    } else if (fn === ops.showText && Array.isArray(args[0])) {
      const space = multiply(state.ctm, text.matrix);
      const across = Math.hypot(space[0], space[1]);
      for (const run of shownRuns(args[0], state)) {
        const transform = multiply(space, [state.size * state.hScale, 0, 0, state.size, text.x + run.from * state.hScale, text.y + state.rise]);
        const width = run.advance * state.hScale * across;
        if (run.str.trim()) items.push({ str: run.str, transform, width, dir: 'ltr', fontName: '', annotationFont: { name: state.font }, hasEOL: true });
      }
      text.x += shownAdvance(args[0], state) * state.hScale;
    }
  }
  return items;
}

/** A gap that a shown string's spacing leaves, in units of the font size, from which its two sides are text items of their own. */
const runGap = 0.2;

/** How far a glyph or a spacing of a shown string moves the pen, in text space. */
function glyphAdvance(glyph, state) {
  if (typeof glyph === 'number') return -(glyph * state.size) / glyphUnits;
  if (!glyph) return 0;
  return ((Number(glyph.width) || 0) * state.size) / glyphUnits + state.charSpacing + (glyph.isSpace ? state.wordSpacing : 0);
}

function shownAdvance(glyphs, state) {
  return glyphs.reduce((sum, glyph) => sum + glyphAdvance(glyph, state), 0);
}

/** The runs of characters of a shown string between wide spacings, each with where it starts and how far it goes, in text space. */
function shownRuns(glyphs, state) {
  const runs = [];
  let run = { str: '', from: 0, advance: 0 };
  let pen = 0;
  for (const glyph of glyphs) {
    const advance = glyphAdvance(glyph, state);
    if (typeof glyph === 'number') {
      if (Math.abs(advance) >= runGap * state.size && run.str) {
        runs.push(run);
        run = { str: '', from: pen + advance, advance: 0 };
      } else if (!run.str) {
        run.from = pen + advance;
      } else {
        run.advance += advance;
      }
    } else if (glyph) {
      run.str += glyph.unicode ?? '';
      run.advance += advance;
    }
    pen += advance;
  }
  if (run.str) runs.push(run);
  return runs;
}

/** Whether the middle of an item's first character's height lies in the box. */
function inside(item, rect) {
  const [a, b, c, d, e, f] = item.transform;
  const x = e + 0.3 * c + 0.05 * a;
  const y = f + 0.3 * d + 0.05 * b;
  const slack = 0.5;
  return x >= Math.min(rect[0], rect[2]) - slack && x <= Math.max(rect[0], rect[2]) + slack && y >= Math.min(rect[1], rect[3]) - slack && y <= Math.max(rect[1], rect[3]) + slack;
}
