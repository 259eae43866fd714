// The PDF engine: opens a document from its bytes and serves its page size,
// page images, thumbnails, cover, text-free backdrops and word boxes. Each
// document lives in a worker of its own and has its own job queue.
import { browserCanvasKit } from './canvas-kit.js';
import { PdfJobQueue, jobPriority } from './job-queue.js';
import { CancelledError } from '../core/errors.js';
import { coverLongSide, pageImageSize } from './page-geometry.js';
import { openInWorker, startWorker, workerPagesUsable } from './worker-pages.js';
import { PageTooSlowError } from './engine-errors.js';

export { PdfJobQueue, jobPriority } from './job-queue.js';
export { dominantPageSize, fitRect, pageImageSize } from './page-geometry.js';

/** Page images kept as blobs for pages that come back soon (see `pageImage`). */
const keptImages = 16;

/**
 * Opens a PDF document. In the web view the document lives in a worker of
 * its own, where its pages are drawn and read; given a canvas kit or
 * document options (outside a browser) it lives in this thread.
 * @param {Uint8Array | ArrayBuffer} bytes the whole file (handed over: the caller's copy is emptied)
 * @param {object} [options]
 * @param {import('./canvas-kit.js').CanvasKit} [options.canvasKit] where pages are drawn
 * @param {object} [options.documentOptions] replaces entries of `documentOptions` (asset locations outside the web view)
 * @param {Promise<Worker | null>} [options.worker] a worker from `startEngineWorker`, taken in place of a new one
 * @returns {Promise<PdfBook>} fails with "This PDF is protected by a password.",
 *   "This file is not a valid PDF or is damaged." or "This PDF has no pages."
 */
export async function loadPdf(bytes, options = {}) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const here = Boolean(options.canvasKit || options.documentOptions) || !workerPagesUsable();
  const started = options.worker;
  if (here) started?.then((worker) => worker?.terminate());
  const pages = (!here && (await openInWorker(data, started ? { started } : {}))) || (await openHere(data, options));
  return new PdfBook(pages);
}

/**
 * Starts the engine's worker ahead of an opening (`loadPdf`'s `worker`):
 * loading its scripts takes a while, which a book opened at launch need not
 * wait for.
 * @returns {Promise<Worker | null> | null} null where pages are not drawn in a worker
 */
export function startEngineWorker() {
  return workerPagesUsable() ? startWorker() : null;
}

/**
 * Opens the document in this thread. PDF.js takes the bytes over, so a copy
 * stays for the one more try a damaged or locked file may need; it goes once
 * the document is open.
 */
async function openHere(data, options) {
  const { openDocument } = await import('./document-pages.js');
  const source = new Blob([data]);
  const fileAgain = async () => new Uint8Array(await source.arrayBuffer());
  return openDocument(data, options.canvasKit ?? browserCanvasKit, options.documentOptions, fileAgain);
}

/** One opened document. Page indices are 0-based. */
export class PdfBook {
  /** @type {any} the PDF.js document when it lives in this thread, else null */
  doc;
  /** @type {number} */
  pageCount;
  /** @type {import('./page-geometry.js').PageSize} the book page */
  pageSize;

  #queue = new PdfJobQueue();
  /** @type {import('./document-pages.js').DocumentPages | import('./worker-pages.js').WorkerPages} */
  #pages;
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
  #wordsDone = new Set();
  #urgentAsked = new Set();
  #urls = new Set();
  /** @type {Map<string, Promise<Blob>>} page images being rendered, by page and size */
  #imageRequests = new Map();
  /** @type {Map<string, Blob>} the latest page images, oldest first */
  #recentImages = new Map();
  #destroyed = false;

  /** @param {import('./document-pages.js').DocumentPages | import('./worker-pages.js').WorkerPages} pages the opened document */
  constructor(pages) {
    this.#pages = pages;
    this.doc = pages.doc;
    this.pageCount = pages.pageCount;
    this.pageSize = pages.pageSize;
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
      .run(jobPriority.page, () => this.#pages.render(index, { longSide: pageImageSize }, this.pageSize))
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
    return this.#keptImage(`${index}@${side}`, () => this.#pages.render(index, { longSide: side }, this.pageSize));
  }

  /**
   * `textlessURL` as a JPEG blob of its own (see `pageImage`).
   * @param {number} index
   * @returns {Promise<Blob>}
   */
  textlessImage(index) {
    return this.#keptImage(`${index}@text-free`, () => this.#pages.render(index, { longSide: pageImageSize }, this.pageSize, true));
  }

  /**
   * The page image without the text drawn as text (the backdrop of a translation).
   * @param {number} index
   * @returns {Promise<string>}
   */
  textlessURL(index) {
    return this.#cachedImage(this.#textless, index, jobPriority.page, () =>
      this.#pages.render(index, { longSide: pageImageSize }, this.pageSize, true),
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
      this.#pages.render(index, { width }, null),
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
        if (this.#firstPageStuckAfterClose()) throw new PageTooSlowError();
        try {
          const blob = await this.#pages.render(0, { longSide: coverLongSide(this.pageSize, width) }, this.pageSize);
          return new Uint8Array(await blob.arrayBuffer());
        } catch (error) {
          throw this.#firstPageStuckAfterClose() ? new PageTooSlowError() : error;
        }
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
      .run(urgent ? jobPriority.page : jobPriority.text, () => this.#pages.words(index))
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
   * worker at once: the running job fails with "cancelled" unless it is a
   * cover, which the library still stores. Covers still asked for are made
   * by a fresh worker, within the usual time limit, before it ends too; a
   * cover whose page already ran out of time fails at once with that limit.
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
    if (!this.#queue.runningKept || this.#firstPageStuckAfterClose()) this.#pages.interrupt?.();
    this.#queue.idle().then(() => this.#pages.destroy());
  }

  // A first page that already ran out of time would only run out again:
  // once the book is closed, its cover is not drawn in a fresh worker that
  // would take a core from the next book for the whole time limit.
  #firstPageStuckAfterClose() {
    return this.#destroyed && Boolean(this.#pages.ranOutOfTime?.(0));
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
}
