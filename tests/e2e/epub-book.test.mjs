// An EPUB dropped on the real window becomes a PDF book under Documents/Pagora
// and opens in the reader: the web view's own XML, HTML and image decoders at work.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument } from 'pdf-lib';
import { launchApp } from './support/app.mjs';
import { dropToMakeBook, pagesDrawn, readerLabel } from './support/window-actions.mjs';
import { illustratedBook, zipOf } from '../web/support/epub-fixture.js';

const folder = mkdtempSync(join(tmpdir(), 'pagora-epub-e2e-'));
const epub = join(folder, 'Harbour.epub');
let app;

before(async () => {
  writeFileSync(epub, await zipOf(illustratedBook()));
  app = await launchApp();
});
after(async () => {
  await app?.quit().catch(() => {});
  rmSync(folder, { recursive: true, force: true });
});

test('a dropped EPUB is saved as a book of its cover and chapters and opens in the reader', async () => {
  await dropToMakeBook(app, epub);
  assert.equal(await app.driver.getTitle(), 'The Harbour A Short Book');
  await app.driver.wait(async () => (await readerLabel(app)) === '1 of 4', 20000);
  await pagesDrawn(app, [0]);
  await app.screenshot('epub-1-cover');
  await app.driver.executeScript("document.querySelector('.reader iframe').focus();");
  await app.driver.actions().sendKeys('\uE014').perform();
  await app.driver.wait(async () => (await readerLabel(app)) === '2–3 of 4', 10000);
  await pagesDrawn(app, [1, 2]);
  await app.screenshot('epub-2-chapters');

  const saved = join(app.home.home, 'Documents', 'Pagora');
  const [name] = readdirSync(saved);
  assert.equal(name, 'The Harbour  A Short Book.pdf'); // the colon became a space
  const book = await PDFDocument.load(readFileSync(join(saved, name)));
  assert.deepEqual(book.getPages().map((page) => [page.getWidth(), page.getHeight()]), Array(4).fill([420, 595]));
});
