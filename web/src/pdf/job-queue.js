// One queue per document: exactly one job runs at a time, the most urgent
// waiting one next. Page images go before thumbnails, thumbnails before text.
import { CancelledError } from '../core/errors.js';

/**
 * Job priorities, lower first:
 *   0 page      page images, text-free images, urgent word requests
 *   1 thumbnail thumbnails and the cover
 *   2 text      word extraction nobody waits for on screen
 */
export const jobPriority = Object.freeze({ page: 0, thumbnail: 1, text: 2 });

export class PdfJobQueue {
  /** @type {{priority: number, job: () => Promise<unknown>, resolve: Function, reject: Function, keep: boolean}[]} */
  #waiting = [];
  #running = false;
  /** Whether the running job was queued with `keep`. */
  #runningKept = false;
  /** @type {(() => void)[]} */
  #idleWaiters = [];

  /**
   * Queues a job and answers its result once it has run.
   * @template T
   * @param {number} priority one of `jobPriority`
   * @param {() => Promise<T> | T} job starts the work
   * @param {{keep?: boolean}} [options] `keep`: `clear` leaves the job waiting
   * @returns {Promise<T>}
   */
  run(priority, job, { keep = false } = {}) {
    return new Promise((resolve, reject) => {
      const entry = { priority, job, resolve, reject, keep };
      // Insert after every entry of the same or a lower number: a stable sort.
      let at = this.#waiting.length;
      while (at > 0 && this.#waiting[at - 1].priority > priority) at -= 1;
      this.#waiting.splice(at, 0, entry);
      this.#startNext();
    });
  }

  /**
   * Fails every waiting job with a `CancelledError`, except those queued with
   * `keep`; a running job ends on its own.
   */
  clear() {
    const waiting = this.#waiting;
    this.#waiting = waiting.filter((entry) => entry.keep);
    for (const entry of waiting) if (!entry.keep) entry.reject(new CancelledError());
    this.#settleIdle();
  }

  /** Resolves once no job runs or waits. */
  idle() {
    if (!this.#running && this.#waiting.length === 0) return Promise.resolve();
    return new Promise((resolve) => this.#idleWaiters.push(resolve));
  }

  /** Whether the job running now was queued with `keep` (so `clear` leaves it be). */
  get runningKept() {
    return this.#running && this.#runningKept;
  }

  /** Number of jobs waiting to start (for tests and diagnostics). */
  get waitingCount() {
    return this.#waiting.length;
  }

  #settleIdle() {
    if (this.#running || this.#waiting.length > 0) return;
    const waiters = this.#idleWaiters;
    this.#idleWaiters = [];
    for (const resolve of waiters) resolve();
  }

  async #startNext() {
    if (this.#running) return;
    if (this.#waiting.length === 0) {
      this.#settleIdle();
      return;
    }
    const entry = this.#waiting.shift();
    this.#running = true;
    this.#runningKept = entry.keep;
    try {
      entry.resolve(await entry.job());
    } catch (error) {
      entry.reject(error);
    } finally {
      this.#running = false;
    }
    this.#startNext();
  }
}
