// A book of ten thousand pages in the real window: it opens with one element
// per page, turns, and jumps to its last page and back, and the pages shown
// are drawn with their images.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitForState } from './support/window-actions.mjs';
import { launchWithBook } from './support/app.mjs';
import { repeatedPagePdf } from '../web/support/repeated-page-pdf.js';
import { limit } from '../support/time-limits.mjs';

const pageCount = 10000;
let app;

before(async () => {
  app = await launchWithBook('Huge book.pdf', repeatedPagePdf(pageCount));
});
after(async () => {
  await app?.quit();
});

// The label, and every page the book page shows: its number, whether it is
// hard, its box and whether its image is drawn.
const bookState = `
  const doc = document.querySelector('.book-frame')?.contentDocument;
  const label = document.querySelector('[data-action="goto"]')?.textContent ?? null;
  if (!doc || !document.querySelector('.reader.ready')) return { label };
  const all = doc.querySelectorAll('.page');
  const shown = [...all].flatMap((page, index) => {
    if (getComputedStyle(page).display === 'none') return [];
    const box = page.getBoundingClientRect();
    const image = page.querySelector('img');
    return [{ index, hard: page.dataset.density === 'hard', width: Math.round(box.width), height: Math.round(box.height), drawn: Boolean(image?.complete && image.naturalWidth > 0) }];
  });
  return { label, pages: all.length, shown };`;

const waitFor = (check, what, timeout = limit(30000)) => waitForState(app, bookState, check, what, timeout);

const showing = (indices) => (state) =>
  JSON.stringify(state.shown?.map((page) => page.index)) === JSON.stringify(indices) && state.shown.every((page) => page.width > 0 && page.height > 0 && page.drawn);

test('a book of ten thousand pages opens, turns and jumps to its last page and back', async () => {
  // Every page gets its element; those far from the cover in later tasks.
  const opened = await waitFor((state) => showing([0])(state) && state.pages === pageCount, 'the cover, and an element for every page', limit(120000));
  assert.equal(opened.label, `1 of ${pageCount}`);
  assert.equal(opened.shown[0].hard, true);

  await app.driver.executeScript('document.querySelector(\'[data-action="next"]\').click()');
  const spread = await waitFor(showing([1, 2]), 'the first spread');
  assert.equal(spread.label, `2–3 of ${pageCount}`);

  await app.driver.executeScript(`document.querySelector('.book-frame').contentWindow.book.goTo(${pageCount - 1})`);
  const last = await waitFor(showing([pageCount - 1]), 'the last page');
  assert.equal(last.label, `${pageCount} of ${pageCount}`);
  assert.equal(last.shown[0].hard, true, 'the last page stands alone as a hard page');
  await new Promise((resolve) => setTimeout(resolve, 500));
  await app.screenshot('huge-book-last-page');

  await app.driver.executeScript('document.querySelector(\'[data-action="previous"]\').click()');
  const before = await waitFor(showing([pageCount - 3, pageCount - 2]), 'the spread before the last page');
  assert.equal(before.label, `${pageCount - 2}–${pageCount - 1} of ${pageCount}`);

  await app.driver.executeScript("document.querySelector('.book-frame').contentWindow.book.goTo(5000)");
  const middle = await waitFor(showing([4999, 5000]), 'a page in the middle');
  assert.equal(middle.label, `5000–5001 of ${pageCount}`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await app.screenshot('huge-book-middle');
});

// The thumbnails whose box lies in the column's view, with their number,
// whether they are selected and drawn, and the picture they show.
const thumbnailsInView = `
  const column = document.querySelector('.thumbnails');
  const view = column.getBoundingClientRect();
  return [...column.querySelectorAll('.thumb')].flatMap((thumb) => {
    const box = thumb.getBoundingClientRect();
    if (box.bottom <= view.top || box.top >= view.bottom) return [];
    const image = thumb.querySelector('img');
    const drawn = Boolean(image.classList.contains('loaded') && image.complete && image.naturalWidth > 0);
    return [{ page: Number(thumb.dataset.index), number: thumb.querySelector('.thumb-number').textContent, selected: thumb.classList.contains('selected'), drawn, src: image.getAttribute('src') }];
  });`;

const goTo = (page) => app.driver.executeScript(`document.querySelector('.book-frame').contentWindow.book.goTo(${page})`);

test('the thumbnail column follows a jump to page 9,000 and shows a kept picture at once on the way back', async () => {
  await goTo(0);
  const [cover] = await waitForState(app, thumbnailsInView, (seen) => seen[0]?.page === 0 && seen[0].drawn, 'the first thumbnail drawn');

  await goTo(8999);
  const far = await waitForState(
    app,
    thumbnailsInView,
    (seen) => seen.some((t) => t.page === 8999) && seen.every((t) => t.drawn),
    'the thumbnail of page 9,000 in view, and every thumbnail in view drawn',
  );
  for (const thumb of far) {
    assert.equal(thumb.number, String(thumb.page + 1));
    assert.equal(thumb.selected, thumb.page === 8999 || thumb.page === 9000, `page ${thumb.page}`);
  }
  assert.deepEqual(
    far.map((t) => t.page),
    Array.from({ length: far.length }, (_, i) => far[0].page + i),
    'the thumbnails in view follow each other',
  );
  const made = await app.driver.executeScript("return document.querySelectorAll('.thumb').length");
  assert.ok(made < 40, `thumbnails made ${made}`);
  await app.screenshot('huge-book-thumbnails-far');

  // Straight back to the top: the first thumbnail is drawn in the frame that
  // shows it, from the picture it had before.
  const back = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    document.querySelector('.thumbnails').scrollTop = 0;
    requestAnimationFrame(() => done((() => { ${thumbnailsInView} })()));`);
  assert.equal(back[0].page, 0);
  assert.equal(back[0].drawn, true);
  assert.equal(back[0].src, cover.src, 'the same picture, not drawn again');
});
