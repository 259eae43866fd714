// The flip book's collection of pages, made lazily. The flip book's own
// collection makes a page object for every page element as the book loads,
// and each one writes the element's classes through its class list, which
// in the web view costs some microseconds a page: seconds on the main thread
// for a book of a hundred thousand pages. This collection answers the flip
// book's questions from the page count alone (its spreads are arithmetic)
// and makes the object of a page the first time the flip book asks for it,
// which is only for the pages it shows, turns or lies beside them.

const forward = 0;
const landscape = 'landscape';
const hard = 'hard';
const soft = 'soft';

/**
 * The flip book's page collection for a book of `pageCount` pages, with the
 * spreads, the current spread and the page turns of the flip book's own.
 */
export class LazyPageCollection {
  #app;
  #render;
  #pageCount;
  #elementOf;
  #makePage;
  #showCover;
  /** page index → its page object, once made */
  #made = new Map();
  /** page object → its index */
  #indexOf = new Map();
  /** the page objects made, in the order they were made */
  #pages = [];
  #currentPageIndex = 0;
  #currentSpreadIndex = 0;

  /**
   * @param {object} options
   * @param {object} options.app the flip book (`PageFlip`)
   * @param {object} options.render its renderer
   * @param {number} options.pageCount at least 1
   * @param {(page: number) => HTMLElement} options.elementOf the element of a page
   * @param {(render: object, element: HTMLElement, density: string) => object} options.makePage
   *   the flip book's page object for an element
   */
  constructor({ app, render, pageCount, elementOf, makePage }) {
    this.#app = app;
    this.#render = render;
    this.#pageCount = pageCount;
    this.#elementOf = elementOf;
    this.#makePage = makePage;
    this.#showCover = Boolean(app.getSettings().showCover);
  }

  /** Nothing to load: pages are made when they are first asked for. */
  load() {}

  destroy() {
    this.#made.clear();
    this.#indexOf.clear();
    this.#pages = [];
  }

  /** The page objects made so far (the only ones the flip book can have drawn). */
  getPages() {
    return this.#pages;
  }

  getPageCount() {
    return this.#pageCount;
  }

  /** @param {number} index */
  getPage(index) {
    if (index >= 0 && index < this.#pageCount) return this.#page(index);
    throw new Error('Invalid page number');
  }

  nextBy(current) {
    // As the flip book's own: a page it does not hold counts as before the first.
    const index = this.#indexOf.get(current) ?? -1;
    return index < this.#pageCount - 1 ? this.#page(index + 1) : null;
  }

  prevBy(current) {
    const index = this.#indexOf.get(current) ?? -1;
    return index > 0 ? this.#page(index - 1) : null;
  }

  /** @param {number} page @returns {number | null} */
  getSpreadIndexByPage(page) {
    if (!Number.isInteger(page) || page < 0 || page >= this.#pageCount) return null;
    if (!this.#isLandscape()) return page;
    return this.#showCover ? Math.floor((page + 1) / 2) : Math.floor(page / 2);
  }

  getFlippingPage(direction) {
    const current = this.#currentSpreadIndex;
    if (!this.#isLandscape()) {
      return direction === forward ? this.#page(current)?.newTemporaryCopy() : this.#page(current - 1);
    }
    const spread = this.#spread(direction === forward ? current + 1 : current - 1);
    if (spread.length === 1) return this.#page(spread[0]);
    return direction === forward ? this.#page(spread[0]) : this.#page(spread[1]);
  }

  getBottomPage(direction) {
    const current = this.#currentSpreadIndex;
    if (!this.#isLandscape()) return direction === forward ? this.#page(current + 1) : this.#page(current - 1);
    const spread = this.#spread(direction === forward ? current + 1 : current - 1);
    if (spread.length === 1) return this.#page(spread[0]);
    return direction === forward ? this.#page(spread[1]) : this.#page(spread[0]);
  }

  showNext() {
    if (this.#currentSpreadIndex + 1 < this.#spreadCount()) {
      this.#currentSpreadIndex += 1;
      this.#showSpread();
    }
  }

  showPrev() {
    if (this.#currentSpreadIndex > 0) {
      this.#currentSpreadIndex -= 1;
      this.#showSpread();
    }
  }

  getCurrentPageIndex() {
    return this.#currentPageIndex;
  }

  /** @param {number | null} page the page to show; the current one when null */
  show(page = null) {
    const target = page === null ? this.#currentPageIndex : page;
    const spreadIndex = this.getSpreadIndexByPage(target);
    if (spreadIndex === null) return;
    this.#currentSpreadIndex = spreadIndex;
    this.#showSpread();
  }

  getCurrentSpreadIndex() {
    return this.#currentSpreadIndex;
  }

  /** @param {number} index */
  setCurrentSpreadIndex(index) {
    if (index >= 0 && index < this.#spreadCount()) this.#currentSpreadIndex = index;
    else throw new Error('Invalid page');
  }

  #isLandscape() {
    return this.#render.getOrientation() === landscape;
  }

  #spreadCount() {
    if (!this.#isLandscape()) return this.#pageCount;
    return this.#showCover ? 1 + Math.ceil((this.#pageCount - 1) / 2) : Math.ceil(this.#pageCount / 2);
  }

  /**
   * The pages of a spread: with the cover alone, 0, then 1–2, 3–4, …; a
   * last page without a partner stands alone. There is none outside the
   * book, and asking for one fails, as in the flip book's own collection
   * (a turn started there is not started).
   * @param {number} index
   * @returns {number[]}
   */
  #spread(index) {
    if (!(index >= 0 && index < this.#spreadCount())) throw new RangeError(`No spread ${index}`);
    if (!this.#isLandscape()) return [index];
    if (this.#showCover && index === 0) return [0];
    const first = this.#showCover ? 2 * index - 1 : 2 * index;
    return first + 1 < this.#pageCount ? [first, first + 1] : [first];
  }

  // The flip book's own collection makes the cover and a last page that
  // stands alone in a spread hard, besides the pages marked hard.
  #density(index) {
    if (this.#elementOf(index).dataset.density === hard) return hard;
    if (this.#showCover && index === 0) return hard;
    const last = this.#pageCount - 1;
    const alone = this.#showCover ? last % 2 === 1 : last % 2 === 0;
    return index === last && alone ? hard : soft;
  }

  /** @param {number} index @returns {object | undefined} */
  #page(index) {
    if (!(index >= 0 && index < this.#pageCount)) return undefined;
    let page = this.#made.get(index);
    if (!page) {
      page = this.#makePage(this.#render, this.#elementOf(index), this.#density(index));
      page.load?.();
      this.#made.set(index, page);
      this.#indexOf.set(page, index);
      this.#pages.push(page);
    }
    return page;
  }

  #showSpread() {
    const spread = this.#spread(this.#currentSpreadIndex);
    const render = this.#render;
    if (spread.length === 2) {
      render.setLeftPage(this.#page(spread[0]));
      render.setRightPage(this.#page(spread[1]));
    } else if (this.#isLandscape() && spread[0] === this.#pageCount - 1) {
      render.setLeftPage(this.#page(spread[0]));
      render.setRightPage(null);
    } else {
      render.setLeftPage(null);
      render.setRightPage(this.#page(spread[0]));
    }
    this.#currentPageIndex = spread[0];
    this.#app.updatePageIndex(this.#currentPageIndex);
  }
}

/**
 * Loads a flip book with a lazily made collection of `pageCount` pages
 * instead of one page object per element made at once. The flip book is
 * first loaded with one stand-in element, which makes its renderer and
 * gives the class of its page objects; the collection then takes the
 * stand-in's place and shows `startPage`.
 * @param {object} flip a `PageFlip` not loaded yet
 * @param {object} options
 * @param {number} options.pageCount
 * @param {(page: number) => HTMLElement} options.elementOf the element of a page, in the flip book's block
 * @param {number} options.startPage
 * @returns {boolean} false when the flip book is not one this knows; it is then loaded with the stand-in only
 */
export function loadLazily(flip, { pageCount, elementOf, startPage }) {
  const standIn = elementOf(0).ownerDocument.createElement('div');
  flip.loadFromHTML([standIn]);
  const first = flip.getPageCollection?.()?.getPages?.()?.[0];
  const Page = first ? Object.getPrototypeOf(first).constructor : null;
  if (typeof Page !== 'function' || !('pages' in flip)) return false;
  const collection = new LazyPageCollection({
    app: flip,
    render: flip.getRender(),
    pageCount,
    elementOf,
    makePage: (render, element, density) => new Page(render, element, density),
  });
  flip.pages = collection;
  if (flip.getPageCollection() !== collection) return false;
  standIn.remove();
  collection.show(startPage);
  return true;
}
