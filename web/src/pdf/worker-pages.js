// The window's side of the engine's worker: the same renders and word
// readings as `DocumentPages`, asked of the document that lives in the
// worker. Requests are numbered and their answers matched back.

/** Whether this thread can hand documents to the engine's worker. */
export function workerPagesUsable() {
  return typeof Worker === 'function' && typeof OffscreenCanvas === 'function';
}

/** Starts a worker and answers it once it has loaded, or null when it cannot start. */
function startWorker() {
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
      if (!data?.engine || data.type !== 'ready') return;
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

/**
 * Opens a document in a worker of its own.
 * @param {Uint8Array} data the whole file (handed over to the worker)
 * @returns {Promise<WorkerPages | null>} null when no worker could start (open the document here then);
 *   fails with the texts of `openDocument`
 */
export async function openInWorker(data) {
  const worker = await startWorker();
  if (!worker) return null;
  const pages = new WorkerPages(worker);
  try {
    const { pageCount, pageSize } = await pages.ask({ type: 'open', bytes: data }, [data.buffer]);
    pages.pageCount = pageCount;
    pages.pageSize = pageSize;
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

  /** @type {Worker | null} */
  #worker;
  #lastId = 0;
  /** @type {Map<number, {resolve: Function, reject: Function}>} */
  #pending = new Map();

  /** @param {Worker} worker */
  constructor(worker) {
    this.#worker = worker;
    worker.addEventListener('message', ({ data }) => {
      if (!data?.engine || data.type !== 'answer') return;
      const entry = this.#pending.get(data.id);
      if (!entry) return;
      this.#pending.delete(data.id);
      if ('error' in data) entry.reject(new Error(data.error));
      else entry.resolve(data.value);
    });
    worker.addEventListener('error', (event) => {
      event.preventDefault?.();
      this.#failAll(new Error(event.message || 'The PDF worker stopped.'));
    });
  }

  /**
   * See `DocumentPages.render`.
   * @param {number} index
   * @param {import('./document-pages.js').ImageSizing} sizing
   * @param {{width: number, height: number} | null} fitSize
   * @param {boolean} [withoutText]
   * @returns {Promise<Blob>}
   */
  async render(index, sizing, fitSize, withoutText = false) {
    const bytes = await this.ask({ type: 'render', index, sizing, fitSize, withoutText });
    return new Blob([bytes], { type: 'image/jpeg' });
  }

  /**
   * See `DocumentPages.words`.
   * @param {number} index
   * @returns {Promise<import('./word-boxes.js').WordBox[]>}
   */
  words(index) {
    return this.ask({ type: 'words', index });
  }

  /** Ends the document and its worker. */
  async destroy() {
    const worker = this.#worker;
    if (!worker) return;
    await this.ask({ type: 'close' }).catch(() => {});
    worker.terminate();
    this.#worker = null;
    this.#failAll(new Error('The PDF worker stopped.'));
  }

  /** @returns {Promise<any>} */
  ask(request, transfer = []) {
    if (!this.#worker) return Promise.reject(new Error('The PDF worker stopped.'));
    this.#lastId += 1;
    const id = this.#lastId;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject });
      this.#worker.postMessage({ engine: true, id, ...request }, transfer);
    });
  }

  #failAll(error) {
    const waiting = [...this.#pending.values()];
    this.#pending.clear();
    for (const entry of waiting) entry.reject(error);
  }
}
