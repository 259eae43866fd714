// The eraser's press on a page: at once when the page's words are known, and
// kept until they come when they are still loading.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';

const { window } = new JSDOM('<body><div id="book"><div class="words" data-page="0"></div><div class="marks"></div></div></body>');
Object.assign(globalThis, { document: window.document, HTMLElement: window.HTMLElement, Element: window.Element });
const { PageMarks } = await import('../../../web/src/reader/page-marks.js');

// Three words across the top of the page, as [x, y, w, h, text].
const pageWords = [
  [0.1, 0.1, 0.1, 0.05, 'The'],
  [0.3, 0.1, 0.1, 0.05, 'quick'],
  [0.5, 0.1, 0.1, 0.05, 'fox'],
];

/** Words of page 0 that arrive when `arrive` is called (or at once). */
function wordsOf({ known, manga = false }) {
  let list = known ? pageWords : manga ? [] : undefined;
  let arrive;
  const arrived = new Promise((resolve) => (arrive = resolve));
  return {
    get: () => list,
    has: () => list !== undefined,
    asked: () => true,
    load: () => arrived.then((found) => (list = found)),
    loadManga: () => arrived.then((found) => (list = found)),
    arrive: (found = pageWords) => arrive(found),
  };
}

function marksWith(words) {
  const posted = [];
  const notices = [];
  const book = window.document.getElementById('book');
  const layer = book.querySelector('.words');
  layer.getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 1000 });
  const marks = new PageMarks({
    words,
    marksOf: () => book.querySelector('.marks'),
    layerPages: () => [0],
    post: (message) => posted.push(message),
    notice: (text) => notices.push(text),
    onTool() {},
  });
  const fresh = book.cloneNode(true);
  book.replaceWith(fresh);
  fresh.querySelector('.words').getBoundingClientRect = layer.getBoundingClientRect;
  marks.catchMouse(fresh, window);
  marks.setHighlights([{ id: 'h1', page: 0, start: 1, end: 2, color: '#ff0' }]);
  const press = (x, y) =>
    fresh.querySelector('.words').dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true, clientX: x, clientY: y }));
  return { marks, posted, notices, press };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const onQuick = [350, 125];
const onThe = [150, 125];

const cases = [
  { name: 'words known: the highlight under the press goes at once', known: true, at: onQuick, erased: true },
  { name: 'words loading: the press is kept and erases once they come', known: false, at: onQuick, erased: true },
  { name: 'words loading: a kept press on no highlight erases nothing', known: false, at: onThe, erased: false },
  { name: 'words loading: a kept press is dropped when the eraser is put down first', known: false, at: onQuick, erased: false, putDown: true },
  { name: 'words loading and none come: nothing is erased', known: false, at: onQuick, erased: false, found: [] },
  { name: 'manga words loading: the kept press erases once they come', known: false, manga: true, at: onQuick, erased: true },
];

for (const { name, known, manga, at, erased, putDown, found } of cases) {
  test(name, async () => {
    const words = wordsOf({ known, manga });
    const { marks, posted, press } = marksWith(words);
    marks.setTool({ mode: 'erase' });
    press(...at);
    if (putDown) marks.setTool(null);
    words.arrive(found);
    await settle();
    const removed = posted.filter((m) => m.type === 'removeHighlight').map((m) => m.id);
    assert.deepEqual(removed, erased ? ['h1'] : []);
    assert.equal(marks.hasHighlight(0), !erased);
  });
}
