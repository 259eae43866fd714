// The thumbnail column in the real window: a long book builds bare pages and
// makes only the thumbnails near, and a thumbnail scrolled back into view
// shows its picture in the first frame it is seen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchWithBook } from './support/app.mjs';
import { repeatedPagePdf } from '../web/support/repeated-page-pdf.js';
import { limit } from '../support/time-limits.mjs';

const pageCount = 500;
let app;

before(async () => {
  app = await launchWithBook('Long book.pdf', repeatedPagePdf(pageCount));
  await app.driver.manage().setTimeouts({ script: limit(60000) });
});
after(async () => {
  await app?.quit();
});

const evaluate = (body) =>
  app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (async () => { ${body} })().then(done, (error) => done({ scriptError: String(error) }));`,
  );

// Thumbnails whose box lies at least partly in the visible part of the
// column, each with whether its picture is there to be painted.
const visibleThumbnails = `
  const column = document.querySelector('.thumbnails');
  const view = column.getBoundingClientRect();
  const seen = [];
  for (const thumb of column.querySelectorAll('.thumb')) {
    const box = thumb.getBoundingClientRect();
    if (box.bottom <= view.top || box.top >= view.bottom) continue;
    const image = thumb.querySelector('img');
    seen.push({ page: Number(thumb.dataset.index), drawn: Boolean(image?.classList.contains('loaded') && image.complete && image.naturalWidth > 0) });
  }
  return seen;`;

async function waitFor(body, what, timeout = limit(60000)) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await evaluate(body);
    if (state && !state.scriptError && state.ok) return state;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(state)}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

test('a long book makes only the thumbnails, and fills only the pages, near the one shown', async () => {
  await waitFor(`return { ok: Boolean(document.querySelector('.reader.ready')) }`, 'the reader is ready');
  const counts = await evaluate(`
    const doc = document.querySelector('.book-frame').contentDocument;
    return {
      thumbs: document.querySelectorAll('.thumb').length,
      filledThumbs: document.querySelectorAll('.thumb img').length,
      pages: doc.querySelectorAll('.page').length,
      layered: doc.querySelectorAll('.page img').length,
    };`);
  assert.ok(counts.thumbs > 0 && counts.thumbs < 40, `thumbnails made ${counts.thumbs}`);
  assert.equal(counts.filledThumbs, counts.thumbs, 'every thumbnail made has its page box');
  assert.equal(counts.pages, pageCount);
  assert.ok(counts.layered > 0 && counts.layered < 30, `pages with layers ${counts.layered}`);
});

test('thumbnails scrolled back into view show their picture in the first frame', async () => {
  const step = 500;
  const depth = 8000;
  // Down the column, waiting at every step for the thumbnails in view to be drawn.
  for (let top = 0; top <= depth; top += step) {
    await evaluate(`document.querySelector('.thumbnails').scrollTop = ${top}; return true;`);
    await waitFor(`const seen = (() => { ${visibleThumbnails} })(); return { ok: seen.length > 0 && seen.every((t) => t.drawn), seen };`, `thumbnails drawn at ${top}`);
  }
  // Back up in long jumps, as a fling or a jump of the book moves the column:
  // every thumbnail in view is drawn in the frame that shows it.
  const jump = 2000;
  const blank = await evaluate(`
    const column = document.querySelector('.thumbnails');
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const blank = [];
    for (let top = ${depth - jump}; top >= 0; top -= ${jump}) {
      column.scrollTop = top;
      await frame();
      for (const thumb of (() => { ${visibleThumbnails} })()) if (!thumb.drawn) blank.push([top, thumb.page]);
    }
    return blank;`);
  assert.deepEqual(blank, []);
  await app.screenshot('thumbnails-scrolled-back');
});
