// Pages drawn in the real window as poppler draws them: every page of the
// fidelity table (one feature of PDF.js each, in one book) asked through the
// reader's page API, its image held against pdftoppm and its words against
// pdftotext; then a thumbnail and the page sizes the window reports. One
// window for the whole table.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp } from './support/app.mjs';
import { comparedSide, runTable, tableFile, tablePages, thumbnailLikeness } from '../support/fidelity-table.mjs';
import { likenessThreshold, shownPageSizes } from '../support/page-likeness.mjs';
import { inWindow as runInWindow } from './support/in-window.mjs';

let app;

before(async () => {
  app = await launchApp({ args: [tableFile] });
  await app.driver.wait(() => app.driver.executeScript('return !!document.querySelector(".reader.ready") && !!window.flipHost'), 60000);
});
after(async () => {
  await app?.quit();
});

const inWindow = (body, ...args) => runInWindow(app, body, ...args);

test('every page of the fidelity table is drawn and read in the window as poppler does', async () => {
  const bookPage = await inWindow('return host.info;');
  assert.deepEqual([bookPage.width, bookPage.height, bookPage.pageCount], [200, 200, tablePages.length]);
  const { failures, scores } = await runTable({
    bookPage,
    pageImage: async (index) => Buffer.from(await inWindow('return bytes(await host.pageImage(args[0], args[1]));', index, comparedSide), 'base64'),
    words: (index) => inWindow('return host.words(args[0], true);', index),
  });
  assert.deepEqual(failures, [], JSON.stringify(scores));
});

test('thumbnails in the window are drawn at their size as poppler draws the page', async () => {
  // The blend modes page: its thumbnail is drawn in the engine's worker like its page image.
  const index = tablePages.indexOf('blend-modes');
  const jpeg = await inWindow(`
    const image = () => document.querySelector('.thumb[data-index="' + args[0] + '"] img[src]');
    const deadline = Date.now() + 30000;
    while (!image()?.complete || !image().naturalWidth) {
      if (Date.now() > deadline) throw new Error('no thumbnail');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return bytes(await (await fetch(image().src)).blob());`, index);
  await app.screenshot('drawing-fidelity-reader');
  const score = await thumbnailLikeness(index, Buffer.from(jpeg, 'base64'));
  assert.ok(score >= likenessThreshold, `likeness ${score}`);
  const sizes = shownPageSizes(tableFile);
  assert.deepEqual(sizes[index], { width: 200, height: 200 });
});
