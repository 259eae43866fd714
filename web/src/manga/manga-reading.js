// Reads the Japanese text of a manga page: the page image becomes a grey copy
// for the native detector and recogniser, the blocks worth reading are read,
// and the results come back as text blocks in reading order. In the reader it
// answers the book page's words of image-only pages and translates such pages,
// handing the translations to the lettering.

import { bridge } from '../core/bridge.js';
import { CancelledError } from '../core/errors.js';
import { showToast } from '../core/ui.js';
import {
  installedModels,
  languageName,
  mangaLanguage,
  mangaModel,
  translateChain,
  translationRoute,
} from '../translate/language-routing.js';
import { letterPage } from './lettering.js';
import { hasJapanese, looksJapanese, looksLatin, splitJapanese } from './japanese-text.js';
import { sortReadingOrder } from './reading-order.js';

export { splitJapanese };

/** The least recognition confidence that is accepted. */
export const minConfidence = 0.75;

/** Read pages kept by a reader (each holds its decoded page image), newest last. */
export const keptMangaReads = 6;

/** Blocks with more pieces than this are sampled before they are read whole. */
const sampledPieces = 12;

/** Line endings of polite Japanese sentences that get a full stop. */
const politeEndings = ['です', 'ます', 'でした', 'ました', 'ません', 'ください'];

/**
 * A decoded page image.
 * @typedef {object} PageImage
 * @property {HTMLCanvasElement} canvas the image at its natural size, drawn at 0, 0
 * @property {CanvasRenderingContext2D} context the canvas's context, made for frequent reading
 * @property {Uint8ClampedArray} rgba the pixels, 4 bytes each, rows top-down
 * @property {Uint8Array} gray one grey byte per pixel: ⌊(299 R + 587 G + 114 B) / 1000⌋
 * @property {number} width pixels
 * @property {number} height pixels
 */

/**
 * A detected block as the native detector answers it, with the text read.
 * Pixels of the page image.
 * @typedef {object} TextBlock
 * @property {number} x
 * @property {number} y
 * @property {number} w
 * @property {number} h
 * @property {boolean} vertical
 * @property {number} charSize
 * @property {number[][]} lines [x, y, w, h] each
 * @property {number[][][]} pieces per line, [x, y, w, h, 0] each; empty for blocks built from pieces
 * @property {string} text
 */

/**
 * @typedef {object} ReadPage
 * @property {PageImage} page
 * @property {TextBlock[]} blocks with text, in reading order
 */

/**
 * Grey value of one pixel, cut to a whole number.
 * @param {number} r
 * @param {number} g
 * @param {number} b
 */
export function grayValue(r, g, b) {
  return Math.floor((r * 299 + g * 587 + b * 114) / 1000);
}

/**
 * The grey copy of RGBA pixels.
 * @param {Uint8ClampedArray | Uint8Array} rgba
 * @returns {Uint8Array}
 */
export function grayPixels(rgba) {
  const gray = new Uint8Array(rgba.length >> 2);
  for (let i = 0, p = 0; i < gray.length; i += 1, p += 4) gray[i] = grayValue(rgba[p], rgba[p + 1], rgba[p + 2]);
  return gray;
}

/**
 * Decodes an image into a canvas of its natural size with its pixels and
 * their grey copy. A decoding failure rejects.
 * @param {string} url
 * @returns {Promise<PageImage>}
 */
export async function loadPageImage(url) {
  const image = new Image();
  image.src = url;
  await image.decode();
  const width = image.naturalWidth;
  const height = image.naturalHeight;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(image, 0, 0);
  const rgba = context.getImageData(0, 0, width, height).data;
  return { canvas, context, rgba, gray: grayPixels(rgba), width, height };
}

/**
 * A block's rectangle as fractions of the page, and its character size as a
 * fraction of the page height.
 * @param {{x: number, y: number, w: number, h: number, charSize: number}} block pixels
 * @param {{width: number, height: number}} page
 */
export function detectionBox(block, page) {
  return {
    x: block.x / page.width,
    y: block.y / page.height,
    w: block.w / page.width,
    h: block.h / page.height,
    size: block.charSize / page.height,
  };
}

function piecesOf(block) {
  return Array.isArray(block.pieces) ? block.pieces : [];
}

function pieceCount(block) {
  return piecesOf(block).reduce((sum, line) => sum + line.length, 0);
}

/** The pieces read to test a long block: the first of its first, middle and last line. */
function samplesOf(block) {
  const lines = piecesOf(block);
  return [lines[0], lines[Math.floor(lines.length / 2)], lines[lines.length - 1]]
    .map((line) => line?.[0])
    .filter(Boolean);
}

function accepted(read) {
  return Boolean(read) && read.confidence >= minConfidence && looksJapanese(read.text);
}

function withPoliteStop(text) {
  return politeEndings.some((ending) => text.endsWith(ending)) ? `${text}。` : text;
}

function enclose(block, [x, y, w, h]) {
  const x1 = Math.max(block.x + block.w, x + w);
  const y1 = Math.max(block.y + block.h, y + h);
  block.x = Math.min(block.x, x);
  block.y = Math.min(block.y, y);
  block.w = x1 - block.x;
  block.h = y1 - block.y;
}

/**
 * Builds text blocks from the reads of one block's pieces, line by line: a
 * line that reads as Latin letters (a page number, a credit) ends the block
 * being built, so the lines around it become two blocks.
 * @param {object} detected
 * @param {{text: string, confidence: number}[][]} lineReads the reads of each line's pieces
 */
function blocksFromLines(detected, lineReads) {
  const built = [];
  let current = null;
  detected.lines.forEach((line, index) => {
    const reads = lineReads[index] ?? [];
    const text = reads.map((read) => read?.text ?? '').join('');
    const confidence = reads.length ? reads.reduce((sum, read) => sum + (read?.confidence ?? 0), 0) / reads.length : 0;
    if (looksLatin(text) && (!hasJapanese(text) || confidence < minConfidence)) {
      current = null;
      return;
    }
    if (!current) {
      const [x, y, w, h] = line;
      current = { ...detected, x, y, w, h, lines: [], pieces: [], text: '' };
      built.push(current);
    }
    enclose(current, line);
    current.lines.push(line);
    if (confidence >= minConfidence) current.text += withPoliteStop(text);
  });
  return built;
}

/**
 * Reads the text blocks of a page image.
 * @param {string | Blob} image the page image: its URL, or its bytes
 * @param {{onDetected?: (boxes: object[]) => void, engine?: {mangaDetect: Function, mangaRead: Function}}} [options]
 *   `engine` answers the detection and recognition (the bridge unless given);
 *   `onDetected` gets the detection boxes once, right after detection
 * @returns {Promise<ReadPage>}
 */
export async function readMangaPage(image, { onDetected, engine = bridge } = {}) {
  const page = typeof image === 'string' ? await loadPageImage(image) : await loadPageBlob(image);
  return readPageBlocks(page, { onDetected, engine });
}

/**
 * Reads the text blocks of a decoded page (see `readMangaPage`).
 * @param {PageImage} page
 * @param {{onDetected?: (boxes: object[]) => void, engine?: {mangaDetect: Function, mangaRead: Function}}} [options]
 * @returns {Promise<ReadPage>}
 */
export async function readPageBlocks(page, { onDetected, engine = bridge } = {}) {
  const { gray, width, height } = page;
  const detected = (await engine.mangaDetect(gray, width, height)) ?? [];
  onDetected?.(detected.map((block) => detectionBox(block, page)));
  if (detected.length === 0) return { page, blocks: [] };

  const pieced = detected.filter((block) => piecesOf(block).length > 0);
  const sampled = pieced.filter((block) => pieceCount(block) > sampledPieces);
  const samples = sampled.map(samplesOf);
  const dropped = new Set();
  if (samples.flat().length > 0) {
    const reads = await engine.mangaRead(gray, width, height, samples.flat());
    let next = 0;
    sampled.forEach((block, index) => {
      const count = samples[index].length;
      const good = reads.slice(next, next + count).filter(accepted).length;
      next += count;
      if (good < 2) dropped.add(block);
    });
  }

  const whole = detected.filter((block) => piecesOf(block).length === 0);
  const kept = pieced.filter((block) => !dropped.has(block));
  const frames = [
    ...whole.map((block) => [block.x, block.y, block.w, block.h]),
    ...kept.flatMap((block) => block.pieces.flat()),
  ];
  const reads = frames.length > 0 ? await engine.mangaRead(gray, width, height, frames) : [];

  const blocks = [];
  whole.forEach((block, index) => {
    const read = reads[index];
    if (read && read.confidence >= minConfidence && hasJapanese(read.text)) blocks.push({ ...block, text: read.text });
  });
  let next = whole.length;
  for (const block of kept) {
    const lineReads = block.pieces.map((line) => {
      const part = reads.slice(next, next + line.length);
      next += line.length;
      return line.map((_, index) => part[index]);
    });
    blocks.push(...blocksFromLines(block, lineReads));
  }
  return { page, blocks: sortReadingOrder(blocks).filter((block) => block.text !== '') };
}

/** Read pages that have finished, so that only those are let go. */
const readsDone = new WeakSet();

/**
 * Decodes a page image given as a blob; its object URL lives only until the
 * image is decoded.
 * @param {Blob} blob
 * @returns {Promise<PageImage>}
 */
async function loadPageBlob(blob) {
  const url = URL.createObjectURL(blob);
  try {
    return await loadPageImage(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Manga reading in the reader: the page reads of the open book (each holds
 * its decoded page image), the words of its image-only pages and their
 * translation, lettered into the page.
 */
export class MangaReading {
  /** page → its read, running or finished; least recently asked first */
  #reads = new Map();
  #port;
  #engine;
  #readPage;

  /**
   * @param {import('../core/reader-port.js').ReaderPort} port
   * @param {object} [options]
   * @param {object} [options.engine] answers detection, recognition and translation (the bridge unless given)
   * @param {typeof readMangaPage} [options.readPage] reads a page image (`readMangaPage` unless given)
   */
  constructor(port, { engine = bridge, readPage = readMangaPage } = {}) {
    this.#port = port;
    this.#engine = engine;
    this.#readPage = readPage;
  }

  /**
   * The read page of a page, read once and shared by every request; a failed
   * read is forgotten so that the next request reads again. Only the latest
   * `keptMangaReads` finished pages are kept.
   * @param {number} page 0-based
   * @param {(boxes: object[]) => void} [onDetected] called only by the request that starts the read
   * @returns {Promise<ReadPage>}
   */
  read(page, onDetected) {
    const reads = this.#reads;
    let read = reads.get(page);
    if (read) {
      reads.delete(page);
      reads.set(page, read);
      return read;
    }
    read = Promise.resolve()
      .then(() => this.#port.book.pageImage(page))
      .then((blob) => this.#readPage(blob, { onDetected, engine: this.#engine }));
    reads.set(page, read);
    read.then(
      () => {
        readsDone.add(read);
        for (const [oldest, kept] of reads) {
          if (reads.size <= keptMangaReads) break;
          if (readsDone.has(kept)) reads.delete(oldest);
        }
      },
      () => {
        if (reads.get(page) === read) reads.delete(page);
      },
    );
    return read;
  }

  /**
   * The words of an image-only page: one per text block, its rectangle as
   * fractions of the page and its whole text.
   * @param {number} page 0-based
   * @returns {Promise<Array<[number, number, number, number, string]>>}
   */
  async imageWords(page) {
    if ((await this.#engine.mangaInstalled()) === false) showToast('Preparing manga reading (first time only)…');
    const { page: image, blocks } = await this.read(page);
    return blocks.map((block) => [
      block.x / image.width,
      block.y / image.height,
      block.w / image.width,
      block.h / image.height,
      block.text,
    ]);
  }

  /**
   * Translates an image-only page: reads its Japanese text, translates it
   * along the route into `target` and letters the translations into the page.
   * @param {number} page 0-based
   * @param {string} target language code
   * @param {object} job
   * @param {boolean} job.visible whether the page is shown now (only then are toasts shown)
   * @param {(items: object[]) => void} job.update shows items at once
   * @param {() => string | null} job.chosen the language the reader shows now
   * @param {(change: number) => void} job.busy counts the translation as running (+1) and done (−1)
   * @returns {Promise<object[]>} the page's translation items
   */
  async translatePage(page, target, { visible, update, chosen, busy }) {
    if (target === mangaLanguage) return [];
    const engine = this.#engine;
    let counted = false;
    try {
      const route = translationRoute(mangaLanguage, target);
      const [installed, mangaReady] = await Promise.all([installedModels(engine), engine.mangaInstalled()]);
      if (!route || route.some((step) => step.model !== mangaModel && !installed.has(step.model))) {
        if (visible) showToast(`Add ${languageName(target)} in Settings › Translation to translate this page.`);
        return [];
      }
      if (visible && (!mangaReady || !installed.has(mangaModel))) showToast('Preparing manga translation (first time only)…');
      busy(1);
      counted = true;

      const read = await this.read(page, (boxes) => update(boxes.map((box) => ({ ...box, pending: true }))));
      const { page: image, blocks } = read;
      if (blocks.length === 0) {
        update([]);
        return [];
      }
      if (chosen() === target) update(blocks.map((block) => ({ ...detectionBox(block, image), pending: true })));
      const sentences = blocks.map((block) => splitJapanese(block.text));
      const translated = await translateChain(route, sentences.flat(), engine);
      let next = 0;
      const translations = sentences.map((list) => {
        const own = translated.slice(next, next + list.length);
        next += list.length;
        return own.join(' ');
      });
      return await letterPage(read, translations, target);
    } catch (error) {
      // A read cancelled because the book closed is no failure to tell anyone about.
      if (visible && !(error instanceof CancelledError)) showToast(`Translation failed: ${error.message}`);
      throw error;
    } finally {
      if (counted) busy(-1);
    }
  }

  /** Lets go of every page read. */
  clear() {
    this.#reads.clear();
  }
}
