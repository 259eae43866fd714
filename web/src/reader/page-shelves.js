// The book's page elements, held in shelves: runs of pages in page order,
// each a child of the flip book's block. A shelf is left out of the page's
// rendering (display: none) unless one of its pages is near the one shown or
// drawn; it is then laid open (display: contents), so that its pages sit in
// the flip book's block as if they were its own children. The web view then
// styles a few shelves of pages rather than every page of a book of many
// thousand, while every page keeps its one element, in order, in the book.
// Shelves are made by copying one whole shelf, which the web view does far
// faster than making its pages one by one from script.

/** Pages per shelf. */
export const shelfSize = 100;

const closed = 'display: none';
const open = 'display: contents';

/** The shelf (index) that holds page `page`. */
export const shelfOf = (page) => Math.floor(page / shelfSize);

export class PageShelves {
  /** @type {HTMLElement[]} */
  #shelves = [];
  /** shelf element → its index */
  #indexOf = new Map();
  /** shelves laid open */
  #open = new Set();
  #pageCount;

  /**
   * Makes closed shelves holding `pageCount` copies of `page`, one per page.
   * @param {number} pageCount
   * @param {HTMLElement} page the element every page starts as
   */
  constructor(pageCount, page) {
    this.#pageCount = pageCount;
    const document = page.ownerDocument;
    const shelfOfSize = (size) => {
      const shelf = document.createElement('div');
      shelf.className = 'shelf';
      shelf.style.cssText = closed;
      for (let i = 0; i < size; i += 1) shelf.append(page.cloneNode(true));
      return shelf;
    };
    const full = pageCount >= shelfSize ? shelfOfSize(shelfSize) : null;
    for (let start = 0; start < pageCount; start += shelfSize) {
      const size = Math.min(shelfSize, pageCount - start);
      const shelf = size === shelfSize ? (start === 0 ? full : full.cloneNode(true)) : shelfOfSize(size);
      this.#indexOf.set(shelf, this.#shelves.length);
      this.#shelves.push(shelf);
    }
  }

  /**
   * The element of a page.
   * @param {number} page
   * @returns {HTMLElement | undefined}
   */
  element(page) {
    if (!(page >= 0 && page < this.#pageCount)) return undefined;
    return this.#shelves[shelfOf(page)].children[page % shelfSize];
  }

  /**
   * Puts the shelves at the start of `block`, before what the flip book
   * keeps there besides its pages.
   * @param {HTMLElement} block the flip book's block of pages
   */
  placeInto(block) {
    block.prepend(...this.#shelves);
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
    const index = this.#indexOf.get(element?.parentElement);
    if (index !== undefined) this.#set(index, true);
  }

  /** @param {number} index @param {boolean} wanted */
  #set(index, wanted) {
    if (wanted === this.#open.has(index)) return;
    if (wanted) this.#open.add(index);
    else this.#open.delete(index);
    this.#shelves[index].style.cssText = wanted ? open : closed;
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
