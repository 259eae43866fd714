// Text that a page's annotations draw through their appearance streams: the
// values of form fields and the text of free-text notes. The page image
// shows it, but PDF.js leaves it out of the page's text content; it gives
// the lines of such an annotation and where its first line starts. Each
// line becomes a text item of its own, set below the one before, so that
// its words get boxes like the rest of the page.

/** Distance between baselines, in units of the font size. */
const lineSpacing = 1.2;
/** Distance between the entries of a list box, in units of the font size. */
const listLineSpacing = 1.35;
const lineBreak = /\r\n|\r|\n/u;

/**
 * A font description of an annotation's font, from the name of its default
 * appearance, read like the fonts of the page.
 * @typedef {{name: string}} AnnotationFont
 */

/**
 * The text items an annotation's appearance draws, in page space.
 * @param {object} annotation as PDF.js's `getAnnotations` gives it
 * @param {(text: string, size: number) => number} measure width of a text at a size, in the same units
 * @returns {Array<{str: string, transform: number[], width: number, dir: 'ltr', fontName: string, annotationFont: AnnotationFont, hasEOL: boolean}>}
 */
export function annotationItems(annotation, measure) {
  const { rect } = annotation ?? {};
  if (!Array.isArray(rect) || rect.length !== 4 || annotation.hidden || annotation.noView) return [];
  const drawn = drawnLines(annotation);
  if (!drawn) return [];
  const { textPosition, fromTop, listed } = drawn;
  let { lines } = drawn;
  if (!lines.some((line) => line.trim())) return [];
  const [x0, y0, x1, y1] = [Math.min(rect[0], rect[2]), Math.min(rect[1], rect[3]), Math.max(rect[0], rect[2]), Math.max(rect[1], rect[3])];
  const size = fontSize(annotation, y1 - y0, lines.length);
  if (!(size > 0)) return [];
  // A list box shows the entries that fit in it, from the first one chosen
  // when the last one chosen would not be seen from the top.
  if (listed) {
    const rows = (y1 - y0) / (listLineSpacing * size);
    const whole = Math.floor(rows);
    const chosen = drawn.chosen ?? [];
    const first = chosen.length ? Math.min(Math.min(...chosen), Math.max(0, Math.max(...chosen) - whole + 1)) : 0;
    // The last entry may be cut by the box's edge; it counts while half of it shows.
    lines = lines.slice(first, first + Math.max(1, Math.ceil(rows - 0.5 / listLineSpacing)));
  }
  const angle = ((Number(annotation.rotation) || 0) * Math.PI) / 180;
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  const [dx, dy] = Array.isArray(textPosition) ? textPosition : fromTop ? [fieldPadding, y1 - y0 - fieldPadding - size] : [fieldPadding, (y1 - y0 - size) / 2];
  const origin = [x0 + dx, y0 + dy];
  const font = { name: annotation.defaultAppearanceData?.fontName ?? '' };
  const item = (str, u, v) => ({
    str,
    transform: [size * cos, size * sin, -size * sin, size * cos, origin[0] + u * cos - v * sin, origin[1] + u * sin + v * cos],
    width: measure(str, size),
    dir: 'ltr',
    fontName: '',
    annotationFont: font,
    hasEOL: true,
  });
  if (annotation.comb && annotation.maxLen > 0 && lines.length === 1) {
    const value = typeof annotation.fieldValue === 'string' ? annotation.fieldValue : lines[0].replace(/\s+/gu, '');
    return combItems(value, annotation.maxLen, x1 - x0, dx, item, measure, size);
  }
  return lines.map((line, index) => item(line, 0, -index * lineSpacing * size)).filter((line) => line.str.trim());
}

/** Space between a field's border and its text, in points. */
const fieldPadding = 2;

/**
 * The lines an annotation draws: those PDF.js read from its appearance, and
 * for a field whose appearance PDF.js does not read or that has none to
 * read (drawn from its value then), the lines of its value: a text field's
 * text, a combo box's chosen entry, a list box's entries from its top.
 * @param {object} annotation
 * @returns {{lines: string[], textPosition?: number[], fromTop?: boolean, listed?: boolean, chosen?: number[]} | null}
 */
function drawnLines(annotation) {
  const { textContent, textPosition, fieldType, fieldValue } = annotation;
  if (Array.isArray(textContent)) return { lines: textContent.flatMap((line) => (typeof line === 'string' ? line.split(lineBreak) : [])), textPosition };
  if (annotation.subtype !== 'Widget') return null;
  if (fieldType === 'Tx' && typeof fieldValue === 'string' && !annotation.password) {
    return { lines: fieldValue.split(lineBreak), fromTop: Boolean(annotation.multiLine) };
  }
  if (fieldType !== 'Ch' || !Array.isArray(annotation.options)) return null;
  const shown = (value) => annotation.options.find((option) => option.exportValue === value)?.displayValue ?? value;
  if (annotation.combo) {
    const chosen = Array.isArray(fieldValue) ? fieldValue[0] : fieldValue;
    return typeof chosen === 'string' ? { lines: [String(shown(chosen))] } : null;
  }
  const values = Array.isArray(fieldValue) ? fieldValue : [fieldValue];
  const chosen = annotation.options.flatMap((option, index) => (values.includes(option.exportValue) ? [index] : []));
  return { lines: annotation.options.map((option) => String(option.displayValue ?? option.exportValue ?? '')), fromTop: true, listed: true, chosen };
}

/** The declared size of the field's font; when it is left to the viewer (0), the size that fits its lines into the box. */
function fontSize(annotation, height, lineCount) {
  const declared = Number(annotation.defaultAppearanceData?.fontSize);
  if (declared > 0) return declared;
  return Math.min(12, height / (lineCount * lineSpacing));
}

/**
 * A comb field draws each character of its value centred in a cell of its
 * own: each character is an item at its cell, so that every one has its own
 * box. A space leaves its cell empty.
 */
function combItems(value, maxLen, width, dx, item, measure, size) {
  const cell = width / maxLen;
  return [...value]
    .slice(0, maxLen)
    .map((char, index) => item(char, (index + 0.5) * cell - measure(char, size) / 2 - dx, 0))
    .filter((one) => one.str.trim());
}
