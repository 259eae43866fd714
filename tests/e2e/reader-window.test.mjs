// The reader in the real window: a PDF named on the command line opens as a
// book whose pages render with their words and turn with the keyboard and
// the mouse.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import webdriver from 'selenium-webdriver';
import { waitForReader } from './support/reader-state.mjs';
import { launchWithBook } from './support/app.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

const { Origin } = webdriver;
let app;

const pages = Array.from({ length: 6 }, (_, i) => ({
  lines: [
    { text: `Chapter ${i + 1}`, x: 60, y: 720, size: 30, font: 'TimesRomanBold' },
    { text: 'The quick brown fox jumps over the lazy dog.', x: 60, y: 660, size: 16, font: 'TimesRoman' },
    { text: 'Pages turn with a curl, one spread at a time.', x: 60, y: 630, size: 16, font: 'Helvetica' },
  ],
  boxes: [{ x: 60, y: 200, width: 300, height: 300 }],
}));

before(async () => {
  app = await launchWithBook('Turning book.pdf', await textPages(pages));
});
after(async () => {
  await app?.quit();
});

const waitFor = (check, what, timeout) => waitForReader(app, check, what, timeout);

test('a PDF from the command line opens as a book with its pages and words, and turns', async () => {
  const opened = await waitFor((s) => s.ready && s.loaded.includes(0) && s.words[0] === 21, 'the cover and its words');
  assert.equal(opened.label, '1 of 6');
  assert.equal(opened.title, 'Turning book');
  await new Promise((r) => setTimeout(r, limit(800)));
  await app.screenshot('reader-cover');

  // The keyboard: the book page hands the key to the application, which turns.
  await app.driver.executeScript('document.querySelector(".book-frame").focus()');
  await app.driver.actions().keyDown(webdriver.Key.ARROW_RIGHT).keyUp(webdriver.Key.ARROW_RIGHT).perform();
  await new Promise((r) => setTimeout(r, limit(250)));
  await app.screenshot('reader-turning-by-key');
  await waitFor((s) => s.label === '2–3 of 6' && s.loaded.includes(1) && s.loaded.includes(2), 'the first spread');
  await new Promise((r) => setTimeout(r, limit(800)));
  await app.screenshot('reader-spread');

  // The mouse: drag the right page's bottom corner over to the left.
  const rect = await app.driver.executeScript(`
    const frame = document.querySelector('.book-frame');
    const doc = frame.contentDocument;
    const page = [...doc.querySelectorAll('.page')].filter((p) => getComputedStyle(p).display !== 'none').at(-1);
    const r = page.getBoundingClientRect();
    const f = frame.getBoundingClientRect();
    return { right: Math.round(f.left + r.right), bottom: Math.round(f.top + r.bottom), width: Math.round(r.width) };`);
  await app.driver
    .actions({ async: true })
    .move({ x: rect.right - 8, y: rect.bottom - 8, origin: Origin.VIEWPORT })
    .press()
    .move({ x: rect.right - Math.round(rect.width * 0.6), y: rect.bottom - 60, origin: Origin.VIEWPORT, duration: 250 })
    .perform();
  await app.screenshot('reader-turning-by-mouse');
  await app.driver
    .actions({ async: true })
    .move({ x: Math.round(rect.right - rect.width * 1.6), y: rect.bottom - 80, origin: Origin.VIEWPORT, duration: 150 })
    .release()
    .perform();
  const turned = await waitFor((s) => s.label === '4–5 of 6', 'the second spread after the drag');
  assert.ok(turned.loaded.includes(3) && turned.loaded.includes(4));
  await new Promise((r) => setTimeout(r, limit(1000)));
  await app.screenshot('reader-after-drag');
});
