// The book's page elements, held in shelves: runs of pages in page order,
// each a child of the flip book's block. A shelf is left out of the page's
// rendering (display: none) unless one of its pages is near the one shown or
// drawn; it is then laid open (display: contents), so that its pages sit in
// the flip book's block as if they were its own children. The web view then
// styles a few shelves of pages rather than every page of a book of many
// thousand, while every page keeps its one element, in order, in the book.
// Shelves are made by copying one whole shelf, which the web view does far
// faster than making its pages one by one from script; a shelf is made when
// one of its pages is first asked for, and the others a few at a time in
// later tasks, so that a book of a hundred thousand pages never holds the
// window still while its shelves are made.

/** Pages per shelf. */
export const shelfSize = 100;

/** Time one task spends making shelves, in milliseconds. */
const fillBudget = 8;

const closed = 'display: none';
const open = 'display: contents';

/** The shelf (index) that holds page `page`. */
export const shelfOf = (page) => Math.floor(page / shelfSize);

export class PageShelves {
  /** @type {(HTMLElement | undefined)[]} shelf index → the shelf, once made */
  #shelves;
  /** shelf element → its index */
  #indexOf = new Map();
  /** shelves laid open */
  #open = new Set();
  #pageCount;
  #page;
  /** @type {HTMLElement | null} a full closed shelf of blank pages, copied for every full shelf */
  #full = null;
  /** @type {HTMLElement | null} the flip book's block, once the shelves are placed */
  #block = null;
  #unmade;
  #filling = 0;
  #stopped = false;
  /** stand-in → the page element lent out of its shelf */
  #lentFor = new Map();
  /** page element lent out of its shelf → its stand-in */
  #standIns = new Map();

  /**
   * Shelves for `pageCount` copies of `page`, one per page; each is made
   * when it is first needed.
   * @param {number} pageCount
   * @param {HTMLElement} page the element every page starts as
   */
  constructor(pageCount, page) {
    this.#pageCount = pageCount;
    this.#page = page;
    this.#unmade = Math.ceil(pageCount / shelfSize);
    this.#shelves = new Array(this.#unmade);
  }

  /**
   * The element of a page.
   * @param {number} page
   * @returns {HTMLElement | undefined}
   */
  element(page) {
    if (!(page >= 0 && page < this.#pageCount)) return undefined;
    const child = this.#shelf(shelfOf(page)).children[page % shelfSize];
    return this.#lentFor.get(child) ?? child;
  }

  /**
   * Takes a page element (or a copy of one the flip book made beside it) out
   * of its shelf for a while, leaving a stand-in in its place, so that every
   * other page keeps its place in the shelf and `element` still finds it.
   * @param {HTMLElement} element
   */
  lend(element) {
    if (this.#standIns.has(element) || !element.parentElement) return;
    const standIn = element.ownerDocument.createElement('div');
    standIn.style.cssText = closed;
    element.replaceWith(standIn);
    this.#lentFor.set(standIn, element);
    this.#standIns.set(element, standIn);
  }

  /** Puts a lent page element back in its place. @param {HTMLElement} element */
  giveBack(element) {
    const standIn = this.#standIns.get(element);
    if (!standIn) return;
    this.#forget(element, standIn);
    standIn.replaceWith(element);
  }

  /** Forgets a lent element that is gone (a copy put away). @param {HTMLElement} element */
  forget(element) {
    const standIn = this.#standIns.get(element);
    if (!standIn) return;
    this.#forget(element, standIn);
    standIn.remove();
  }

  #forget(element, standIn) {
    this.#standIns.delete(element);
    this.#lentFor.delete(standIn);
  }

  /**
   * Puts the shelves at the start of `block`, before what the flip book
   * keeps there besides its pages; those not made yet follow in later tasks.
   * @param {HTMLElement} block the flip book's block of pages
   */
  placeInto(block) {
    this.#block = block;
    block.prepend(...this.#shelves.filter(Boolean));
    this.#fillLater();
  }

  /** Stops making shelves in later tasks. */
  stop() {
    this.#stopped = true;
    clearTimeout(this.#filling);
  }

  /**
   * Lays open the shelves that hold `pages` and closes every other one.
   * @param {Iterable<number>} pages
   */
  keepOpen(pages) {
    const wanted = new Set();
    for (const page of pages) if (page >= 0 && page < this.#pageCount) wanted.add(shelfOf(page));
    for (const index of this.#open) if (!wanted.has(index)) this.#set(index, false);
    for (const index of wanted) this.#set(index, true);
  }

  /**
   * Lays open the shelf that holds a page element (or a copy of one the flip
   * book made beside it), when it lies in a shelf.
   * @param {Element} element
   */
  reveal(element) {
    const index = this.#indexOf.get((this.#standIns.get(element) ?? element)?.parentElement);
    if (index !== undefined) this.#set(index, true);
  }

  /** @param {number} index @param {boolean} wanted */
  #set(index, wanted) {
    if (wanted === this.#open.has(index)) return;
    if (wanted) this.#open.add(index);
    else this.#open.delete(index);
    this.#shelf(index).style.cssText = wanted ? open : closed;
  }

  // The shelf of that index, made and put in its place among those made
  // before when it is new.
  #shelf(index) {
    const made = this.#shelves[index];
    if (made) return made;
    const size = Math.min(shelfSize, this.#pageCount - index * shelfSize);
    const shelf = size === shelfSize ? this.#fullShelf().cloneNode(true) : this.#shelfOfSize(size);
    this.#shelves[index] = shelf;
    this.#indexOf.set(shelf, index);
    this.#unmade -= 1;
    if (this.#block) {
      let before = index - 1;
      while (before >= 0 && !this.#shelves[before]) before -= 1;
      if (before >= 0) this.#shelves[before].after(shelf);
      else this.#block.prepend(shelf);
    }
    return shelf;
  }

  #fullShelf() {
    this.#full ??= this.#shelfOfSize(shelfSize);
    return this.#full;
  }

  #shelfOfSize(size) {
    const shelf = this.#page.ownerDocument.createElement('div');
    shelf.className = 'shelf';
    shelf.style.cssText = closed;
    for (let i = 0; i < size; i += 1) shelf.append(this.#page.cloneNode(true));
    return shelf;
  }

  #fillLater() {
    if (this.#unmade === 0 || this.#stopped || this.#filling) return;
    this.#filling = setTimeout(() => {
      this.#filling = 0;
      if (this.#stopped) return;
      const until = performance.now() + fillBudget;
      for (let index = 0; index < this.#shelves.length && performance.now() < until; index += 1) this.#shelf(index);
      this.#fillLater();
    }, 0);
  }
}

/**
 * Makes every page the flip book draws lay its shelf open first, so that no
 * page is drawn inside a closed shelf, whatever the flip book shows.
 * @param {object} render the flip book's renderer (`PageFlip.getRender()`)
 * @param {PageShelves} shelves
 * @returns {boolean} false when the renderer is not one this knows
 */
export function openShelvesWhereDrawn(render, shelves) {
  const pages = render?.app?.getPageCollection?.().getPages?.();
  const kind = Array.isArray(pages) ? Object.getPrototypeOf(pages[0] ?? {}) : null;
  if (typeof kind?.draw !== 'function' || typeof kind.simpleDraw !== 'function' || typeof kind.getElement !== 'function') return false;
  for (const name of ['draw', 'simpleDraw']) {
    const draw = kind[name];
    kind[name] = function drawInOpenShelf(...args) {
      shelves.reveal(this.getElement());
      return draw.apply(this, args);
    };
  }
  return true;
}
