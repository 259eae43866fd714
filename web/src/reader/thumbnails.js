// The column of page thumbnails: one button per page, images made only when
// they come within 400 pixels of the visible part of the column.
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
  // Thumbnails whose image failed and that are still near: they wait until
  // they leave the range and come near again.
  #waitingToLeave = new Set();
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

    const load = (thumb) => {
      const page = Number(thumb.dataset.index);
      const image = thumb.querySelector('img');
      const retry = () => {
        if (this.#destroyed) return;
        this.#waitingToLeave.add(thumb);
        this.observer.observe(thumb);
      };
      this.#thumbnailURL(page, thumbnailWidth).then((url) => {
        if (this.#destroyed) return;
        image.onload = () => image.classList.add('loaded');
        image.onerror = retry;
        image.src = url;
      }, retry);
    };
    this.observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const thumb = entry.target;
          if (this.#waitingToLeave.has(thumb)) {
            if (!entry.isIntersecting) this.#waitingToLeave.delete(thumb);
            continue;
          }
          if (!entry.isIntersecting) continue;
          this.observer.unobserve(thumb);
          load(thumb);
        }
      },
      { root: column, rootMargin: '400px 0px' },
    );
    for (const thumb of this.#buttons) this.observer.observe(thumb);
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
    this.#waitingToLeave.clear();
    this.list.replaceChildren();
    this.column.remove();
  }
}
