// The lazily made page collection against the flip book's own: both are
// loaded into a real flip book (the library's browser build, in jsdom) and
// must answer every question the flip book asks the same way, in both
// orientations and for books of odd and even length.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { JSDOM } from 'jsdom';
import { LazyPageCollection, loadLazily } from '../../../web/src/reader/lazy-page-collection.js';

const flipSource = readFileSync(createRequire(import.meta.url).resolve('page-flip/dist/js/page-flip.browser.js'), 'utf8');
const forward = 0;
const back = 1;
const settings = { width: 600, height: 800, size: 'stretch', minWidth: 220, maxWidth: 4000, minHeight: 100, maxHeight: 4000, showCover: true, usePortrait: true, autoSize: true, startZIndex: 1 };

/**
 * A flip book of `pageCount` pages in a window `width` pixels wide (two
 * pages side by side from 440), loaded by its own collection or lazily,
 * with its first and last page marked hard or not.
 */
function flipBook(pageCount, width, lazy, marked = true) {
  const dom = new JSDOM('<div id="book"></div>', { runScripts: 'outside-only', pretendToBeVisual: true });
  const { window } = dom;
  Object.defineProperty(window.HTMLElement.prototype, 'offsetWidth', { get: () => width });
  Object.defineProperty(window.HTMLElement.prototype, 'offsetHeight', { get: () => 600 });
  window.eval(flipSource);
  const { document } = window;
  // Elements are made as they are asked for, so that a huge book stays cheap here.
  const elements = new Map();
  const elementOf = (index) => {
    if (!elements.has(index)) {
      const element = document.createElement('div');
      element.dataset.n = String(index);
      if (marked && (index === 0 || index === pageCount - 1)) element.dataset.density = 'hard';
      elements.set(index, element);
      flip.getUI()?.getDistElement().append(element);
    }
    return elements.get(index);
  };
  const flip = new window.St.PageFlip(document.getElementById('book'), { ...settings, startPage: 0 });
  const reports = [];
  if (lazy) assert.equal(loadLazily(flip, { pageCount, elementOf, startPage: 0 }), true);
  else flip.loadFromHTML(Array.from({ length: pageCount }, (_, index) => elementOf(index)));
  for (const element of elements.values()) if (!element.isConnected) flip.getUI().getDistElement().prepend(element);
  flip.on('flip', (event) => reports.push(event.data));
  return { flip, window, reports, elements };
}

/** What a page object stands for: its page number (a copy made for the curl says so). */
function pageName(flip, page) {
  if (page === null) return null;
  if (page === undefined) return undefined;
  const element = page.getElement();
  const copy = flip.getPageCollection().getPage(Number(element.dataset.n)).getElement() !== element;
  return `${copy ? 'copy of ' : ''}${element.dataset.n}/${page.getDensity()}`;
}

/** What a call gives back, or that it failed (with its message, when `message` is set). */
const outcome = (run, message = false) => {
  try {
    return run();
  } catch (error) {
    return message ? `throws ${error.message}` : 'throws';
  }
};

/** Every answer the flip book can get from its collection, walking the whole book. */
function answers({ flip, reports }) {
  const pages = flip.getPageCollection();
  const render = flip.getRender();
  const count = pages.getPageCount();
  const name = (page) => pageName(flip, page);
  const seen = { orientation: flip.getOrientation(), count, byPage: [], bySpread: [], invalid: [] };
  for (let page = 0; page < count; page += 1) {
    flip.turnToPage(page);
    seen.byPage.push({
      page,
      spread: pages.getSpreadIndexByPage(page),
      current: flip.getCurrentPageIndex(),
      left: name(render.leftPage),
      right: name(render.rightPage),
      next: name(pages.nextBy(pages.getPage(page))),
      prev: name(pages.prevBy(pages.getPage(page))),
    });
  }
  for (let spread = 0; ; spread += 1) {
    if (outcome(() => pages.setCurrentSpreadIndex(spread)) !== undefined) break;
    const side = (direction) => ({
      flipping: outcome(() => name(pages.getFlippingPage(direction))),
      bottom: outcome(() => name(pages.getBottomPage(direction))),
    });
    seen.bySpread.push({ spread, forward: side(forward), back: side(back) });
    // The copy a forward turn makes in portrait is put away as the flip book does.
    for (const page of pages.getPages()) page.hideTemporaryCopy();
  }
  for (const page of [-1, count, 1.5, null]) seen.invalid.push(outcome(() => pages.getSpreadIndexByPage(page)));
  seen.invalid.push(outcome(() => pages.setCurrentSpreadIndex(-1), true), outcome(() => pages.getPage(count), true));
  seen.reports = reports.slice();
  return seen;
}

test('the lazy collection answers as the flip book\'s own, page by page and spread by spread', () => {
  for (const pageCount of [1, 2, 3, 4, 5, 8, 11]) {
    for (const [width, marked] of [[300, true], [1200, true], [1200, false]]) {
      const own = flipBook(pageCount, width, false, marked);
      const lazy = flipBook(pageCount, width, true, marked);
      try {
        assert.deepEqual(answers(lazy), answers(own), `${pageCount} pages, ${width} pixels wide, ends marked hard: ${marked}`);
      } finally {
        own.window.close();
        lazy.window.close();
      }
    }
  }
});

test('the lazy collection makes a page object only for the pages the flip book asks for', () => {
  const book = flipBook(100000, 1200, true);
  const pages = book.flip.getPageCollection();
  assert.ok(pages instanceof LazyPageCollection);
  assert.equal(book.flip.getPageCount(), 100000);
  // The cover stands alone at the start.
  assert.deepEqual(pages.getPages().map((page) => page.getElement().dataset.n), ['0']);
  book.flip.turnToPage(99998);
  assert.equal(book.flip.getCurrentPageIndex(), 99997, 'a spread is named by its left page');
  assert.deepEqual(
    pages.getPages().map((page) => page.getElement().dataset.n),
    ['0', '99997', '99998'],
  );
  book.flip.turnToPage(99999);
  assert.equal(book.flip.getRender().leftPage.getElement().dataset.n, '99999', 'an even book ends on a page alone');
  assert.equal(book.flip.getRender().rightPage, null);
  assert.equal(pages.getPages().length, 4);
  assert.deepEqual([...book.elements.keys()], [0, 99997, 99998, 99999], 'only the elements of those pages were asked for');
  book.window.close();
});
