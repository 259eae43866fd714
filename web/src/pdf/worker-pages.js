// The window's side of the engine's worker: the same renders and word
// readings as `DocumentPages`, asked of the document that lives in the
// worker over one channel per worker.
//
// A page that never finishes keeps the worker's thread busy, and nothing but
// ending the worker stops it. So every request has a time limit: when it
// runs out the worker is ended, that request fails, and the next request
// opens the document again in a fresh worker from a copy of its bytes kept
// here. The worker asks for that copy too when its first try at opening the
// file fails. Closing the book ends the worker at once.
import { CancelledError } from '../core/errors.js';
import { timeLimits } from './page-limits.js';
import { DamagedFileError, PageTooSlowError, WordsTooSlowError, engineErrors } from './engine-errors.js';
import { Transferred, WorkerChannel } from '../core/worker-channel.js';
import { engineChannel } from './engine-channel.js';

/** Whether this thread can hand documents to the engine's worker. */
export function workerPagesUsable() {
  return typeof Worker === 'function' && typeof OffscreenCanvas === 'function';
}

/** Starts a worker and answers it once it has loaded, or null when it cannot start. */
export function startWorker() {
  return new Promise((resolve) => {
    let worker;
    try {
      worker = new Worker(new URL('./pdf-book-worker.js', import.meta.url), { type: 'module' });
    } catch (error) {
      console.error('The PDF worker could not be made:', error);
      resolve(null);
      return;
    }
    const started = ({ data }) => {
      if (data?.channel !== engineChannel || !data.ready) return;
      worker.removeEventListener('message', started);
      worker.removeEventListener('error', failed);
      resolve(worker);
    };
    const failed = (event) => {
      event.preventDefault?.();
      console.error('The PDF worker did not start:', event.message ?? event);
      worker.terminate();
      resolve(null);
    };
    worker.addEventListener('message', started);
    worker.addEventListener('error', failed);
  });
}

/** How much of the file is copied into the kept copy in one turn of the window's thread. */
const copyPiece = 1 << 20;

/**
 * A copy of the file as a blob, made a piece at a time while the worker
 * starts: copying a big file at once would hold the window's thread for
 * as long as the copy takes, most of it spent on the fresh memory it needs.
 * A blob made of blobs holds their bytes without copying them again.
 * @param {Uint8Array} data
 * @returns {Promise<Blob>}
 */
async function keptCopy(data) {
  const pieces = [];
  for (let at = 0; at < data.length; at += copyPiece) {
    if (at > 0) await new Promise((resolve) => setTimeout(resolve, 0));
    pieces.push(new Blob([data.subarray(at, at + copyPiece)]));
  }
  return new Blob(pieces);
}

/**
 * @typedef {object} WorkerOptions
 * @property {() => Promise<Worker | null>} [start] starts a worker that has sent "ready" (tests give their own)
 * @property {Promise<Worker | null>} [started] a worker started ahead, taken for the first opening in place of a new one
 * @property {{open: number, page: number}} [limits] time limits in milliseconds
 */

/**
 * Opens a document in a worker of its own.
 * @param {Uint8Array} data the whole file (handed over to the worker)
 * @param {WorkerOptions} [options]
 * @returns {Promise<WorkerPages | null>} null when no worker could start (open the document here then);
 *   fails with the texts of `openDocument`
 */
export async function openInWorker(data, options = {}) {
  const start = options.start ?? startWorker;
  const [worker, source] = await Promise.all([options.started ?? start(), keptCopy(data)]);
  if (!worker) return null;
  const pages = new WorkerPages(source, { ...options, start });
  try {
    await pages.open(worker, data);
    return pages;
  } catch (error) {
    pages.destroy();
    throw error;
  }
}

/** A document opened in the engine's worker. Page indices are 0-based. */
export class WorkerPages {
  /** No PDF.js document lives in this thread. */
  doc = null;
  /** @type {number} */
  pageCount = 0;
  /** @type {import('./page-geometry.js').PageSize} */
  pageSize = { width: 0, height: 0 };

  /** @type {Blob | null} the file, to open it again after a worker was ended; let go on closing */
  #source;
  #start;
  #limits;
  /** @type {Promise<Worker> | null} the worker holding the open document, once it is open */
  #ready = null;
  /** @type {Worker | null} that worker once the document is open in it */
  #current = null;
  /** Counts the workers ended, so that an opening overtaken by an ending gives up. */
  #endings = 0;
  /** @type {Map<Worker, WorkerChannel>} the channel of each worker not ended yet */
  #channels = new Map();
  #ended = false;
  /** @type {Set<number>} pages whose drawing ran out of time */
  #lateRenders = new Set();

  /**
   * @param {Blob} source the whole file
   * @param {WorkerOptions} [options]
   */
  constructor(source, { start = startWorker, limits = timeLimits } = {}) {
    this.#source = source;
    this.#start = start;
    this.#limits = limits;
  }

  /**
   * Opens the document in a started worker; the worker is then the one
   * every request goes to.
   * @param {Worker} worker
   * @param {Uint8Array} data the whole file (handed over to the worker)
   */
  async open(worker, data) {
    this.#listen(worker);
    const opened = this.#send(worker, 'open', { bytes: data }, [data.buffer], this.#limits.open, DamagedFileError);
    this.#ready = opened.then(() => (this.#current = worker));
    this.#ready.catch(() => worker.terminate());
    const { pageCount, pageSize } = await opened;
    this.pageCount = pageCount;
    this.pageSize = pageSize;
  }

  /**
   * See `DocumentPages.render`.
   * @param {number} index
   * @param {import('./document-pages.js').ImageSizing} sizing
   * @param {{width: number, height: number} | null} fitSize
   * @param {boolean} [withoutText]
   * @returns {Promise<Blob>} fails with "This page took too long to draw." when its time ran out
   */
  async render(index, sizing, fitSize, withoutText = false) {
    let bytes;
    try {
      bytes = await this.ask('render', { index, sizing, fitSize, withoutText }, PageTooSlowError);
    } catch (error) {
      if (error instanceof PageTooSlowError) this.#lateRenders.add(index);
      throw error;
    }
    return new Blob([bytes], { type: 'image/jpeg' });
  }

  /**
   * Whether drawing this page ran out of time once already.
   * @param {number} index
   */
  ranOutOfTime(index) {
    return this.#lateRenders.has(index);
  }

  /**
   * See `DocumentPages.words`.
   * @param {number} index
   * @returns {Promise<import('./word-boxes.js').WordBox[]>}
   */
  words(index) {
    return this.ask('words', { index }, WordsTooSlowError);
  }

  /**
   * Stops the work running now: the worker ends at once and what it was
   * asked fails with "cancelled". A later request opens the document again.
   */
  interrupt() {
    this.#endWorker(new CancelledError());
  }

  /**
   * Ends the document and its worker at once; what it was asked fails with
   * "cancelled". The copy of the file goes with it: a closed book may stay
   * reachable until the next full garbage collection, which may come only
   * several books later, and it must not hold a whole file that long.
   */
  destroy() {
    this.#ended = true;
    this.#source = null;
    this.#endWorker(new CancelledError());
  }

  /**
   * Asks the worker holding the document, opening it again first when its
   * worker was ended.
   * @param {string} action
   * @param {object} data
   * @param {new () => Error} [Late] the error of a request that ran out of time
   * @returns {Promise<any>}
   */
  async ask(action, data, Late = PageTooSlowError) {
    const worker = await this.#worker();
    return this.#send(worker, action, data, [], this.#limits.page, Late);
  }

  #worker() {
    if (this.#ended) return Promise.reject(new CancelledError());
    if (!this.#ready) {
      this.#ready = this.#reopen(this.#endings);
      this.#ready.catch(() => {});
    }
    return this.#ready;
  }

  async #reopen(endings) {
    const ready = () => this.#endings === endings && !this.#ended;
    try {
      const worker = await this.#start();
      if (!worker) throw new Error('The PDF worker did not start.');
      if (!ready()) {
        worker.terminate();
        throw new CancelledError();
      }
      this.#listen(worker);
      try {
        const bytes = new Uint8Array(await this.#source.arrayBuffer());
        await this.#send(worker, 'open', { bytes }, [bytes.buffer], this.#limits.open, DamagedFileError);
        if (!ready()) throw new CancelledError();
      } catch (error) {
        worker.terminate();
        throw error;
      }
      this.#current = worker;
      return worker;
    } catch (error) {
      // The next request tries again rather than inheriting this failure.
      if (this.#endings === endings) this.#ready = null;
      throw error;
    }
  }

  #send(worker, action, data, transfer, limit, Late) {
    const channel = this.#channels.get(worker);
    if (!channel) return Promise.reject(new CancelledError());
    let timer;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(() => {
        // Only ending the worker stops a page stuck inside it.
        reject(new Late());
        this.#endWorker(new Error('The PDF worker stopped.'), worker);
      }, limit);
    });
    const answered = channel.ask(action, data, transfer);
    answered.catch(() => {});
    return Promise.race([answered, late]).finally(() => clearTimeout(timer));
  }

  #listen(worker) {
    // A worker that fails to run is ended like one that ran out of time;
    // heard before its channel, so that what waits fails with this text.
    worker.addEventListener('error', (event) => {
      event.preventDefault?.();
      this.#endWorker(new Error(event.message || 'The PDF worker stopped.'), worker);
    });
    const channel = new WorkerChannel(worker, { name: engineChannel, errors: engineErrors });
    // A worker whose first try at opening the file failed asks for it once
    // more, to repair it or try another password.
    channel.handle('file', async () => {
      if (!this.#source) throw new CancelledError();
      const bytes = await this.#source.arrayBuffer();
      return new Transferred(new Uint8Array(bytes), [bytes]);
    });
    this.#channels.set(worker, channel);
  }

  /**
   * Ends a worker (every one of this document when none is named) and fails
   * what it was asked with `error`; the next request starts a fresh worker.
   */
  #endWorker(error, worker = null) {
    for (const [other, channel] of [...this.#channels]) {
      if (worker && other !== worker) continue;
      this.#channels.delete(other);
      channel.close(error);
      other.terminate();
    }
    worker?.terminate();
    if (!worker || this.#current === worker || !this.#current) {
      this.#current?.terminate();
      this.#current = null;
      this.#ready = null;
      this.#endings += 1;
    }
  }
}
