// The column of page thumbnails, made only where it is seen: the list is as
// tall as every thumbnail of the book together, and a thumbnail has an
// element, with its page box, image, bookmark sign and number, only while it
// is near the visible part of the column. A page that could not be drawn
// says why in its thumbnail.
import { icon } from '../core/ui.js';
import { escapeHTML } from '../core/html.js';
import { pageFailureNotice } from '../pdf/engine-errors.js';

const thumbnailWidth = 240;
/** A thumbnail is made once it comes this near the visible part of the column. */
const nearMargin = 400;
/** A thumbnail made is let go again only once it is this far away. */
const farMargin = 1200;

export class Thumbnails {
  /** @type {HTMLElement} the scrolling column */
  column;
  /** @type {HTMLElement} */
  list;
  /**
   * The watcher that makes thumbnails as they come near.
   * @type {{disconnect: () => void}}
   */
  observer;
  /** page → its element, for the thumbnails near the visible part of the column */
  #made = new Map();
  /**
   * page → image URL. The book keeps the encoded image behind every URL for
   * its life, so a thumbnail that comes back shows its picture again from it
   * at once, without waiting for the book.
   */
  #urls = new Map();
  /** page → why its picture failed: a thumbnail that comes back shows it again without asking */
  #notices = new Map();
  /** thumbnails made whose image is not asked yet, in the order they came near */
  #waiting = new Set();
  #selected = new Set();
  #bookmarks = new Set();
  /** distance between two thumbnails, and the top of the first, in pixels of the column's content */
  #pitch = 0;
  #offset = 0;
  #height = 0;
  #ratio;
  #sign;
  #pageCount;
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
    this.#pageCount = pageCount;
    this.#thumbnailURL = thumbnailURL;
    this.#onPick = onPick;
    this.#ratio = `${pageSize.width} / ${pageSize.height}`;
    this.#sign = icon('bookmarkFill', { size: 15 });
    // Thumbnails are placed by their number in a list of the whole column's
    // height, so a book of a hundred thousand pages costs no more to build,
    // style and lay out than one of ten.
    list.style.position = 'relative';
    list.addEventListener('click', (event) => {
      const thumb = event.target instanceof Element ? event.target.closest('.thumb') : null;
      if (thumb && this.list.contains(thumb)) this.#onPick?.(Number(thumb.dataset.index));
    });

    const update = () => this.#update();
    column.addEventListener('scroll', update, { passive: true });
    const resized = new ResizeObserver(update);
    resized.observe(column);
    this.observer = {
      disconnect() {
        resized.disconnect();
        column.removeEventListener('scroll', update);
      },
    };
  }

  // Measures the thumbnails once the column is laid out: the first one gives
  // the height every thumbnail keeps, and they follow each other at that
  // height and their margins.
  #measure() {
    const first = this.#make(0);
    const box = first.getBoundingClientRect();
    if (box.height <= 0) return;
    this.#offset = this.list.getBoundingClientRect().top - this.column.getBoundingClientRect().top + this.column.scrollTop;
    // Whole pixels: the blank pages below repeat at the pitch, and the web
    // view repeats a background at whole pixels, so a fraction would carry
    // them off the thumbnails' places further down a long book.
    this.#height = Math.ceil(box.height);
    this.list.style.setProperty('--thumb-height', `${this.#height}px`);
    const style = getComputedStyle(first);
    const spacing = Math.round((Number.parseFloat(style.marginBottom) || 0) + (Number.parseFloat(style.marginTop) || 0));
    this.#pitch = this.#height + spacing;
    // The list draws a blank page at every thumbnail's place: the web view
    // scrolls the column before the page hears of it, and a fast scroll shows
    // these until the thumbnails it reached are made.
    this.list.style.setProperty('--thumb-pitch', `${this.#pitch}px`);
    this.list.style.setProperty('--thumb-paper', `${first.querySelector('.thumbnail-page').getBoundingClientRect().height}px`);
    this.list.style.height = `${this.#pageCount * this.#pitch - spacing}px`;
  }

  #update() {
    if (this.#destroyed) return;
    const view = this.column.clientHeight;
    if (view === 0) return;
    if (this.#pitch <= 0) this.#measure();
    if (this.#pitch <= 0) return;
    const last = this.#pageCount - 1;
    const range = (margin) => {
      const top = this.column.scrollTop - margin - this.#offset;
      const bottom = this.column.scrollTop + view + margin - this.#offset;
      return [Math.max(0, Math.floor(top / this.#pitch)), Math.min(last, Math.floor(bottom / this.#pitch))];
    };
    const [keepFrom, keepTo] = range(farMargin);
    for (const page of this.#made.keys()) if (page < keepFrom || page > keepTo) this.#letGo(page);
    const [from, to] = range(nearMargin);
    for (let page = from; page <= to; page += 1) if (!this.#made.has(page)) this.#make(page);
    this.#askNext();
  }

  // Makes the thumbnail of a page at its place, in page order among the others.
  #make(page) {
    const made = this.#made.get(page);
    if (made) return made;
    const marks = `${this.#selected.has(page) ? ' selected current' : ''}${this.#bookmarks.has(page) ? ' bookmarked' : ''}`;
    const signShown = this.#bookmarks.has(page) ? ' visible' : '';
    const template = document.createElement('template');
    template.innerHTML = `<button type="button" class="thumb thumbnail${marks}" data-index="${page}" title="Page ${page + 1}" style="position:absolute;top:${page * this.#pitch}px"><span class="thumb-page thumbnail-page" style="aspect-ratio:${this.#ratio}"><img alt="" draggable="false"><span class="thumb-bookmark${signShown}">${this.#sign}</span></span><span class="thumb-number">${page + 1}</span></button>`;
    const thumb = template.content.firstElementChild;
    let next = null;
    for (const [other, element] of this.#made) if (other > page && (!next || other < Number(next.dataset.index))) next = element;
    this.list.insertBefore(thumb, next);
    this.#made.set(page, thumb);
    const url = this.#urls.get(page);
    if (url) this.#show(page, url, true);
    else if (this.#notices.has(page)) this.#showNotice(page);
    else this.#waiting.add(page);
    return thumb;
  }

  // A thumbnail let go gives back its element and picture; its URL stays for its return.
  #letGo(page) {
    const thumb = this.#made.get(page);
    const image = thumb.querySelector('img');
    image.onload = null;
    image.onerror = null;
    thumb.remove();
    this.#made.delete(page);
    this.#waiting.delete(page);
  }

  #show(page, url, known) {
    const image = this.#made.get(page).querySelector('img');
    // A failed image is asked again once the thumbnail has left and come near.
    image.onerror = () => {
      image.classList.remove('loaded');
      if (this.#urls.get(page) === url) this.#urls.delete(page);
    };
    // A picture seen before shows at once rather than fading in again.
    if (known) image.classList.add('loaded');
    else image.onload = () => image.classList.add('loaded');
    image.src = url;
  }

  #showNotice(page) {
    const box = this.#made.get(page).querySelector('.thumb-page');
    box.querySelector('.thumb-notice')?.remove();
    box.insertAdjacentHTML('beforeend', `<span class="thumb-notice">${escapeHTML(this.#notices.get(page))}</span>`);
  }

  // Images are asked one at a time, and only for thumbnails still near when
  // their turn comes: while pages turn the column scrolls on, and thumbnails
  // it has already passed are never drawn.
  #askNext() {
    if (this.#asking || this.#destroyed) return;
    const [page] = this.#waiting;
    if (page === undefined) return;
    this.#waiting.delete(page);
    this.#asking = true;
    Promise.resolve()
      .then(() => this.#thumbnailURL(page, thumbnailWidth))
      .then(
        (url) => {
          if (this.#destroyed) return;
          this.#urls.set(page, url);
          if (this.#made.has(page)) this.#show(page, url, false);
        },
        (error) => {
          const notice = pageFailureNotice(error);
          if (this.#destroyed || !notice) return;
          this.#notices.set(page, notice);
          if (this.#made.has(page)) this.#showNotice(page);
        },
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
    const next = new Set(visible.filter((page) => page >= 0 && page < this.#pageCount));
    for (const page of this.#selected) if (!next.has(page)) this.#mark(page, false);
    for (const page of next) this.#mark(page, true);
    this.#selected = next;
  }

  #mark(page, selected) {
    const thumb = this.#made.get(page);
    if (!thumb) return;
    thumb.classList.toggle('selected', selected);
    thumb.classList.toggle('current', selected);
  }

  /**
   * Marks the thumbnails of bookmarked pages.
   * @param {Set<number>} bookmarks
   */
  markBookmarks(bookmarks) {
    const next = new Set([...bookmarks].filter((page) => page >= 0 && page < this.#pageCount));
    for (const [page, thumb] of this.#made) {
      const marked = next.has(page);
      if (marked === this.#bookmarks.has(page)) continue;
      thumb.classList.toggle('bookmarked', marked);
      thumb.querySelector('.thumb-bookmark').classList.toggle('visible', marked);
    }
    this.#bookmarks = next;
  }

  /**
   * Scrolls the thumbnail of a page into view.
   * @param {number} page
   * @param {boolean} smooth
   */
  reveal(page, smooth) {
    // The thumbnails take their place at the first measure of the column.
    this.#update();
    if (this.#pitch <= 0 || !(page >= 0 && page < this.#pageCount)) return;
    // Where the thumbnail lies follows from its number; the nearest edge is
    // brought into view.
    const top = this.#offset + page * this.#pitch;
    const bottom = top + this.#height;
    const { scrollTop, clientHeight } = this.column;
    let target = null;
    if (top < scrollTop) target = top;
    else if (bottom > scrollTop + clientHeight) target = bottom - clientHeight;
    if (target !== null) this.column.scrollTo({ top: target, behavior: smooth ? 'smooth' : 'instant' });
  }

  /**
   * Stops loading images and lets the thumbnails go. The web view may keep an
   * observer after it was disconnected, and with it what it watched and its
   * callback; so the column is emptied and taken out of the reader, and the
   * callback finds nothing left.
   */
  destroy() {
    this.#destroyed = true;
    this.#thumbnailURL = null;
    this.#onPick = null;
    this.observer.disconnect();
    this.#made.clear();
    this.#waiting.clear();
    this.#urls.clear();
    this.#notices.clear();
    this.list.replaceChildren();
    this.column.remove();
  }
}
