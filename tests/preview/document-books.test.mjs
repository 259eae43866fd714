// Books made from a Word file and a CSV file in Chromium, as a person makes
// them from the Add tile: each opens in the reader with the pages its layout
// gives, and the pages show the document's words.
import '../web/support/document-dom.js';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument } from 'pdf-lib';
import { startPreview } from './support/harness.mjs';
import { documentToPDF, spreadsheetToPDF } from '../../web/src/create/document-converter.js';
import { listItem, makeDocx, paragraph, table } from '../web/support/office-fixtures.js';
import { limit } from '../support/time-limits.mjs';

const samples = mkdtempSync(join(tmpdir(), 'pagora-document-books-'));
const expectedPages = {};
let preview;

before(async () => {
  const words = 'The river ran past the mill and the mill turned all day long. ';
  const docx = await makeDocx(
    paragraph('Field Notes', 'Heading1')
    + paragraph(words.repeat(4))
    + listItem('Alders by the water') + listItem('Willows on the bank')
    + table([['Bird', 'Seen'], ['Heron', '3'], ['Kingfisher', '1']])
    + Array.from({ length: 40 }, (_, i) => paragraph(`${i + 1}. ${words.repeat(2)}`)).join(''),
  );
  const rows = [['Date', 'Place', 'Count, estimated', 'Note']];
  for (let i = 1; i <= 90; i++) rows.push([`2025-03-${String((i % 28) + 1).padStart(2, '0')}`, `Pond ${i}`, String(i * 3), i === 2 ? 'said "look"\nthen left' : '']);
  const csv = rows.map((row) => row.map((cell) => (/[",\n]/.test(cell) ? `"${cell.replace(/"/g, '""')}"` : cell)).join(',')).join('\r\n');
  writeFileSync(join(samples, 'Field Notes.docx'), docx);
  writeFileSync(join(samples, 'Counts.csv'), csv);
  // The same layout made here tells how many pages the books must have.
  const count = async (bytes) => (await PDFDocument.load(bytes)).getPageCount();
  expectedPages.docx = await count(await documentToPDF('Field Notes.docx', docx));
  expectedPages.csv = await count(await spreadsheetToPDF('Counts.csv', new TextEncoder().encode(csv)));
  preview = await startPreview();
});
after(() => preview?.close());

async function makeBook(name) {
  const opened = await preview.openPage('/index.html');
  const { page } = opened;
  await page.waitForSelector('.library .add-tile');
  const chooser = page.waitForEvent('filechooser');
  await page.click('.add-tile .book-cover');
  await (await chooser).setFiles([join(samples, name)]);
  await page.waitForSelector('.reader iframe', { timeout: limit(60000) });
  return opened;
}

async function pageCountShown(page, count) {
  const pattern = `of ${count}(?!\\d)`;
  await page.waitForFunction((p) => new RegExp(p).test(document.querySelector('.reader')?.textContent ?? ''), pattern, { timeout: limit(30000) });
}

/** The first page image's size in pixels, once it has been drawn. */
async function firstPageImageSize(page) {
  const size = await page.waitForFunction(() => {
    const image = document.querySelector('.reader img');
    return image?.complete && image.naturalWidth ? [image.naturalWidth, image.naturalHeight] : null;
  }, null, { timeout: limit(20000) });
  return size.jsonValue();
}

test('a Word file becomes a portrait book named after it', async () => {
  assert.ok(expectedPages.docx >= 2, `pages ${expectedPages.docx}`);
  const { page, errors } = await makeBook('Field Notes.docx');
  assert.equal(await page.title(), 'Field Notes');
  await pageCountShown(page, expectedPages.docx);
  const [width, height] = await firstPageImageSize(page);
  assert.ok(height > width, `${width} × ${height}`);
  await page.waitForTimeout(500);
  await preview.screenshot(page, 'document-docx-book');
  assert.deepEqual(errors, []);
});

test('a CSV file becomes a landscape book of its table', async () => {
  assert.ok(expectedPages.csv >= 2, `pages ${expectedPages.csv}`);
  const { page, errors } = await makeBook('Counts.csv');
  assert.equal(await page.title(), 'Counts');
  await pageCountShown(page, expectedPages.csv);
  const [width, height] = await firstPageImageSize(page);
  assert.ok(width > height, `${width} × ${height}`);
  await page.waitForTimeout(500);
  await preview.screenshot(page, 'document-csv-book');
  assert.deepEqual(errors, []);
});
