// The words of the book's pages: asked of the reader view once per page
// (again, urgently, when an urgent need finds only a request that is not),
// read ahead for the pages near the current one, and the manga words read
// from a page image for a page without text.

export class PageWords {
  /** page → word boxes, once known */
  #words = new Map();
  /** page → {promise, urgent} of the running or finished word request */
  #requests = new Map();
  /** page → running or finished manga-word request */
  #mangaRequests = new Map();
  /** pages whose words are read ahead, one at a time and never during a turn */
  #queue = [];
  #asking = false;
  #turning = false;
  #askWords;
  #askImageWords;
  #onWords;
  #hasHighlight;

  /**
   * @param {object} options
   * @param {(page: number, urgent: boolean) => Promise<Array>} options.words the word boxes of a page
   * @param {(page: number) => Promise<Array>} options.imageWords the manga words of a page
   * @param {(page: number) => void} options.onWords called when a page's words become known
   * @param {(page: number) => boolean} options.hasHighlight whether a highlight lies on a page
   */
  constructor({ words, imageWords, onWords, hasHighlight }) {
    this.#askWords = words;
    this.#askImageWords = imageWords;
    this.#onWords = onWords;
    this.#hasHighlight = hasHighlight;
  }

  /** The word boxes of a page, once known. @param {number} page */
  get(page) {
    return this.#words.get(page);
  }

  /** Whether the words of a page are known. @param {number} page */
  has(page) {
    return this.#words.has(page);
  }

  /** Whether the words of a page were asked (and the request not forgotten). @param {number} page */
  asked(page) {
    return this.#requests.has(page);
  }

  // A failed request is forgotten and the page's words stay unknown, so the
  // next need asks again; a failure never passes for a page without text.
  /**
   * @param {number} page
   * @param {boolean} urgent
   * @returns {Promise<Array | undefined>} the page's words, once known
   */
  load(page, urgent) {
    const existing = this.#requests.get(page);
    if (existing && !(urgent && !this.#words.has(page) && !existing.urgent)) return existing.promise;
    const promise = Promise.resolve()
      .then(() => this.#askWords(page, urgent))
      .then(
        (list) => {
          if (!this.#words.has(page)) {
            this.#set(page, Array.isArray(list) ? list : []);
            if (this.#words.get(page).length === 0 && this.#hasHighlight(page)) this.loadManga(page).catch(() => {});
          }
          return this.#words.get(page);
        },
        () => {
          if (this.#requests.get(page)?.promise === promise) this.#requests.delete(page);
          return this.#words.get(page);
        },
      );
    this.#requests.set(page, { promise, urgent });
    return promise;
  }

  /**
   * The manga words of a page, asked once; a failed request is forgotten.
   * @param {number} page
   * @returns {Promise<Array>}
   */
  loadManga(page) {
    const existing = this.#mangaRequests.get(page);
    if (existing) return existing;
    const request = Promise.resolve()
      .then(() => this.#askImageWords(page))
      .then(
        (list) => {
          if (Array.isArray(list) && list.length > 0 && !(this.#words.get(page)?.length > 0)) this.#set(page, list);
          return Array.isArray(list) ? list : [];
        },
        (error) => {
          this.#mangaRequests.delete(page);
          throw error;
        },
      );
    this.#mangaRequests.set(page, request);
    return request;
  }

  /**
   * Reads ahead the words of `pages` not asked yet, in their order, instead
   * of what was still to be read ahead.
   * @param {Iterable<number>} pages
   */
  readAhead(pages) {
    this.#queue.length = 0;
    for (const page of pages) if (!this.#requests.has(page)) this.#queue.push(page);
    this.#askNext();
  }

  /** Reading ahead waits while a page turns. */
  set turning(turning) {
    this.#turning = turning;
    this.#askNext();
  }

  #set(page, list) {
    this.#words.set(page, list);
    this.#onWords(page);
  }

  // Reading a page's words measures every word on the thread that draws the
  // turn, so the words of pages near by wait for the page to lie still.
  #askNext() {
    if (this.#asking || this.#turning || this.#queue.length === 0) return;
    const page = this.#queue.shift();
    if (this.#requests.has(page)) {
      this.#askNext();
      return;
    }
    this.#asking = true;
    this.load(page, false).finally(() => {
      this.#asking = false;
      this.#askNext();
    });
  }
}
