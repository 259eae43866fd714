// The covers of the library's books: made from a book's first page when it is
// missing or the page shape changed, removed with their books, and shown as
// object URLs, each read once from the cover store and kept until a new cover
// is written or the book is removed.

export const coverWidth = 420;

export class LibraryCovers {
  #bridge;
  #objectURL;
  /** entry id -> Promise of an object URL or null */
  #covers = new Map();

  /**
   * @param {object} options
   * @param {object} options.bridge the cover commands: coverRead, coverWrite, coverDelete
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

  /**
   * Makes an entry's cover from its book, 420 pixels wide, when it has none
   * or `outdated`; a cover that cannot be made or stored is left as it was.
   * @param {string} id
   * @param {{cover: (width: number) => Promise<Uint8Array>}} book
   * @param {boolean} outdated the page shape changed since the cover was made
   * @returns {Promise<boolean>} whether a new cover was stored
   */
  async renew(id, book, outdated) {
    if (!outdated && (await this.#bridge.coverRead(id))?.byteLength) return false;
    let bytes = null;
    try {
      bytes = await book.cover(coverWidth);
    } catch {
      return false;
    }
    if (!bytes || bytes.byteLength === 0) return false;
    try {
      await this.#bridge.coverWrite(id, bytes);
    } catch {
      return false;
    }
    this.drop(id);
    return true;
  }

  /** Deletes the covers of removed entries. @param {string[]} ids */
  remove(ids) {
    Promise.resolve(this.#bridge.coverDelete(ids)).catch(() => {});
    for (const id of ids) this.drop(id);
  }

  /** Forgets an entry's cover, giving its object URL back. @param {string} id */
  drop(id) {
    const cached = this.#covers.get(id);
    if (!cached) return;
    this.#covers.delete(id);
    cached.then((url) => url && this.#objectURL.revoke(url));
  }
}
