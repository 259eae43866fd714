// Highlighting in the real window: the highlighter from the toolbar, a drag
// over words of the page, the phrase drawn as a mark and kept after the book
// is opened again; the eraser takes it away.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import webdriver from 'selenium-webdriver';
import { waitForState } from './support/window-actions.mjs';
import { launchWithBook } from './support/app.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

const { Origin } = webdriver;
let app;

const pages = Array.from({ length: 3 }, (_, i) => ({
  lines: [
    { text: `Part ${i + 1}`, x: 60, y: 720, size: 30, font: 'TimesRomanBold' },
    { text: 'The quick brown fox jumps over the lazy dog.', x: 60, y: 660, size: 18, font: 'TimesRoman' },
  ],
}));

before(async () => {
  app = await launchWithBook('Marked book.pdf', await textPages(pages));
});
after(async () => {
  await app?.quit();
});

const state = `
  const frame = document.querySelector('.book-frame');
  const doc = frame?.contentDocument;
  if (!doc) return {};
  const f = frame.getBoundingClientRect();
  const words = [...doc.querySelectorAll('.page .word')]
    .filter((w) => w.closest('.page') && w.getBoundingClientRect().width > 0)
    .map((w) => {
      const r = w.getBoundingClientRect();
      return { i: Number(w.dataset.i), x: Math.round(f.left + r.left + r.width / 2), y: Math.round(f.top + r.top + r.height / 2) };
    });
  const marks = [...doc.querySelectorAll('.mark:not(.preview)')].map((m) => {
    const r = m.getBoundingClientRect();
    return { x: Math.round(f.left + r.left + r.width / 2), y: Math.round(f.top + r.top + r.height / 2), width: Math.round(r.width) };
  });
  return {
    ready: !!document.querySelector('.reader.ready'),
    words,
    marks,
    tool: ['tool-highlight', 'tool-erase'].find((name) => doc.body.classList.contains(name)) ?? '',
  };`;

const waitFor = (check, what, timeout = limit(20000)) => waitForState(app, state, check, what, timeout);

async function click(selector) {
  const button = await app.driver.findElement(webdriver.By.css(selector));
  await button.click();
}

test('a phrase dragged with the highlighter is marked, kept when the book opens again, and erased', async () => {
  const opened = await waitFor((s) => s.ready && s.words?.length === 11, 'the cover and its words');
  // The cover's words in reading order: Part 1 The quick brown fox …
  const at = (word) => opened.words.find((w) => w.i === { quick: 3, fox: 5 }[word]);

  await click('[data-action="highlighter"]');
  await waitFor((s) => s.tool === 'tool-highlight', 'the highlighter taken up');
  await app.driver
    .actions({ async: true })
    .move({ x: at('quick').x, y: at('quick').y, origin: Origin.VIEWPORT })
    .press()
    .move({ x: at('fox').x, y: at('fox').y, origin: Origin.VIEWPORT, duration: 200 })
    .release()
    .perform();
  const marked = await waitFor((s) => s.marks.length === 1, 'one highlight drawn');
  const span = at('fox').x - at('quick').x;
  assert.ok(marked.marks[0].width >= span, `the mark covers "quick brown fox" (${marked.marks[0].width} px for ${span} px)`);
  await new Promise((r) => setTimeout(r, limit(500)));
  await app.screenshot('highlight-drawn');

  // Back to the library and into the book again: the highlight is stored.
  await click('[data-action="highlighter"]');
  await waitFor((s) => s.tool === '', 'the highlighter put down');
  await click('[data-action="library"]');
  const cover = await app.driver.wait(webdriver.until.elementLocated(webdriver.By.css('.book-card .book-cover[data-open]')), limit(20000));
  await cover.click();
  // The eraser is aimed as a reader aims it: at the mark once the cover's
  // words are there (the spans the eraser finds a word by) and the book has
  // settled into place, the mark standing where it stood on the read before.
  let last = null;
  const reopened = await waitFor((s) => {
    if (!(s.ready && s.words?.length === 11)) return false;
    const mark = s.marks?.length === 1 ? s.marks[0] : null;
    const still = mark && last && mark.x === last.x && mark.y === last.y;
    last = mark ?? null;
    return still;
  }, 'the words of the cover and the highlight standing still');

  await click('[data-action="eraser"]');
  await waitFor((s) => s.tool === 'tool-erase', 'the eraser taken up');
  await app.driver
    .actions({ async: true })
    .move({ x: reopened.marks[0].x, y: reopened.marks[0].y, origin: Origin.VIEWPORT })
    .click()
    .perform();
  await waitFor((s) => s.marks.length === 0, 'the highlight erased');
});
