import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { PageShelves, openShelvesWhereDrawn, shelfSize } from '../../../web/src/reader/page-shelves.js';

function shelvesOf(pageCount) {
  const { document } = new JSDOM('<div id="block"><div class="shadow"></div></div>').window;
  const blank = document.createElement('div');
  blank.className = 'page';
  const shelves = new PageShelves(pageCount, blank);
  const block = document.getElementById('block');
  return { document, block, shelves };
}

/** Shelves laid open, by their first page. */
const openShelves = (block) =>
  [...block.querySelectorAll('.shelf')].flatMap((shelf, index) => (shelf.style.display === 'contents' ? [index * shelfSize] : []));

test('every page has one element, in page order, inside the block before what the flip book keeps there', () => {
  for (const pageCount of [1, shelfSize - 1, shelfSize, shelfSize + 1, 2 * shelfSize + 50]) {
    const { block, shelves } = shelvesOf(pageCount);
    const elements = Array.from({ length: pageCount }, (_, page) => shelves.element(page));
    elements.forEach((element, page) => (element.dataset.page = String(page)));
    shelves.placeInto(block);
    const inOrder = [...block.querySelectorAll('.page')];
    assert.equal(inOrder.length, pageCount, `${pageCount} pages`);
    assert.deepEqual(inOrder.map((element) => Number(element.dataset.page)), elements.map((_, page) => page));
    assert.equal(new Set(elements).size, pageCount, 'no element stands for two pages');
    assert.equal(block.lastElementChild.className, 'shadow');
    assert.equal(shelves.element(-1), undefined);
    assert.equal(shelves.element(pageCount), undefined);
  }
});

test('shelves start closed and only those of the pages kept open are laid open', () => {
  const { block, shelves } = shelvesOf(1000);
  shelves.placeInto(block);
  assert.deepEqual(openShelves(block), []);
  assert.ok([...block.querySelectorAll('.shelf')].every((shelf) => shelf.style.display === 'none'));
  for (const [kept, expected] of [
    [[0, 1, 2], [0]],
    [[98, 99, 100, 101], [0, 100]],
    [[550, 551, 549], [500]],
    [[999, 1000, -1], [900]],
    [[], []],
  ]) {
    shelves.keepOpen(kept);
    assert.deepEqual(openShelves(block), expected, `kept ${kept}`);
  }
});

test('a page drawn, or the copy the flip book makes of it, lays its shelf open', () => {
  const { document, block, shelves } = shelvesOf(300);
  shelves.placeInto(block);
  const element = shelves.element(250);
  const drawn = [];
  class Page {
    getElement() {
      return this.element;
    }
    draw() {
      drawn.push(['draw', openShelves(block)]);
    }
    simpleDraw() {
      drawn.push(['simpleDraw', openShelves(block)]);
    }
  }
  const page = Object.assign(new Page(), { element });
  const copy = Object.assign(new Page(), { element: element.cloneNode(true) });
  element.parentElement.append(copy.element);
  const stray = Object.assign(new Page(), { element: document.createElement('div') });
  const render = { app: { getPageCollection: () => ({ getPages: () => [page] }) } };
  assert.equal(openShelvesWhereDrawn(render, shelves), true);
  stray.draw();
  page.simpleDraw();
  shelves.keepOpen([]);
  copy.draw();
  assert.deepEqual(drawn, [
    ['draw', []],
    ['simpleDraw', [200]],
    ['draw', [200]],
  ]);
  assert.equal(openShelvesWhereDrawn({}, shelves), false);
});
