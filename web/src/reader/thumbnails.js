// The column of page thumbnails: one button per page, filled with its page
// box, image, bookmark sign and number only while it is near the visible
// part of the column.
import { icon } from '../core/ui.js';

const thumbnailWidth = 240;
/** A thumbnail is filled once it comes this near the visible part of the column. */
const nearMargin = 400;
/** A filled thumbnail is emptied again only once it is this far away. */
const farMargin = 1200;
/** Thumbnails per run of the column (see the constructor). */
const runLength = 200;
/** Runs built in one task. */
const runsAtOnce = 10;

export class Thumbnails {
  /** @type {HTMLElement} the scrolling column */
  column;
  /** @type {HTMLElement} */
  list;
  /**
   * The watcher that fills thumbnails as they come near.
   * @type {{disconnect: () => void}}
   */
  observer;
  /** @type {HTMLElement[]} one empty button per page until it is filled */
  #buttons = [];
  /** pages whose button holds its page box and image */
  #filled = new Set();
  /**
   * page → image URL. The book keeps the encoded image behind every URL for
   * its life, so a thumbnail that comes back shows its picture again from it
   * at once, without waiting for the book.
   */
  #urls = new Map();
  /** filled thumbnails whose image is not asked yet, in the order they came near */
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
  #building = 0;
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
    this.#ratio = `${pageSize.width} / ${pageSize.height}`;
    this.#sign = icon('bookmarkFill', { size: 15 });
    // A book of many thousand pages gets as many buttons: each is a bare
    // element until it comes near, and they are held in runs whose layout
    // the web view skips while a run is out of view, so that building and
    // laying out the column stays cheap. The first runs are built at once,
    // the others a few at a time in later tasks, so that even a book of a
    // hundred thousand pages never holds the window still for long.
    this.#pageCount = pageCount;
    this.#buildRuns(runsAtOnce);
    list.addEventListener('click', (event) => {
      const thumb = event.target instanceof Element ? event.target.closest('.thumb') : null;
      if (thumb && this.list.contains(thumb)) this.#onPick?.(Number(thumb.dataset.index));
    });

    // The thumbnails share one size, so which of them are near follows from
    // the column's scroll position alone; no element is watched one by one.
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

  #buildRuns(count) {
    const markup = [];
    const start = this.#buttons.length;
    const end = Math.min(this.#pageCount, start + count * runLength);
    for (let run = start; run < end; run += runLength) {
      const height = this.#pitch > 0 ? ` style="height:${Math.min(runLength, end - run) * this.#pitch}px"` : '';
      markup.push(`<div class="thumb-run"${height}>`);
      for (let page = run; page < Math.min(end, run + runLength); page += 1) {
        const marks = `${this.#selected.has(page) ? ' selected current' : ''}${this.#bookmarks.has(page) ? ' bookmarked' : ''}`;
        markup.push(`<button type="button" class="thumb thumbnail${marks}" data-index="${page}" title="Page ${page + 1}"></button>`);
      }
      markup.push('</div>');
    }
    this.list.insertAdjacentHTML('beforeend', markup.join(''));
    const runs = this.list.children;
    for (let index = Math.floor(start / runLength); index < runs.length; index += 1) this.#buttons.push(...runs[index].children);
    if (this.#buttons.length < this.#pageCount && !this.#building) {
      this.#building = setTimeout(() => {
        this.#building = 0;
        if (!this.#destroyed) this.#buildRuns(runsAtOnce);
      }, 0);
    }
  }

  // Builds every run up to the one of `page` at once, for a thumbnail wanted now.
  #buildTo(page) {
    if (page >= this.#buttons.length && page < this.#pageCount) {
      this.#buildRuns(Math.ceil((page + 1 - this.#buttons.length) / runLength));
    }
  }

  // Measures the thumbnails once the column is laid out: a filled first
  // thumbnail gives the height every button keeps, filled or not, and the
  // buttons follow each other at that height and their margin.
  #measure() {
    const first = this.#buttons[0];
    this.#fill(0);
    const box = first.getBoundingClientRect();
    this.#offset = box.top - this.column.getBoundingClientRect().top + this.column.scrollTop;
    this.#height = box.height;
    this.list.style.setProperty('--thumb-height', `${box.height}px`);
    const style = getComputedStyle(first);
    this.#pitch = box.height + (Number.parseFloat(style.marginBottom) || 0) + (Number.parseFloat(style.marginTop) || 0);
    // A run out of view is laid out at the size it is given here.
    for (const run of this.list.children) run.style.height = `${run.childElementCount * this.#pitch}px`;
  }

  #update() {
    if (this.#destroyed || this.#buttons.length === 0) return;
    const view = this.column.clientHeight;
    if (view === 0) return;
    if (this.#pitch <= 0) this.#measure();
    if (this.#pitch <= 0) return;
    const last = this.#buttons.length - 1;
    const range = (margin) => {
      const top = this.column.scrollTop - margin - this.#offset;
      const bottom = this.column.scrollTop + view + margin - this.#offset;
      return [Math.max(0, Math.floor(top / this.#pitch)), Math.min(last, Math.floor(bottom / this.#pitch))];
    };
    const [keepFrom, keepTo] = range(farMargin);
    for (const page of this.#filled) if (page < keepFrom || page > keepTo) this.#empty(page);
    const [from, to] = range(nearMargin);
    for (let page = from; page <= to; page += 1) if (!this.#filled.has(page)) this.#fill(page);
    this.#askNext();
  }

  #fill(page) {
    const thumb = this.#buttons[page];
    const marked = this.#bookmarks.has(page) ? ' visible' : '';
    thumb.innerHTML = `<span class="thumb-page thumbnail-page" style="aspect-ratio:${this.#ratio}"><img alt="" draggable="false"><span class="thumb-bookmark${marked}">${this.#sign}</span></span><span class="thumb-number">${page + 1}</span>`;
    this.#filled.add(page);
    const url = this.#urls.get(page);
    if (url) this.#show(page, url, true);
    else this.#waiting.add(page);
  }

  // An emptied thumbnail lets its picture go; its URL stays for its return.
  #empty(page) {
    const image = this.#buttons[page].querySelector('img');
    if (image) {
      image.onload = null;
      image.onerror = null;
    }
    this.#buttons[page].replaceChildren();
    this.#filled.delete(page);
    this.#waiting.delete(page);
  }

  #show(page, url, known) {
    const image = this.#buttons[page].querySelector('img');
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
          if (this.#filled.has(page)) this.#show(page, url, false);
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
    const next = new Set(visible.filter((page) => page >= 0 && page < this.#pageCount));
    for (const page of this.#selected) if (!next.has(page)) this.#mark(page, false);
    for (const page of next) this.#mark(page, true);
    this.#selected = next;
  }

  #mark(page, selected) {
    const thumb = this.#buttons[page];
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
    for (const page of new Set([...this.#bookmarks, ...next])) {
      const marked = next.has(page);
      const thumb = this.#buttons[page];
      if (marked === this.#bookmarks.has(page) || !thumb) continue;
      thumb.classList.toggle('bookmarked', marked);
      thumb.querySelector('.thumb-bookmark')?.classList.toggle('visible', marked);
    }
    this.#bookmarks = next;
  }

  /**
   * Scrolls the thumbnail of a page into view.
   * @param {number} page
   * @param {boolean} smooth
   */
  reveal(page, smooth) {
    this.#buildTo(page);
    // The buttons take their height at the first measure of the column.
    this.#update();
    if (!this.#buttons[page]) return;
    if (this.#pitch <= 0) {
      this.#buttons[page].scrollIntoView({ block: 'nearest', behavior: smooth ? 'smooth' : 'instant' });
      return;
    }
    // Where the thumbnail lies follows from its number, so no layout of the
    // whole column is asked for; the nearest edge is brought into view.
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
    clearTimeout(this.#building);
    this.#thumbnailURL = null;
    this.#onPick = null;
    this.observer.disconnect();
    this.#buttons = [];
    this.#filled.clear();
    this.#waiting.clear();
    this.#urls.clear();
    this.list.replaceChildren();
    this.column.remove();
  }
}
