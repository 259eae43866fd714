// The covers on the library view's cards and notes: a cover already read
// shows in the markup at once, so that a redraw never blinks; otherwise it is
// put in once the store has read it.

import { escapeHTML } from '../core/html.js';

export class CoverImages {
  #store;
  /** cover promise of the store -> its resolved URL */
  #known = new WeakMap();

  /** @param {import('./library-store.js').LibraryStore} store */
  constructor(store) {
    this.#store = store;
  }

  /** The URL of an entry's cover when it is already read, else null. */
  known(entry) {
    return this.#known.get(this.#store.coverURL(entry)) ?? null;
  }

  /** Sets a card's cover image, found by `selector` in `body`, once read. */
  loadCard(entry, body, selector) {
    this.#whenRead(entry, (url) => {
      if (!url) return;
      const image = body.querySelector(selector);
      if (image && !image.getAttribute('src')) image.src = url;
    });
  }

  /** Puts the small cover of an entry's note group in `body`, once read. */
  loadMini(entry, body) {
    this.#whenRead(entry, (url) => {
      const mini = body.querySelector(`.entry-group[data-entry="${CSS.escape(entry.id)}"] .mini-cover`);
      if (url && mini && !mini.querySelector('img')) mini.innerHTML = `<img alt="" draggable="false" src="${escapeHTML(url)}">`;
    });
  }

  #whenRead(entry, show) {
    const request = this.#store.coverURL(entry);
    if (this.#known.has(request)) return;
    request.then((url) => {
      this.#known.set(request, url);
      show(url);
    });
  }
}
