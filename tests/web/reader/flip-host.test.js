import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bookMethods, findFlipHost, frameBook, makeFlipHost, readFrameMessage } from '../../../web/src/reader/flip-host.js';

const fakeBook = () => Object.fromEntries(bookMethods.map((name) => [name, () => name]));

test('the frame\'s book is recognised by its methods', () => {
  const book = fakeBook();
  const { setTheme, ...withoutOne } = book;
  const element = { id: 'book', tagName: 'DIV', nodeType: 1 };
  const cases = [
    ['the book page\'s object', { book }, book],
    ['still loading', {}, null],
    ['emptied frame', { book: undefined }, null],
    ['no frame window', null, null],
    ['an element with the id "book"', { book: element }, null],
    ['a function', { book: () => {} }, null],
    ['a method missing', { book: withoutOne }, null],
    ['methods that are not functions', { book: { ...book, goTo: 3 } }, null],
  ];
  for (const [name, frameWindow, expected] of cases) assert.equal(frameBook(frameWindow), expected, name);
  const crossOrigin = {
    get book() {
      throw new DOMException('Blocked a frame', 'SecurityError');
    },
  };
  assert.equal(frameBook(crossOrigin), null, 'a window that cannot be read');
});

test('the book page finds flipHost only in a parent that has a real one', () => {
  const host = makeFlipHost({
    book: { pageCount: 3, pageSize: { width: 595, height: 842 }, pageImage: async () => new Blob(), words: async () => [] },
    initialPage: 1,
    imageWords: async () => [],
    post: () => {},
    keydown: () => false,
    theme: () => 'light',
  });
  const framed = (parent) => {
    const own = { parent: null };
    own.parent = parent ?? own;
    return own;
  };
  const cases = [
    ['not in a frame', framed(null), null],
    ['parent without flipHost', framed({}), null],
    ['parent whose flipHost is an element', framed({ flipHost: { id: 'flipHost', nodeType: 1 } }), null],
    ['flipHost set to null after closing', framed({ flipHost: null }), null],
    ['the reader\'s flipHost', framed({ flipHost: host }), host],
  ];
  for (const [name, pageWindow, expected] of cases) assert.equal(findFlipHost(pageWindow), expected, name);
});

test('flipHost answers info and gives image-only pages no words', async () => {
  const text = Array.from({ length: 6 }, (_, i) => [0, 0, 0.1, 0.1, `word${i}`, {}]);
  const picture = [[0, 0, 0.1, 0.1, '12', {}]];
  const asked = [];
  const book = {
    pageCount: 120,
    pageSize: { width: 612, height: 792 },
    pageImage: async (page, longSide) => `image ${page} at ${longSide}`,
    words: async (page, urgent) => {
      asked.push([page, urgent]);
      if (page === 9) throw new Error('cancelled');
      return page === 0 ? text : picture;
    },
  };
  const messages = [];
  const host = makeFlipHost({ book, initialPage: 4, imageWords: async (p) => [[0, 0, 1, 1, `bubble ${p}`]], post: (m) => messages.push(m), keydown: (e) => e.code === 'KeyF', theme: () => 'dark' });
  assert.deepEqual(host.info, { pageCount: 120, width: 612, height: 792, initialPage: 4 });
  assert.equal(await host.pageImage(2, 704), 'image 2 at 704');
  assert.deepEqual(await host.words(0, true), text);
  assert.deepEqual(await host.words(1), []);
  await assert.rejects(host.words(9), { message: 'cancelled' }, 'a failure is passed on, not turned into an empty page');
  assert.deepEqual(asked, [[0, true], [1, false], [9, false]]);
  assert.deepEqual(await host.imageWords(3), [[0, 0, 1, 1, 'bubble 3']]);
  assert.equal(host.keydown({ code: 'KeyF' }), true);
  assert.equal(host.keydown({ code: 'KeyG' }), false);
  assert.equal(host.theme(), 'dark');
  host.post({ type: 'ready' });
  assert.deepEqual(messages, [{ type: 'ready' }]);
});

test('messages of the book page are checked before the reader acts on them', () => {
  const rect = { x: 0.1, y: 0.2, w: 0.3, h: 0.04 };
  const highlight = { type: 'highlight', id: 'abc', page: 2, start: 3, end: 7, rects: [rect], text: 'a b c', color: 'blue' };
  const cases = [
    ['ready', { type: 'ready', extra: 1 }, { type: 'ready' }],
    ['page', { type: 'page', index: 4, spread: true }, { type: 'page', index: 4, spread: true }],
    ['page with a bad index keeps the spread', { type: 'page', index: '4', spread: false }, { type: 'page', spread: false }],
    ['page with a negative index', { type: 'page', index: -1 }, { type: 'page' }],
    ['page with a fractional index', { type: 'page', index: 1.5, spread: 'yes' }, { type: 'page' }],
    ['highlight', highlight, highlight],
    ['highlight with an unknown colour is kept for colorFor', { ...highlight, color: 'purple' }, { ...highlight, color: 'purple' }],
    ['highlight without colour', { ...highlight, color: undefined }, { ...highlight, color: '' }],
    ['highlight with start after end', { ...highlight, start: 8 }, null],
    ['highlight without id', { ...highlight, id: '' }, null],
    ['highlight with a bad rectangle', { ...highlight, rects: [{ x: 0 }] }, null],
    ['highlight without text', { ...highlight, text: 5 }, null],
    ['highlightRects', { type: 'highlightRects', id: 'abc', rects: [rect] }, { type: 'highlightRects', id: 'abc', rects: [rect] }],
    ['highlightRects without rects', { type: 'highlightRects', id: 'abc' }, null],
    ['removeHighlight', { type: 'removeHighlight', id: 'abc' }, { type: 'removeHighlight', id: 'abc' }],
    ['removeHighlight without id', { type: 'removeHighlight' }, null],
    ['unknown type', { type: 'navigate', url: 'x' }, null],
    ['not an object', 'ready', null],
    ['null', null, null],
  ];
  for (const [name, message, expected] of cases) assert.deepEqual(readFrameMessage(message), expected, name);
});
