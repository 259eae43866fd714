// The covers of the library's books as object URLs: each read once from the
// cover store and kept until a new cover is written or the book is removed.

export class LibraryCovers {
  #bridge;
  #objectURL;
  /** entry id -> Promise of an object URL or null */
  #covers = new Map();

  /**
   * @param {object} options
   * @param {object} options.bridge the cover commands: coverRead
   * @param {{create: (blob: Blob) => string, revoke: (url: string) => void}} options.objectURL
   */
  constructor({ bridge, objectURL }) {
    this.#bridge = bridge;
    this.#objectURL = objectURL;
  }

  /**
   * The object URL of an entry's cover, or null when it has none.
   * @param {string} id
   * @returns {Promise<string|null>}
   */
  url(id) {
    const cached = this.#covers.get(id);
    if (cached) return cached;
    const request = this.#bridge.coverRead(id).then(
      (bytes) => (bytes && bytes.byteLength ? this.#objectURL.create(new Blob([bytes], { type: 'image/jpeg' })) : null),
      () => null,
    );
    this.#covers.set(id, request);
    return request;
  }

  /** Forgets an entry's cover, giving its object URL back. @param {string} id */
  drop(id) {
    const cached = this.#covers.get(id);
    if (!cached) return;
    this.#covers.delete(id);
    cached.then((url) => url && this.#objectURL.revoke(url));
  }
}
