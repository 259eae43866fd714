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

/** Shelves laid open, by their first page, once every shelf is made. */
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
  for (let page = 0; page < 1000; page += shelfSize) shelves.element(page);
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

test('shelves are made when their pages are asked for and the others in later tasks, each in its place', async () => {
  const pageCount = 40 * shelfSize + 7;
  const { block, shelves } = shelvesOf(pageCount);
  const asked = [1234, pageCount - 1].map((page) => [page, shelves.element(page)]);
  shelves.placeInto(block);
  asked.push([0, shelves.element(0)], [2 * shelfSize + 5, shelves.element(2 * shelfSize + 5)]);
  assert.equal(block.querySelectorAll('.shelf').length, 4, 'only the shelves of the pages asked for are made at once');
  assert.deepEqual(
    [...block.querySelectorAll('.page')].filter((element) => asked.some(([, made]) => made === element)).map((element) => asked.find(([, made]) => made === element)[0]),
    [0, 2 * shelfSize + 5, 1234, pageCount - 1],
    'in page order',
  );
  for (let turn = 0; turn < 100 && block.querySelectorAll('.page').length < pageCount; turn += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  const pages = [...block.querySelectorAll('.page')];
  assert.equal(pages.length, pageCount);
  for (const [page, element] of asked) assert.equal(pages[page], element, `page ${page} kept its element and its place`);
  for (const page of [0, 555, pageCount - 1]) assert.equal(shelves.element(page), pages[page]);
  assert.equal(block.lastElementChild.className, 'shadow');
});

test('shelves stop being made once stopped', async () => {
  const { block, shelves } = shelvesOf(500 * shelfSize);
  shelves.element(0);
  shelves.placeInto(block);
  shelves.stop();
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(block.querySelectorAll('.shelf').length, 1);
});

test('a page drawn, or the copy the flip book makes of it, lays its shelf open', () => {
  const { document, block, shelves } = shelvesOf(300);
  for (let page = 0; page < 300; page += shelfSize) shelves.element(page);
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
