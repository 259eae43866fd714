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
import { illustratedBook, pageBook, zipOf } from '../web/support/epub-fixture.js';
import { openPdf } from '../web/support/node-pdf.js';

const folder = mkdtempSync(join(tmpdir(), 'pagora-epub-e2e-'));
const epub = join(folder, 'Harbour.epub');
const pages = join(folder, 'Lake Pages.epub');
let app;

before(async () => {
  writeFileSync(epub, await zipOf(illustratedBook()));
  writeFileSync(pages, await zipOf(pageBook()));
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

test('an EPUB of Japanese text, an unknown font, a ragged table and picture pages is made whole, every character drawn', async () => {
  // Back to the library from the book of the first test.
  await app.driver.executeScript("document.querySelector('.reader [data-action=\"library\"]')?.click();");
  await dropToMakeBook(app, pages);
  assert.equal(await app.driver.getTitle(), 'Lake Pages');
  await app.driver.wait(async () => (await readerLabel(app)) === '1 of 3', 20000);
  await pagesDrawn(app, [0]);
  await app.screenshot('epub-3-japanese');
  // No character went without a font, so no notice of missing ones.
  const toast = await app.driver.executeScript("return document.getElementById('app-toast')?.textContent ?? '';");
  assert.doesNotMatch(toast, /could not be shown/);
  await app.driver.executeScript("document.querySelector('.reader iframe').focus();");
  await app.driver.actions().sendKeys('\uE014').perform();
  await app.driver.wait(async () => (await readerLabel(app)) === '2–3 of 3', 10000);
  await pagesDrawn(app, [1, 2]);
  await app.screenshot('epub-4-picture-pages');

  const saved = join(app.home.home, 'Documents', 'Pagora', 'Lake Pages.pdf');
  const pdf = await openPdf(readFileSync(saved));
  try {
    const text = (await pdf.words(0)).map((word) => word[4]).join('');
    for (const words of ['そこは湖のほとりで木々が輝いていた。', 'その景色に、美しいなぁと思わずつぶやいた。', 'Notice', 'Secondcell', 'Afterthetable.']) assert.ok(text.includes(words), `${words} in ${text}`);
  } finally {
    pdf.destroy();
  }
  const book = await PDFDocument.load(readFileSync(saved));
  assert.deepEqual(book.getPages().map((page) => [page.getWidth(), page.getHeight()]), Array(3).fill([420, 595]));
});
