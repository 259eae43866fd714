// The book page and the PDF engine in the real window: a PDF opened with the
// engine's module from the embedded assets, shown in the book page's frame,
// turned with the keyboard and the mouse.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import webdriver from 'selenium-webdriver';
import { launchApp } from './support/app.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';

const { Origin } = webdriver;
let app;

before(async () => {
  app = await launchApp();
});
after(async () => {
  await app?.quit();
});

const pages = Array.from({ length: 6 }, (_, i) => ({
  lines: [
    { text: `Chapter ${i + 1}`, x: 60, y: 720, size: 30, font: 'TimesRomanBold' },
    { text: 'The quick brown fox jumps over the lazy dog.', x: 60, y: 660, size: 16, font: 'TimesRoman' },
    { text: 'Pages turn with a curl, one spread at a time.', x: 60, y: 630, size: 16, font: 'Helvetica' },
  ],
  boxes: [{ x: 60, y: 200, width: 300, height: 300 }],
}));

// Runs in the start page: opens the PDF with the engine's own chunk and shows
// it in the book page's frame, playing the reader's side of the protocol.
const openBook = `
  const [base64, done] = arguments;
  (async () => {
    const index = await (await fetch('/index.html')).text();
    const entry = index.match(/src="(\\/assets\\/index-[^"]+\\.js)"/)[1];
    const chunk = (await (await fetch(entry)).text()).match(/pdf-book-[\\w-]+\\.js/)[0];
    const { loadPdf } = await import('/assets/' + chunk);
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const book = await loadPdf(bytes);
    window.testBook = book;
    window.posts = [];
    window.flipHost = {
      info: { pageCount: book.pageCount, width: book.pageSize.width, height: book.pageSize.height, initialPage: 0 },
      pageURL: (page) => book.pageURL(page),
      words: (page, urgent) => book.words(page, urgent),
      imageWords: async () => [],
      post: (message) => window.posts.push(message),
      keydown(event) {
        const frameBook = frame.contentWindow.book;
        if (event.code === 'ArrowRight') { frameBook.next(); return true; }
        if (event.code === 'ArrowLeft') { frameBook.prev(); return true; }
        return false;
      },
      theme: () => 'light',
    };
    const frame = document.createElement('iframe');
    frame.title = 'Book';
    frame.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;border:0;z-index:5000';
    frame.src = '/reader.html';
    document.body.append(frame);
    const deadline = Date.now() + 20000;
    while (!window.posts.some((m) => m.type === 'ready')) {
      if (Date.now() > deadline) throw new Error('the book page did not get ready');
      await new Promise((r) => setTimeout(r, 50));
    }
    return { pageCount: book.pageCount, size: book.pageSize };
  })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error?.stack ?? error) }));`;

const frameState = `
  const doc = document.querySelector('iframe[title="Book"]').contentDocument;
  const images = [...doc.querySelectorAll('.page img')];
  return {
    loaded: images.filter((image) => image.complete && image.naturalWidth > 0).map((image) => Number(image.dataset.page)),
    words: [...doc.querySelectorAll('.page')].map((page) => page.querySelectorAll('.word').length),
    pages: window.posts.filter((m) => m.type === 'page').map((m) => m.index),
    state: doc.defaultView.book ? 'book' : 'none',
  };`;

async function waitFor(check, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await app.driver.executeScript(frameState);
    if (check(state)) return state;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(state)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

test('a PDF renders and turns in the book page of the real window', async () => {
  const base64 = Buffer.from(await textPages(pages)).toString('base64');
  const opened = await app.driver.executeAsyncScript(openBook, base64);
  assert.ok(opened.ok, opened.error);
  assert.deepEqual(opened.value, { pageCount: 6, size: { width: 612, height: 792 } });

  await waitFor((s) => s.loaded.includes(0) && s.words[0] === 21, 'the cover and its words');
  const words = await app.driver.executeAsyncScript('const done = arguments[0]; window.testBook.words(0).then((w) => done(w.map((b) => [b[4], b[5].family, b[5].bold])))');
  assert.deepEqual(words.slice(0, 3), [['Chapter', 'serif', true], ['1', 'serif', true], ['The', 'serif', false]]);
  await new Promise((r) => setTimeout(r, 600));
  await app.screenshot('reader-cover');

  // The keyboard: keys pressed in the book page go to the host, which turns.
  await app.driver.executeScript('document.querySelector(\'iframe[title="Book"]\').focus()');
  await app.driver.actions().keyDown(webdriver.Key.ARROW_RIGHT).keyUp(webdriver.Key.ARROW_RIGHT).perform();
  await new Promise((r) => setTimeout(r, 250));
  await app.screenshot('reader-turning-by-key');
  const afterKey = await waitFor((s) => s.pages.at(-1) === 1 && s.loaded.includes(1) && s.loaded.includes(2), 'the first spread');
  assert.equal(afterKey.state, 'book');
  await new Promise((r) => setTimeout(r, 600));
  await app.screenshot('reader-spread');

  // The mouse: drag the right page's bottom corner over to the left.
  const rect = await app.driver.executeScript(`
    const doc = document.querySelector('iframe[title="Book"]').contentDocument;
    const page = [...doc.querySelectorAll('.page')].filter((p) => getComputedStyle(p).display !== 'none').at(-1);
    const r = page.getBoundingClientRect();
    return { right: Math.round(r.right), bottom: Math.round(r.bottom), width: Math.round(r.width) };`);
  const actions = app.driver.actions({ async: true });
  await actions
    .move({ x: rect.right - 8, y: rect.bottom - 8, origin: Origin.VIEWPORT })
    .press()
    .move({ x: rect.right - Math.round(rect.width * 0.6), y: rect.bottom - 60, origin: Origin.VIEWPORT, duration: 250 })
    .perform();
  await app.screenshot('reader-turning-by-mouse');
  await app.driver.actions({ async: true }).move({ x: rect.right - rect.width * 1.6, y: rect.bottom - 80, origin: Origin.VIEWPORT, duration: 150 }).release().perform();
  const afterDrag = await waitFor((s) => s.pages.at(-1) === 3, 'the second spread after the drag');
  assert.ok(afterDrag.loaded.includes(3));
  await new Promise((r) => setTimeout(r, 1000));
  await app.screenshot('reader-after-drag');
});
