// The page images of the book page: asked of the reader view one at a time,
// made for the page slot's size in device pixels, decoded ahead for the
// pages that can turn into view, and given back when a page goes far. A
// page whose image fails says why on the page rather than staying white.
import { pageFailureNotice } from '../pdf/engine-errors.js';

/** A released image URL is revoked this long after, once no turn runs. */
const releaseDelay = 1000;

export class PageImages {
  /** page → {side, request} of the running image request */
  #requests = new Map();
  /** page → {side, url, decoded} of the image shown */
  #shown = new Map();
  /** image requests not asked yet, in preload order */
  #queue = [];
  #asking = false;
  /** pages that can turn into view next */
  #near = new Set();
  #turning = false;
  /** {page, resolve} of the callers of `settled` still waiting */
  #waiting = [];
  /** long side in device pixels of the page images for the current page slot */
  side = 0;
  #pageImage;
  #imageOf;
  #isStill;
  #onNotice;

  /**
   * @param {object} options
   * @param {(page: number, side: number) => Promise<Blob>} options.pageImage the image of a page, `side` pixels on its long side
   * @param {(page: number) => HTMLImageElement} options.imageOf the image element of a page (made when missing)
   * @param {() => boolean} options.isStill whether no turn runs
   * @param {(page: number, text: string | null) => void} [options.onNotice] shows on a page why its image failed,
   *   or takes the notice away (null) once an image came
   */
  constructor({ pageImage, imageOf, isStill, onNotice = () => {} }) {
    this.#pageImage = pageImage;
    this.#imageOf = imageOf;
    this.#isStill = isStill;
    this.#onNotice = onNotice;
  }

  /** Pages with an image shown or asked. */
  pages() {
    return [...this.#shown.keys(), ...this.#requests.keys()];
  }

  /**
   * Starts over from a new current page: what is still to be asked is asked
   * again in its order, and `near` are the pages that can turn into view.
   * @param {Set<number>} near
   */
  restart(near) {
    this.#queue.length = 0;
    this.#near = near;
  }

  /** While a page turns, only the images of pages that can turn into view are asked. */
  set turning(turning) {
    this.#turning = turning;
    this.#askNext();
  }

  // Images are made for the page slot's size in device pixels. A new image
  // replaces the one shown once it has loaded, so a page never goes blank.
  // They are asked one at a time, and while a page turns only for the pages
  // that can turn into view next: rendering shares the thread that draws the
  // turn.
  /** @param {number} page */
  load(page) {
    const { side } = this;
    if (side === 0 || this.#shown.get(page)?.side === side) return;
    const waiting = this.#requests.get(page);
    if (waiting?.side !== side) this.#requests.set(page, { side });
    else if (waiting.request || this.#queue.includes(page)) return;
    this.#queue.push(page);
    this.#askNext();
  }

  // The image of a page that can turn into view is decoded ahead, so that
  // painting it during a turn never waits (it is also marked for synchronous
  // decoding, so it is never painted blank).
  /** @param {number} page */
  decodeAhead(page) {
    const shown = this.#shown.get(page);
    if (!shown || shown.decoded || !this.#near.has(page)) return;
    shown.decoded = true;
    this.#imageOf(page)
      .decode()
      .catch(() => {
        shown.decoded = false;
      });
  }

  /**
   * Resolves once the page shows an image, decoded, or its request failed.
   * @param {number} page
   * @returns {Promise<void>}
   */
  settled(page) {
    if (this.#shown.has(page)) return this.#imageOf(page).decode().catch(() => {});
    return new Promise((resolve) => this.#waiting.push({ page, resolve }));
  }

  #settle(page) {
    const done = this.#waiting.filter((waiter) => waiter.page === page);
    this.#waiting = this.#waiting.filter((waiter) => waiter.page !== page);
    for (const waiter of done) waiter.resolve();
  }

  /** A page far from the current one gives back its image. @param {number} page */
  drop(page) {
    this.#requests.delete(page);
    const shown = this.#shown.get(page);
    if (shown) {
      this.#shown.delete(page);
      this.#releaseLater(shown.url);
    }
  }

  /** Revokes every image URL at once, for a page that is going away (its timers no longer run). */
  releaseAll() {
    for (const { url } of this.#shown.values()) URL.revokeObjectURL(url);
    this.#shown.clear();
    this.#requests.clear();
    this.#queue.length = 0;
  }

  #askNext() {
    if (this.#asking || this.#queue.length === 0 || (this.#turning && !this.#near.has(this.#queue[0]))) return;
    const page = this.#queue.shift();
    const entry = this.#requests.get(page);
    if (!entry || entry.request) {
      this.#askNext();
      return;
    }
    this.#asking = true;
    const { side } = entry;
    const request = Promise.resolve()
      .then(() => this.#pageImage(page, side))
      .then(
        (blob) => {
          if (this.#requests.get(page)?.request !== request) return;
          this.#requests.delete(page);
          const url = URL.createObjectURL(blob);
          const before = this.#shown.get(page);
          this.#imageOf(page).src = url;
          this.#shown.set(page, { side, url, decoded: false });
          if (before) this.#releaseLater(before.url);
          this.#onNotice(page, null);
          this.decodeAhead(page);
          this.#imageOf(page)
            .decode()
            .catch(() => {})
            .then(() => this.#settle(page));
        },
        (error) => {
          if (this.#requests.get(page)?.request !== request) return;
          this.#requests.delete(page);
          // A page already showing an image keeps it.
          const notice = pageFailureNotice(error);
          if (notice && !this.#shown.has(page)) this.#onNotice(page, notice);
          this.#settle(page);
        },
      )
      .finally(() => {
        this.#asking = false;
        this.#askNext();
      });
    entry.request = request;
  }

  // A URL is revoked only once no turn runs: the curl draws a turning page
  // from a copy of it, which loads the image again.
  #releaseLater(url) {
    const revoke = () => {
      if (this.#isStill()) URL.revokeObjectURL(url);
      else setTimeout(revoke, releaseDelay);
    };
    setTimeout(revoke, releaseDelay);
  }
}
