// Lays a translation out in lines inside a speech bubble (following the
// bubble's shape row by row) or around the block's own box, choosing the
// largest lettering size that fits.

import { unboundedLimits } from './bubble-analysis.js';

/** The lettering font stack; used at weight 700. */
export const letteringFonts =
  '"Comic Neue", "Comic Sans MS", -apple-system, "Segoe UI", "Helvetica Neue", Arial, "Noto Sans", sans-serif';

/** Languages whose lettering is written in capitals. */
const capitalLanguages = new Set([
  'en', 'fr', 'es', 'de', 'it', 'pt', 'nl', 'ru', 'uk', 'pl',
  'tr', 'vi', 'id', 'sv', 'da', 'fi', 'cs', 'hu', 'ro', 'el',
]);

const lineFactor = 1.12;

/**
 * Whether words of the language are written without spaces between them.
 * @param {string} language
 */
export function isUnspacedLanguage(language) {
  return language === 'zh' || language === 'ja' || language === 'th';
}

/**
 * Where lines of text may go: the area's height and vertical centre, and for
 * a line between two rows its usable width and centre (null where no line
 * may go). Pixels of the page.
 * @param {{width: number}} page
 * @param {object} plan a lettering plan
 * @returns {{height: number, centerY: number, slot: (top: number, bottom: number) => ({width: number, center: number} | null)}}
 */
export function textArea(page, plan) {
  const { x0, y0, x1, y1 } = plan.frame;
  const { cs } = plan;
  if (plan.bubble) {
    const { rows, top, bottom } = plan.bubble;
    const limits = plan.limits ?? unboundedLimits();
    let widest = 0;
    for (const [start, end] of rows.values()) widest = Math.max(widest, end - start);
    const side = widest * 0.1 + 2;
    const inset = (bottom - top) * 0.07 + 2;
    const T = Math.max(top + inset, limits.top);
    const B = Math.min(bottom - inset, limits.bottom);
    return {
      height: B - T,
      centerY: (T + B) / 2,
      slot(t, e) {
        if (t < T - 0.5 || e > B + 0.5) return null;
        let left = -Infinity;
        let right = Infinity;
        for (let row = Math.floor(t); row <= Math.ceil(e); row += 1) {
          const span = rows.get(row);
          if (!span) return null;
          left = Math.max(left, span[0] + side, limits.left);
          right = Math.min(right, span[1] - side, limits.right);
        }
        return right - left > cs ? { width: right - left, center: (left + right) / 2 } : null;
      },
    };
  }
  const boxWidth = x1 - x0;
  const boxHeight = y1 - y0;
  const wanted = Math.max(boxWidth, Math.min(0.4 * page.width, 0.75 * boxHeight)) + 0.4 * cs;
  const middle = (x0 + x1) / 2;
  const left = Math.max(2, middle - wanted / 2);
  const right = Math.min(page.width - 2, middle + wanted / 2);
  const slot = { width: right - left, center: (left + right) / 2 };
  const height = Math.max(boxHeight, 1.3 * cs);
  const centerY = (y0 + y1) / 2;
  return {
    height,
    centerY,
    slot(t, e) {
      return t >= centerY - height / 2 - 0.5 && e <= centerY + height / 2 + 0.5 ? slot : null;
    },
  };
}

/**
 * The words of a text, split at white space, each with its index.
 * @param {string} text
 * @returns {{text: string, i: number}[]}
 */
export function letteringWords(text) {
  return String(text ?? '')
    .split(/\s+/u)
    .filter(Boolean)
    .map((word, i) => ({ text: word, i }));
}

/**
 * Places a word too wide for an empty line: the longest head (2 to length − 1
 * characters) that fits with a hyphen goes on the line, the rest comes back.
 * @returns {null | {head: {text: string, i: number, width: number}, rest: {text: string, i: number, width: number}}}
 */
function splitWord(measure, word, room, hyphen) {
  const characters = Array.from(word.text);
  for (let length = characters.length - 1; length >= 2; length -= 1) {
    const text = characters.slice(0, length).join('') + hyphen;
    const width = measure(text);
    if (width <= room) {
      const rest = characters.slice(length).join('');
      return { head: { text, i: word.i, width }, rest: { text: rest, i: word.i, width: measure(rest) } };
    }
  }
  return null;
}

/**
 * Fits measured words into the fewest lines, centred on the area, that the
 * area's slots take at one font size.
 * @param {(text: string) => number} measure text width in pixels at this size
 * @param {{text: string, i: number, width: number}[]} words
 * @param {{height: number, centerY: number, slot: Function}} area
 * @param {number} size font size, pixels
 * @param {string} language
 * @param {boolean} [hyphenate] whether a word too wide for a line may be split
 * @returns {null | {size: number, lineHeight: number, lines: {words: object[], width: number, x: number, y: number}[]}}
 */
export function fitLines(measure, words, area, size, language, hyphenate = true) {
  const lineHeight = size * lineFactor;
  const spaced = !isUnspacedLanguage(language);
  const space = measure(' ');
  const hyphen = spaced ? '-' : '';
  // Every line of a layout holds a whole word or at least two characters of
  // one, so more lines than this can only be empty ones.
  const mostLines = words.reduce((sum, word) => sum + Array.from(word.text).length, 0) + words.length + 1;
  const unlimited = !Number.isFinite(area.height);

  for (let count = 1; count * lineHeight <= area.height + 0.5 && count <= mostLines; count += 1) {
    const top = area.centerY - (count * lineHeight) / 2;
    const queue = [...words];
    let next = 0;
    let failed = false;
    let unsplittable = false;
    const lines = [];
    for (let k = 0; k < count && !failed; k += 1) {
      const slot = area.slot(top + k * lineHeight, top + (k + 1) * lineHeight);
      if (!slot) {
        failed = true;
        break;
      }
      const line = { words: [], width: 0, x: slot.center, y: top + k * lineHeight };
      while (next < queue.length) {
        const word = queue[next];
        const added = word.width + (line.words.length > 0 && spaced ? space : 0);
        if (line.width + added <= slot.width) {
          line.words.push(word);
          line.width += added;
          next += 1;
          continue;
        }
        if (line.words.length > 0) break;
        const split = hyphenate ? splitWord(measure, word, slot.width, hyphen) : null;
        if (!split) {
          failed = true;
          unsplittable = true;
          break;
        }
        line.words.push(split.head);
        line.width = split.head.width;
        queue[next] = split.rest;
        break;
      }
      lines.push(line);
    }
    if (!failed && next === queue.length) {
      return { size, lineHeight, lines: lines.filter((line) => line.words.length > 0) };
    }
    // Without a height limit more lines never make room for a word that
    // fits no line and cannot be split.
    if (unlimited && unsplittable) return null;
  }
  return null;
}

/**
 * The lettering of a translation in a block: the largest size from 1.05 ×
 * the character size down to max(7, 0.42 × it) that fits, first without
 * splitting words, then with; else the smallest size in as many lines as it
 * takes; else no lines.
 * @param {{width: number, context: CanvasRenderingContext2D}} page the page copy being lettered
 * @param {object} plan
 * @param {string} text
 * @param {string} language
 */
export function layoutLettering(page, plan, text, language) {
  const area = textArea(page, plan);
  const { cs } = plan;
  const shown = capitalLanguages.has(language) ? text.toLocaleUpperCase(language) : text;
  const words = letteringWords(shown);
  const { context } = page;
  const smallest = Math.max(7, 0.42 * cs);
  const sizes = [];
  for (let size = 1.05 * cs; size >= smallest; size *= 0.93) sizes.push(size);

  const measureAt = (size) => {
    context.font = `700 ${size}px ${letteringFonts}`;
    const measure = (part) => context.measureText(part).width;
    return { measure, measured: words.map((word) => ({ ...word, width: measure(word.text) })) };
  };
  for (const hyphenate of [false, true]) {
    for (const size of sizes) {
      const { measure, measured } = measureAt(size);
      const layout = fitLines(measure, measured, area, size, language, hyphenate);
      if (layout) return layout;
    }
  }

  const { measure, measured } = measureAt(smallest);
  const { x0, x1 } = plan.frame;
  const open = {
    height: Infinity,
    centerY: area.centerY,
    slot: (t, e) =>
      area.slot(t, e) ??
      area.slot(area.centerY - smallest, area.centerY + smallest) ?? { width: 4 * cs, center: (x0 + x1) / 2 },
  };
  return (
    fitLines(measure, measured, open, smallest, language, true) ?? {
      size: smallest,
      lineHeight: lineFactor * smallest,
      lines: [],
    }
  );
}
