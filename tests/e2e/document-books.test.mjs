// A Word file, a CSV file and an old windows-1252 text dropped together on the
// real window become one PDF book under Documents/Pagora: the Word and text
// pages in portrait, the table in landscape, laid out by the web view under
// the app's security policy.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument } from 'pdf-lib';
import { launchApp } from './support/app.mjs';
import { dropToMakeBook, pagesDrawn, readerLabel } from './support/window-actions.mjs';
import { openPdf } from '../web/support/node-pdf.js';
import { listItem, makeDocx, paragraph, table } from '../web/support/office-fixtures.js';

const folder = mkdtempSync(join(tmpdir(), 'pagora-documents-e2e-'));
const docx = join(folder, 'Garden Plan.docx');
const csv = join(folder, 'Seeds.csv');
const text = join(folder, 'Letter.txt');
let app;

before(async () => {
  writeFileSync(docx, await makeDocx(
    paragraph('Garden Plan', 'Heading1')
    + paragraph('Beds are dug in March and sown in April.')
    + listItem('Beans') + listItem('Peas')
    + table([['Bed', 'Crop'], ['1', 'Beans'], ['2', 'Peas']]),
  ));
  // Semicolons with decimal commas, as a European spreadsheet app writes them.
  writeFileSync(csv, 'Seed;Grams;Note\r\nBeans;12,5;"sown ""early"";\nin rows"\r\nPeas;8;\r\n');
  // "Café “Sol” costs €5" in windows-1252, which is not UTF-8.
  writeFileSync(text, Buffer.from([...Buffer.from('Caf'), 0xe9, 0x20, 0x93, ...Buffer.from('Sol'), 0x94, ...Buffer.from(' costs '), 0x80, 0x35]));
  app = await launchApp();
});
after(async () => {
  await app?.quit().catch(() => {});
  rmSync(folder, { recursive: true, force: true });
});

test('dropped Word, CSV and text files become one book of portrait and landscape pages', async () => {
  await dropToMakeBook(app, [docx, csv, text]);
  assert.equal(await app.driver.getTitle(), 'Garden Plan');
  await app.driver.wait(async () => /of 3$/.test((await readerLabel(app)) ?? ''), 20000);
  await pagesDrawn(app, [0]);
  await app.screenshot('documents-1-word');
  await app.driver.executeScript("document.querySelector('.reader iframe').focus();");
  await app.driver.actions().sendKeys('\uE014').perform();
  await app.driver.wait(async () => (await readerLabel(app)) === '2–3 of 3', 10000);
  await pagesDrawn(app, [1, 2]);
  await app.screenshot('documents-2-table');

  const saved = join(app.home.home, 'Documents', 'Pagora');
  const [name] = readdirSync(saved);
  assert.equal(name, 'Garden Plan.pdf');
  const book = await PDFDocument.load(readFileSync(join(saved, name)));
  assert.deepEqual(book.getPages().map((page) => [Math.round(page.getWidth()), Math.round(page.getHeight())]), [[595, 842], [842, 595], [595, 842]]);
  const pdf = await openPdf(readFileSync(join(saved, name)));
  try {
    const words = async (index) => (await pdf.words(index)).map((word) => word[4]).join(' ');
    assert.match(await words(0), /^Garden Plan Beds are dug/);
    assert.match(await words(1), /Beans 12,5 sown "early";/);
    assert.equal(await words(2), 'Café “Sol” costs €5');
  } finally {
    pdf.destroy();
  }
});
