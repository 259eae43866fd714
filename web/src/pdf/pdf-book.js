// The PDF engine: opens a document from its bytes and serves its page size,
// page images, thumbnails, cover, text-free backdrops and word boxes. Each
// document has its own PDF.js worker and its own job queue.
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pdfWorkerURL } from './pdf-worker-url.js';
import { browserCanvasKit } from './canvas-kit.js';
import { PdfJobQueue, jobPriority } from './job-queue.js';
import { CancelledError } from '../core/errors.js';
import {
  canvasSize,
  coverLongSide,
  dominantPageSize,
  fitRect,
  pageImageSize,
  pagesForSize,
  thumbnailLongSide,
} from './page-geometry.js';
import { itemWordBoxes } from './word-boxes.js';
import { readTextItems } from './text-items.js';
import { readType1Encodings } from './type1-encodings.js';
import { textlessContext } from './textless-context.js';

export { PdfJobQueue, jobPriority } from './job-queue.js';
export { dominantPageSize, fitRect, pageImageSize } from './page-geometry.js';

pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerURL;

const jpegQuality = 0.85;
/** Page images kept as blobs for pages that come back soon (see `pageImage`). */
const keptImages = 16;

/**
 * Options PDF.js opens every document with. The fonts' extra properties
 * carry their encodings, through which glyphs without a Unicode map are read.
 */
export const documentOptions = Object.freeze({
  cMapUrl: '/pdfjs/cmaps/',
  cMapPacked: true,
  standardFontDataUrl: '/pdfjs/standard_fonts/',
  isEvalSupported: false,
  useSystemFonts: true,
  fontExtraProperties: true,
});

/**
 * Opens a PDF document.
 * @param {Uint8Array | ArrayBuffer} bytes the whole file
 * @param {object} [options]
 * @param {import('./canvas-kit.js').CanvasKit} [options.canvasKit] where pages are drawn (the web view's canvases by default)
 * @param {object} [options.documentOptions] replaces entries of `documentOptions` (asset locations outside the web view)
 * @returns {Promise<PdfBook>} fails with "This PDF is protected by a password.",
 *   "This file is not a valid PDF or is damaged." or "This PDF has no pages."
 */
export async function loadPdf(bytes, options = {}) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const task = pdfjs.getDocument({ ...documentOptions, ...options.documentOptions, data });
  let doc;
  try {
    doc = await task.promise;
  } catch (error) {
    task.destroy().catch(() => {});
    if (error?.name === 'PasswordException') throw new Error('This PDF is protected by a password.');
    throw new Error('This file is not a valid PDF or is damaged.');
  }
  if (doc.numPages < 1) {
    await doc.destroy().catch(() => {});
    throw new Error('This PDF has no pages.');
  }
  let pageSize;
  try {
    const sizes = [];
    for (let number = 1; number <= Math.min(doc.numPages, pagesForSize); number += 1) {
      const page = await doc.getPage(number);
      const { width, height } = page.getViewport({ scale: 1 });
      sizes.push({ width, height });
    }
    pageSize = dominantPageSize(sizes);
  } catch {
    await doc.destroy().catch(() => {});
    throw new Error('This file is not a valid PDF or is damaged.');
  }
  return new PdfBook(doc, pageSize, options.canvasKit ?? browserCanvasKit);
}

/**
 * A page's text items and font styles. Read from the stream by hand: the
 * web view's streams cannot be iterated with for await.
 */
async function readTextContent(page) {
  const reader = page.streamTextContent().getReader();
  const content = { items: [], styles: Object.create(null) };
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return content;
    Object.assign(content.styles, value.styles);
    for (const item of value.items) content.items.push(item);
  }
}

/** One opened document. Page indices are 0-based. */
export class PdfBook {
  /** @type {any} the PDF.js document */
  doc;
  /** @type {number} */
  pageCount;
  /** @type {import('./page-geometry.js').PageSize} the book page */
  pageSize;

  #queue = new PdfJobQueue();
  #kit;
  /** @type {Map<number, string>} */
  #pageImages = new Map();
  /** @type {Map<number, Promise<string>>} */
  #pageRequests = new Map();
  /** @type {Map<number, Promise<import('./word-boxes.js').WordBox[]>>} */
  #wordLists = new Map();
  /** @type {Map<number, Promise<string>>} */
  #thumbnails = new Map();
  /** @type {Map<number, Promise<string>>} */
  #textless = new Map();
  #measuring = null;
  /** @type {Promise<Map<string, string[]>> | null} */
  #type1Encodings = null;
  #wordsDone = new Set();
  #urgentAsked = new Set();
  #urls = new Set();
  /** @type {Map<string, Promise<Blob>>} page images being rendered, by page and size */
  #imageRequests = new Map();
  /** @type {Map<string, Blob>} the latest page images, oldest first */
  #recentImages = new Map();
  #destroyed = false;

  /**
   * @param {any} doc
   * @param {import('./page-geometry.js').PageSize} pageSize
   * @param {import('./canvas-kit.js').CanvasKit} kit
   */
  constructor(doc, pageSize, kit) {
    this.doc = doc;
    this.pageCount = doc.numPages;
    this.pageSize = pageSize;
    this.#kit = kit;
  }

  /**
   * The page fitted into the book page, 2000 pixels on its long side.
   * @param {number} index
   * @returns {Promise<string>} an object URL of a JPEG
   */
  pageURL(index) {
    if (this.#destroyed) return Promise.reject(new CancelledError());
    const made = this.#pageImages.get(index);
    if (made) return Promise.resolve(made);
    const pending = this.#pageRequests.get(index);
    if (pending) return pending;
    const request = this.#queue
      .run(jobPriority.page, () => this.#renderPage(index, () => pageImageSize, this.pageSize))
      .then((blob) => {
        const url = this.#keepURL(blob);
        this.#pageRequests.delete(index);
        if (!this.#destroyed) this.#pageImages.set(index, url);
        return url;
      })
      .catch((error) => {
        this.#pageRequests.delete(index);
        throw error;
      });
    this.#pageRequests.set(index, request);
    return request;
  }

  /**
   * The page fitted into the book page, `longSide` pixels on its long side,
   * as JPEG. Unlike `pageURL` nothing stays registered: the caller makes and
   * releases its own object URL, so a page image lives only as long as
   * someone shows it. The latest few are kept for pages that come back soon;
   * concurrent calls for one page and size share one render.
   * @param {number} index
   * @param {number} [longSide] pixels, rounded to a whole number
   * @returns {Promise<Blob>}
   */
  pageImage(index, longSide = pageImageSize) {
    const side = Math.max(1, Math.round(longSide));
    return this.#keptImage(`${index}@${side}`, () => this.#renderPage(index, () => side, this.pageSize));
  }

  /**
   * `textlessURL` as a JPEG blob of its own (see `pageImage`).
   * @param {number} index
   * @returns {Promise<Blob>}
   */
  textlessImage(index) {
    return this.#keptImage(`${index}@text-free`, () => this.#renderPage(index, () => pageImageSize, this.pageSize, true));
  }

  /**
   * The page image without the text drawn as text (the backdrop of a translation).
   * @param {number} index
   * @returns {Promise<string>}
   */
  textlessURL(index) {
    return this.#cachedImage(this.#textless, index, jobPriority.page, () =>
      this.#renderPage(index, () => pageImageSize, this.pageSize, true),
    );
  }

  /**
   * The page at its own proportions, `width` pixels wide. Cached per page:
   * the width of the first call counts.
   * @param {number} index
   * @param {number} [width]
   * @returns {Promise<string>}
   */
  thumbnailURL(index, width = 240) {
    return this.#cachedImage(this.#thumbnails, index, jobPriority.thumbnail, () =>
      this.#renderPage(index, (own) => thumbnailLongSide(own, width), null),
    );
  }

  /**
   * The first page in the book's proportions, `width` pixels wide, rendered anew.
   * @param {number} [width]
   * @returns {Promise<Uint8Array>} JPEG bytes
   */
  cover(width = 420) {
    // Kept through `destroy`: a reader closed at once still leaves its cover.
    return this.#queue.run(
      jobPriority.thumbnail,
      async () => {
        const blob = await this.#renderPage(0, () => coverLongSide(this.pageSize, width), this.pageSize);
        return new Uint8Array(await blob.arrayBuffer());
      },
      { keep: true },
    );
  }

  /**
   * The page's words with their boxes and styles. The first call queues the
   * extraction; an urgent call for a page not done yet queues one more at
   * page priority (once), which answers it and every later call.
   * @param {number} index
   * @param {boolean} [urgent]
   * @returns {Promise<import('./word-boxes.js').WordBox[]>}
   */
  words(index, urgent = false) {
    if (this.#destroyed) return Promise.reject(new CancelledError());
    const cached = this.#wordLists.get(index);
    const asksUrgent = urgent && !this.#wordsDone.has(index) && !this.#urgentAsked.has(index);
    if (cached && !asksUrgent) return cached;
    if (urgent) this.#urgentAsked.add(index);
    const request = this.#queue
      .run(urgent ? jobPriority.page : jobPriority.text, () => this.#extractWords(index))
      .then(
        (words) => {
          this.#wordsDone.add(index);
          return words;
        },
        (error) => {
          if (this.#wordLists.get(index) === request) {
            this.#wordLists.delete(index);
            this.#urgentAsked.delete(index);
          }
          throw error;
        },
      );
    this.#wordLists.set(index, request);
    return request;
  }

  /**
   * Cancels waiting jobs, releases every image and ends the document's
   * worker once a running job and the covers still asked for are done.
   */
  destroy() {
    this.#destroyed = true;
    this.#queue.clear();
    for (const url of this.#urls) URL.revokeObjectURL(url);
    this.#urls.clear();
    this.#pageImages.clear();
    this.#pageRequests.clear();
    this.#wordLists.clear();
    this.#thumbnails.clear();
    this.#textless.clear();
    this.#wordsDone.clear();
    this.#urgentAsked.clear();
    this.#imageRequests.clear();
    this.#recentImages.clear();
    this.#queue.idle().then(() => this.doc.destroy().catch(() => {}));
  }

  #keptImage(key, render) {
    if (this.#destroyed) return Promise.reject(new CancelledError());
    const kept = this.#recentImages.get(key);
    if (kept) {
      this.#recentImages.delete(key);
      this.#recentImages.set(key, kept);
      return Promise.resolve(kept);
    }
    const pending = this.#imageRequests.get(key);
    if (pending) return pending;
    const request = this.#queue.run(jobPriority.page, render).then(
      (blob) => {
        this.#imageRequests.delete(key);
        if (this.#destroyed) throw new CancelledError();
        this.#recentImages.set(key, blob);
        for (const oldest of this.#recentImages.keys()) {
          if (this.#recentImages.size <= keptImages) break;
          this.#recentImages.delete(oldest);
        }
        return blob;
      },
      (error) => {
        this.#imageRequests.delete(key);
        throw error;
      },
    );
    this.#imageRequests.set(key, request);
    return request;
  }

  #cachedImage(cache, index, priority, render) {
    if (this.#destroyed) return Promise.reject(new CancelledError());
    const cached = cache.get(index);
    if (cached) return cached;
    const request = this.#queue
      .run(priority, render)
      .then((blob) => this.#keepURL(blob))
      .catch((error) => {
        if (cache.get(index) === request) cache.delete(index);
        throw error;
      });
    cache.set(index, request);
    return request;
  }

  // An image that arrives after destroy is never handed out: a URL released
  // before its image loaded would fail to load.
  #keepURL(blob) {
    if (this.#destroyed) throw new CancelledError();
    const url = URL.createObjectURL(blob);
    this.#urls.add(url);
    return url;
  }

  /**
   * Renders a page into a white canvas and answers it as JPEG.
   * @param {number} index
   * @param {(own: {width: number, height: number}) => number} longSideOf pixels, from the page's own size
   * @param {{width: number, height: number} | null} fitSize the box the page is fitted into, or its own size
   * @param {boolean} [withoutText]
   * @returns {Promise<Blob>}
   */
  async #renderPage(index, longSideOf, fitSize, withoutText = false) {
    const page = await this.doc.getPage(index + 1);
    const own = page.getViewport({ scale: 1 });
    const target = fitSize ?? own;
    const size = canvasSize(target, longSideOf(own));
    const canvas = this.#kit.createCanvas(size.width, size.height);
    try {
      const context = canvas.getContext('2d', { alpha: false });
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, size.width, size.height);
      const place = fitRect(own, target);
      const scale = (place.width * size.width) / own.width;
      try {
        await page.render({
          canvas: null,
          canvasContext: withoutText ? textlessContext(context) : context,
          viewport: page.getViewport({ scale }),
          transform: [1, 0, 0, 1, place.x * size.width, place.y * size.height],
          background: '#ffffff',
        }).promise;
      } finally {
        page.cleanup();
      }
      const blob = await this.#kit.toJPEG(canvas, jpegQuality);
      if (!blob) throw new Error('render failed');
      return blob;
    } finally {
      this.#kit.release(canvas);
    }
  }

  #measureText(text, sizePx, family) {
    if (!this.#measuring) this.#measuring = this.#kit.createCanvas(1, 1).getContext('2d');
    this.#measuring.font = `${sizePx}px ${family}`;
    return this.#measuring.measureText(text).width;
  }

  /** The built-in encodings of the document's Type 1 programs, read once from the file. */
  #programEncodings() {
    this.#type1Encodings ??= this.doc
      .getData()
      .then((bytes) => readType1Encodings(bytes))
      .catch(() => new Map());
    return this.#type1Encodings;
  }

  async #extractWords(index) {
    const page = await this.doc.getPage(index + 1);
    try {
      const viewport = page.getViewport({ scale: 1 });
      const content = await readTextContent(page);
      // Loads the page's fonts, so that their descriptions can be read below.
      await page.getOperatorList().catch(() => {});
      const place = fitRect(viewport, this.pageSize);
      const { items, fonts } = await readTextItems(page, content.items, () => this.#programEncodings());
      const measure = (text, sizePx, family) => this.#measureText(text, sizePx, family);
      const boxes = [];
      for (const item of items) {
        const font = { flags: fonts.get(item.fontName).flags, family: content.styles[item.fontName]?.fontFamily };
        for (const box of itemWordBoxes(item, { viewport, place }, font, measure)) boxes.push(box);
      }
      return boxes;
    } finally {
      page.cleanup();
    }
  }
}
