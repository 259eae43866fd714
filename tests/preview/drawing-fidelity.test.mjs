// Pages drawn in Chromium as poppler draws them: the same fidelity table as
// the real window's test, asked through the reader's page API of the built
// interface, whose engine draws in its worker here too.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startPreview } from './support/harness.mjs';
import { comparedSide, runTable, tableFolder, tablePages } from '../support/fidelity-table.mjs';

let preview;

before(async () => {
  preview = await startPreview({ mounts: { '/table/': tableFolder } });
});
after(() => preview?.close());

test('every page of the fidelity table is drawn and read in Chromium as poppler does', async () => {
  const { page, errors } = await preview.openPage('/index.html?open=' + encodeURIComponent('/table/fidelity-table.pdf'));
  await page.waitForSelector('.reader.ready');
  const bookPage = await page.evaluate(() => window.flipHost.info);
  assert.deepEqual([bookPage.width, bookPage.height, bookPage.pageCount], [200, 200, tablePages.length]);
  const { failures, scores } = await runTable({
    bookPage,
    pageImage: async (index) => {
      const bytes = await page.evaluate(async ([i, side]) => [...new Uint8Array(await (await window.flipHost.pageImage(i, side)).arrayBuffer())], [index, comparedSide]);
      return new Uint8Array(bytes);
    },
    words: (index) => page.evaluate((i) => window.flipHost.words(i, true), index),
  });
  assert.deepEqual(failures, [], JSON.stringify(scores));
  assert.deepEqual(errors, []);
  await page.close();
});
