// Preparing a text page for translation: its word boxes laid out into
// paragraph blocks with their type style and alignment, a block's text cut
// into sentences, and each block's ink and paper colour read from the page.
// All positions are fractions of the page; `size` and `lineHeight` fractions
// of its height.
import { joinWords, joinsClosely } from '../text/cjk-text.js';

/**
 * One paragraph laid out from word boxes.
 * @typedef {object} TextBlock
 * @property {number} x
 * @property {number} y
 * @property {number} w
 * @property {number} h
 * @property {string} text
 * @property {number} size
 * @property {number} lineHeight
 * @property {string} family
 * @property {boolean} bold
 * @property {boolean} italic
 * @property {'left'|'right'|'center'|'justify'} align
 * @property {number} indent
 * @property {number} maxH
 */

const letter = /\p{L}/u;
const endsInHyphen = /\p{L}-$/u;
const startsLowerCase = /^\p{Ll}/u;

/**
 * The key with the largest total weight; of equal totals the first met wins.
 * @param {Array<[string, number]>} list
 * @returns {string|undefined}
 */
export function majority(list) {
  const totals = new Map();
  for (const [key, weight] of list) totals.set(key, (totals.get(key) ?? 0) + weight);
  let best;
  let bestTotal = -Infinity;
  for (const [key, total] of totals) {
    if (total > bestTotal) {
      best = key;
      bestTotal = total;
    }
  }
  return best;
}

const right = (box) => box.x + box.w;
const bottom = (box) => box.y + box.h;
const centre = (box) => box.x + box.w / 2;
const spread = (values) => (values.length === 0 ? 0 : Math.max(...values) - Math.min(...values));

function widen(box, other) {
  const x = Math.min(box.x, other.x);
  const y = Math.min(box.y, other.y);
  box.w = Math.max(right(box), right(other)) - x;
  box.h = Math.max(bottom(box), bottom(other)) - y;
  box.x = x;
  box.y = y;
}

/** A word this many times taller than its line, or the line than the word, is a drop capital beside it. */
const capitalHeight = 2;

const farTaller = (a, b) => a > capitalHeight * b || b > capitalHeight * a;

function groupLines(words) {
  const lines = [];
  for (const [x, y, w, h, text, style] of words) {
    const word = { x, y, w, h };
    const line = lines.at(-1);
    // A drop capital stays a line of its own, whether it comes before or
    // after its paragraph's first line, so that it joins the first word.
    const joins =
      line &&
      !farTaller(h, line.h) &&
      Math.abs(y + h / 2 - (line.y + line.h / 2)) < 0.5 * Math.max(h, line.h) &&
      x > right(line) - h &&
      x - right(line) < 4 * h;
    const entry = { text: String(text ?? ''), style: style ?? {} };
    if (joins) {
      widen(line, word);
      line.words.push(entry);
    } else {
      lines.push({ ...word, words: [entry] });
    }
  }
  return lines;
}

function groupParagraphs(lines) {
  const paragraphs = [];
  for (const line of lines) {
    const paragraph = paragraphs.at(-1);
    if (paragraph) {
      const last = paragraph.lines.at(-1);
      const gap = line.y - bottom(last);
      const similar = Math.abs(line.h - last.h) < 0.35 * last.h;
      const overlap = line.x < right(paragraph) && right(line) > paragraph.x;
      const indented = line.x > paragraph.x + 0.9 * line.h && right(line) > right(paragraph) - line.h;
      if (similar && overlap && !indented && gap > -0.6 * line.h && gap < 0.9 * line.h) {
        widen(paragraph, line);
        paragraph.lines.push(line);
        continue;
      }
    }
    paragraphs.push({ x: line.x, y: line.y, w: line.w, h: line.h, lines: [line] });
  }
  return paragraphs;
}

function joinLines(lines) {
  let text = '';
  for (const [index, line] of lines.entries()) {
    const lineText = joinWords(line.words.map((word) => word.text));
    if (index === 0) text = lineText;
    else if (endsInHyphen.test(text) && startsLowerCase.test(lineText)) text = text.slice(0, -1) + lineText;
    else if (joinsClosely(text, lineText)) text += lineText;
    else text = `${text} ${lineText}`;
  }
  return text;
}

function alignment(paragraph, size) {
  const { lines } = paragraph;
  if (lines.length === 1) {
    return Math.abs(centre(paragraph) - 0.5) < 0.03 && paragraph.w < 0.7 ? 'center' : 'left';
  }
  const tolerance = 0.8 * size;
  const tested = lines.length >= 3 ? lines.slice(1, -1) : lines;
  const firstIndented = lines[0].x - paragraph.x > tolerance;
  const rightGap = (line) => right(paragraph) - right(line);
  if (firstIndented || spread(tested.map((line) => line.x - paragraph.x)) < tolerance) {
    return lines.length > 2 && spread(lines.slice(0, -1).map(rightGap)) < tolerance ? 'justify' : 'left';
  }
  if (spread(tested.map(rightGap)) < tolerance) return 'right';
  if (spread(tested.map((line) => centre(line) - centre(paragraph))) < tolerance) return 'center';
  return 'left';
}

function blockOf(paragraph) {
  const { lines } = paragraph;
  const words = lines.flatMap((line) => line.words);
  const text = joinLines(lines);
  const sizes = words
    .map((word) => word.style.size)
    .filter((size) => typeof size === 'number' && size !== 0)
    .sort((a, b) => a - b);
  const size = sizes.length > 0 ? sizes[Math.floor(sizes.length / 2)] : 0.85 * lines[0].h;
  const lettersWhere = (test) => words.filter(test).reduce((sum, word) => sum + word.text.length, 0);
  const pitch = lines.length > 1 ? (lines.at(-1).y - lines[0].y) / (lines.length - 1) : 1.2 * size;
  const firstIndent = lines[0].x - paragraph.x;
  return {
    x: paragraph.x,
    y: paragraph.y,
    w: paragraph.w,
    h: paragraph.h,
    text,
    size,
    lineHeight: Math.max(pitch, 1.05 * size),
    family: majority(words.map((word) => [word.style.family ?? 'serif', word.text.length])) ?? 'serif',
    bold: lettersWhere((word) => word.style.bold) > text.length / 2,
    italic: lettersWhere((word) => word.style.italic) > text.length / 2,
    align: alignment(paragraph, size),
    indent: lines.length > 1 && firstIndent > 0.8 * size ? firstIndent : 0,
    maxH: 0,
  };
}

const isCapitalLetter = (text) => text.length === 1 && /\p{Lu}/u.test(text);
const allCapitals = (word) => /\p{Lu}/u.test(word) && !/\p{Ll}/u.test(word);

function mergeDropCapitals(blocks) {
  for (let index = blocks.length - 1; index >= 0; index -= 1) {
    const capital = blocks[index];
    const letterText = capital.text.trim();
    if (!isCapitalLetter(letterText)) continue;
    const edge = right(capital);
    const target = blocks.find(
      (block) =>
        block !== capital &&
        block.x >= edge - 0.01 &&
        block.x - edge < 0.05 &&
        block.y < bottom(capital) &&
        bottom(block) > capital.y &&
        block.size < 0.7 * capital.size,
    );
    if (!target) continue;
    const [first, ...rest] = target.text.split(' ');
    target.text = [letterText + (allCapitals(first) ? first.toLowerCase() : first), ...rest].join(' ');
    const blockRight = right(target);
    const blockBottom = Math.max(bottom(target), bottom(capital));
    target.x = capital.x;
    target.y = Math.min(target.y, capital.y);
    target.w = blockRight - target.x;
    target.h = blockBottom - target.y;
    blocks.splice(index, 1);
  }
}

function setRoomBelow(blocks) {
  for (const block of blocks) {
    let limit = Infinity;
    for (const other of blocks) {
      if (other === block) continue;
      if (other.y >= bottom(block) - 0.002 && other.x < right(block) && right(other) > block.x) {
        limit = Math.min(limit, other.y - 0.004);
      }
    }
    if (limit === Infinity) limit = 0.97;
    block.maxH = Math.max(block.h, limit - block.y);
  }
}

/**
 * Lays a page's word boxes out into paragraph blocks, in reading order.
 * Blocks without a letter are dropped; a drop capital joins its paragraph.
 * @param {Array<Array<any>>} words [x, y, w, h, text, style] in reading order
 * @returns {TextBlock[]}
 */
export function layoutBlocks(words) {
  const blocks = groupParagraphs(groupLines(words ?? []))
    .map(blockOf)
    .filter((block) => letter.test(block.text));
  mergeDropCapitals(blocks);
  setRoomBelow(blocks);
  return blocks;
}

const sentencePattern = /[^.!?。！？]+(?:[.!?。！？]+["'»”)\]]*\s*|$)/gu;

/**
 * Cuts a text into sentences, each keeping its terminators and closing
 * quotes. A text without a sentence in it stays one; an empty text gives none.
 * @param {string} text
 * @returns {string[]}
 */
export function splitSentences(text) {
  const source = String(text ?? '');
  const sentences = [...source.matchAll(sentencePattern)].map((match) => match[0].trim()).filter(Boolean);
  if (sentences.length > 0) return sentences;
  const whole = source.trim();
  return whole ? [whole] : [];
}

/** Width of the copy of the page that colours are read from, in pixels. */
export const sampleWidth = 700;

const rgbText = (rgb) => `rgb(${rgb.map((value) => Math.round(value)).join(', ')})`;
const emptyColors = { color: 'rgb(20, 20, 20)', background: 'rgb(255, 255, 255)' };

/** A bin far from the paper counts as the ink's core when it holds this share of the far pixels. */
const inkShare = 0.02;

/**
 * The ink among the bins far from the paper (in count order). Small type is
 * mostly edge pixels blended with the paper, so the most frequent far bin is
 * a pale blend; the ink is the farthest bin that still holds a fair share.
 */
function inkOf(far, distance) {
  if (far.length === 0) return null;
  const total = far.reduce((sum, bin) => sum + bin.count, 0);
  let ink = null;
  for (const bin of far) {
    if (bin.count < inkShare * total) continue;
    if (!ink || distance(bin.rgb) > distance(ink.rgb)) ink = bin;
  }
  return (ink ?? far[0]).rgb;
}

/**
 * The ink and paper colour of one block from RGBA pixels of the page.
 * @param {Uint8ClampedArray|number[]} data RGBA rows, top-down
 * @param {number} width of the pixel rows
 * @param {number} height
 * @param {{x: number, y: number, w: number, h: number}} block fractions of the page
 * @returns {{color: string, background: string}} CSS colour texts
 */
export function blockColors(data, width, height, block) {
  const left = Math.max(0, Math.floor(block.x * width) - 2);
  const rightEdge = Math.min(width, Math.ceil((block.x + block.w) * width) + 2);
  const top = Math.max(0, Math.floor(block.y * height) - 2);
  const bottomEdge = Math.min(height, Math.ceil((block.y + block.h) * height) + 2);
  if (rightEdge <= left || bottomEdge <= top) return { ...emptyColors };

  const bins = new Map();
  for (let row = top; row < bottomEdge; row += 1) {
    for (let column = left; column < rightEdge; column += 1) {
      const offset = (row * width + column) * 4;
      const r = data[offset];
      const g = data[offset + 1];
      const b = data[offset + 2];
      const key = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
      let bin = bins.get(key);
      if (!bin) {
        bin = { count: 0, r: 0, g: 0, b: 0 };
        bins.set(key, bin);
      }
      bin.count += 1;
      bin.r += r;
      bin.g += g;
      bin.b += b;
    }
  }
  // Map order is the order of first meeting; the sort is stable.
  const ordered = [...bins.values()]
    .sort((a, b) => b.count - a.count)
    .map((bin) => ({ count: bin.count, rgb: [bin.r / bin.count, bin.g / bin.count, bin.b / bin.count] }));
  const background = ordered[0].rgb;
  const distance = (rgb) => Math.hypot(rgb[0] - background[0], rgb[1] - background[1], rgb[2] - background[2]);
  const luminance = 0.299 * background[0] + 0.587 * background[1] + 0.114 * background[2];
  const ink = inkOf(ordered.filter((bin) => distance(bin.rgb) > 90), distance);
  return { color: rgbText(ink ?? (luminance > 128 ? [20, 20, 20] : [240, 240, 240])), background: rgbText(background) };
}

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The page image could not be loaded.'));
    image.src = url;
  });
}

/**
 * Copies each block with the `color` and `background` of its part of the
 * page image. Rejects when the image cannot be loaded or decoded.
 * @template {{x: number, y: number, w: number, h: number}} B
 * @param {string} url the page image
 * @param {B[]} blocks
 * @returns {Promise<Array<B & {color: string, background: string}>>}
 */
export async function sampleColors(url, blocks) {
  const image = await loadImage(url);
  if (!image.naturalWidth || !image.naturalHeight) throw new Error('The page image could not be decoded.');
  const width = sampleWidth;
  const height = Math.max(1, Math.round((sampleWidth * image.naturalHeight) / image.naturalWidth));
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(image, 0, 0, width, height);
  const { data } = context.getImageData(0, 0, width, height);
  return blocks.map((block) => ({ ...block, ...blockColors(data, width, height, block) }));
}
