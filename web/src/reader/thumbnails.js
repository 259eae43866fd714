// The column of page thumbnails: one button per page, images shown only while
// they are within 400 pixels of the visible part of the column.
import { icon } from '../core/ui.js';

const thumbnailWidth = 240;

export class Thumbnails {
  /** @type {HTMLElement} the scrolling column */
  column;
  /** @type {HTMLElement} */
  list;
  /** @type {IntersectionObserver} */
  observer;
  #buttons = [];
  /** thumbnails near the visible part of the column, which show their image */
  #shown = new Set();
  /** shown thumbnails whose image is not asked yet, in the order they came near */
  #waiting = new Set();
  #asking = false;
  #destroyed = false;
  // Kept here rather than in the closures, so that destroy can let them go.
  #thumbnailURL;
  #onPick;

  /**
   * @param {object} options
   * @param {HTMLElement} options.column
   * @param {HTMLElement} options.list
   * @param {number} options.pageCount
   * @param {{width: number, height: number}} options.pageSize
   * @param {(page: number, width: number) => Promise<string>} options.thumbnailURL
   * @param {(page: number) => void} options.onPick
   */
  constructor({ column, list, pageCount, pageSize, thumbnailURL, onPick }) {
    this.column = column;
    this.list = list;
    this.#thumbnailURL = thumbnailURL;
    this.#onPick = onPick;
    const ratio = `${pageSize.width} / ${pageSize.height}`;
    const sign = icon('bookmarkFill', { size: 15 });
    const markup = [];
    for (let page = 0; page < pageCount; page += 1) {
      const number = page + 1;
      markup.push(
        `<button type="button" class="thumb thumbnail" data-index="${page}" title="Page ${number}"><span class="thumb-page thumbnail-page" style="aspect-ratio:${ratio}"><img alt="" draggable="false"><span class="thumb-bookmark">${sign}</span></span><span class="thumb-number">${number}</span></button>`,
      );
    }
    list.innerHTML = markup.join('');
    this.#buttons = [...list.children];
    list.addEventListener('click', (event) => {
      const thumb = event.target instanceof Element ? event.target.closest('.thumb') : null;
      if (thumb && this.list.contains(thumb)) this.#onPick?.(Number(thumb.dataset.index));
    });

    // A thumbnail shows its image only while it is near the visible part of
    // the column: the web view keeps the decoded picture of every image that
    // has one, so a thumbnail that leaves gives its image back, and takes it
    // again (from the engine's cache) when it comes near.
    const show = (thumb) => {
      this.#shown.add(thumb);
      this.#waiting.add(thumb);
      this.#askNext();
    };
    const hide = (thumb) => {
      this.#shown.delete(thumb);
      this.#waiting.delete(thumb);
      const image = thumb.querySelector('img');
      image.onload = null;
      image.onerror = null;
      image.removeAttribute('src');
      image.classList.remove('loaded');
    };
    this.observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (entry.isIntersecting) {
            if (!this.#shown.has(entry.target)) show(entry.target);
          } else if (this.#shown.has(entry.target)) {
            hide(entry.target);
          }
        }
      },
      { root: column, rootMargin: '400px 0px' },
    );
    for (const thumb of this.#buttons) this.observer.observe(thumb);
  }

  // Images are asked one at a time, and only for thumbnails still near when
  // their turn comes: while pages turn the column scrolls on, and thumbnails
  // it has already passed are never drawn.
  #askNext() {
    if (this.#asking || this.#destroyed) return;
    const [thumb] = this.#waiting;
    if (!thumb) return;
    this.#waiting.delete(thumb);
    this.#asking = true;
    const image = thumb.querySelector('img');
    Promise.resolve()
      .then(() => this.#thumbnailURL(Number(thumb.dataset.index), thumbnailWidth))
      .then(
        (url) => {
          if (this.#destroyed || !this.#shown.has(thumb)) return;
          image.onload = () => image.classList.add('loaded');
          // A failed image is asked again once the thumbnail has left and come near.
          image.onerror = () => image.classList.remove('loaded');
          image.src = url;
        },
        () => {},
      )
      .finally(() => {
        this.#asking = false;
        this.#askNext();
      });
  }

  /**
   * Marks the thumbnails of the visible pages.
   * @param {number[]} visible
   */
  select(visible) {
    this.#buttons.forEach((thumb, page) => {
      const selected = visible.includes(page);
      thumb.classList.toggle('selected', selected);
      thumb.classList.toggle('current', selected);
    });
  }

  /**
   * Marks the thumbnails of bookmarked pages.
   * @param {Set<number>} bookmarks
   */
  markBookmarks(bookmarks) {
    this.#buttons.forEach((thumb, page) => {
      const marked = bookmarks.has(page);
      thumb.classList.toggle('bookmarked', marked);
      thumb.querySelector('.thumb-bookmark')?.classList.toggle('visible', marked);
    });
  }

  /**
   * Scrolls the thumbnail of a page into view.
   * @param {number} page
   * @param {boolean} smooth
   */
  reveal(page, smooth) {
    this.#buttons[page]?.scrollIntoView({ block: 'nearest', behavior: smooth ? 'smooth' : 'instant' });
  }

  /**
   * Stops loading images and lets the thumbnails go. The web view may keep an
   * observer with a root element after it was disconnected, and with it the
   * root and its callback; so the column is emptied and taken out of the
   * reader, and the callback finds nothing left.
   */
  destroy() {
    this.#destroyed = true;
    this.#thumbnailURL = null;
    this.#onPick = null;
    this.observer.disconnect();
    this.#buttons = [];
    this.#shown.clear();
    this.#waiting.clear();
    this.list.replaceChildren();
    this.column.remove();
  }
}
