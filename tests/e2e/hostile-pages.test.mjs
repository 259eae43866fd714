// Pages built to attack the reader, in the real window: a form that draws
// itself four times forty levels deep and an image said to be 60000 × 60000
// pixels fail their own page with a clear error, the page after them is
// drawn, and closing such a book lets the next one open at its usual speed.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PDFDocument } from 'pdf-lib';
import { waitForReader } from './support/reader-state.mjs';
import { freshHome, launchApp } from './support/app.mjs';
import { formBomb, hugeImage } from '../web/support/hostile-pdfs.js';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

let app;
let hostile;
let normal;
let stuck;

/** One book of the pages of several files, in their order. */
async function joined(files) {
  const book = await PDFDocument.create();
  for (const bytes of files) {
    const source = await PDFDocument.load(bytes);
    for (const page of await book.copyPages(source, source.getPageIndices())) book.addPage(page);
  }
  return book.save();
}

before(async () => {
  const home = freshHome();
  hostile = join(home.root, 'Hostile.pdf');
  normal = join(home.root, 'Plain.pdf');
  stuck = join(home.root, 'Stuck.pdf');
  writeFileSync(stuck, formBomb());
  const plain = await textPages([{ lines: [{ text: 'A plain page after the hostile ones', x: 60, y: 600, size: 24 }] }]);
  writeFileSync(hostile, await joined([hugeImage(), formBomb(), plain]));
  writeFileSync(normal, await textPages([{ lines: [{ text: 'The next book', x: 60, y: 600, size: 30 }] }, {}]));
  app = await launchApp({ args: [hostile], home });
  // A page that runs out of time takes the engine's 20 seconds.
  await app.driver.manage().setTimeouts({ script: 120_000 });
});
after(async () => {
  await app?.quit();
});

const waitFor = (check, what, timeout) => waitForReader(app, check, what, timeout, 100);

// Each answer as the reader gets it: 'drawn', or the request's error.
const askPages = (indices) =>
  app.driver.executeAsyncScript(
    `const [indices, done] = arguments;
     Promise.allSettled(indices.map((index) => window.flipHost.pageImage(index, 400))).then((results) =>
       done(results.map((result) => (result.status === 'fulfilled' ? 'drawn' : result.reason.message))));`,
    indices,
  );

test('hostile pages fail alone with a clear error and the page after them is drawn', async () => {
  await waitFor((s) => s.ready, 'the hostile book opens', limit(30_000));
  const started = Date.now();
  const answers = await askPages([0, 1, 2]);
  assert.deepEqual(answers, ['This page holds an image too large to draw.', 'This page took too long to draw.', 'drawn']);
  assert.ok(Date.now() - started < 90_000, 'within the time limits');
  await app.screenshot('hostile-pages');
});

test('a book whose first page never finishes closes at once, and the next book opens', async () => {
  // Its first page is its cover too: both the library's cover and the page
  // image are stuck while the book is open.
  await waitFor((s) => s.ready, 'a book is open', limit(30_000));
  await app.driver.executeScript('document.querySelector(\'[data-action="library"]\').click()');
  assert.equal((await app.launchAgain([stuck])).code, 0);
  await waitFor((s) => s.title === 'Stuck' && s.ready, 'the stuck book opens', limit(30_000));
  await app.driver.executeScript('document.querySelector(\'[data-action="library"]\').click()');
  const closed = Date.now();
  const later = await app.launchAgain([normal]);
  assert.equal(later.code, 0, later.stderr);
  await waitFor((s) => s.title === 'Plain' && s.ready && s.loaded.includes(0), 'the next book is drawn', limit(60_000));
  console.log(`the next book was drawn ${Date.now() - closed} ms after the stuck one closed`);
  await app.screenshot('next-book-after-hostile');
});

test('after a first page that ran out of time, closing its book lets the next book draw at its usual speed', async () => {
  // The library's cover of the stuck book is its first page again; it must
  // not be drawn on after closing, beside the next book's pages.
  await waitFor((s) => s.ready, 'a book is open', limit(30_000));
  await app.driver.executeScript('document.querySelector(\'[data-action="library"]\').click()');
  assert.equal((await app.launchAgain([stuck])).code, 0);
  await waitFor((s) => s.title === 'Stuck' && s.ready, 'the stuck book opens', limit(30_000));
  assert.deepEqual(await askPages([0]), ['This page took too long to draw.']);
  await app.driver.executeScript('document.querySelector(\'[data-action="library"]\').click()');
  const closed = Date.now();
  assert.equal((await app.launchAgain([normal])).code, 0);
  await waitFor((s) => s.title === 'Plain' && s.ready && s.loaded.includes(0), 'the next book is drawn in its usual time', limit(5_000));
  console.log(`the next book was drawn ${Date.now() - closed} ms after the stuck one closed`);
});
