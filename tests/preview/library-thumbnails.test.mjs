// Bookmark thumbnails drawn by the PDF engine from a real file of the page's
// own origin, and covers shown from the preview store.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { startPreview } from './support/harness.mjs';
import { fixtureEntries, libraryStorage } from './support/library-fixture.mjs';
import { limit } from '../support/time-limits.mjs';

let preview;
let samples;

before(async () => {
  samples = mkdtempSync(join(tmpdir(), 'pagora-samples-'));
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= 14; i++) {
    const page = pdf.addPage([360, 500]);
    page.drawText(`Page ${i}`, { x: 40, y: 420, size: 40, font });
  }
  writeFileSync(join(samples, 'Moby Dick.pdf'), await pdf.save());
  preview = await startPreview({ mounts: { '/samples/': samples } });
});

after(async () => {
  await preview?.close();
  rmSync(samples, { recursive: true, force: true });
});

test('bookmarked pages show their thumbnails, 260 pixels wide', async () => {
  const { page, errors } = await preview.openPage('/index.html', { storage: libraryStorage() });
  await page.click('[data-section="bookmarks"]');
  await page.waitForFunction(
    () => document.querySelectorAll('.entry-group[data-entry="E1"] .bookmark-page img:not([hidden])').length === 2,
    null,
    { timeout: limit(20000) },
  );
  const widths = await page.$$eval('.entry-group[data-entry="E1"] .bookmark-page img', (images) => images.map((i) => i.naturalWidth));
  assert.deepEqual(widths, [260, 260]);
  assert.equal(await page.locator('.entry-group[data-entry="E3"] .bookmark-page img:not([hidden])').count(), 0, 'a missing file has none');
  await preview.screenshot(page, 'library-bookmarks-thumbnails');
  assert.deepEqual(errors, []);
});

test('a stored cover replaces the placeholder', async () => {
  // A 2 × 3 white JPEG.
  const jpeg =
    '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////' +
    '2wBDAf//////////////////////////////////////////////////////////////////////////////////////wAARCAADAAIDASIAAhEBAxEB' +
    '/8QAFQABAQAAAAAAAAAAAAAAAAAAAAP/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFAEBAAAAAAAAAAAAAAAAAAAAAP/EABQRAQAAAAAAAAAAAAAAAAAA' +
    'AAD/2gAMAwEAAhEDEQA/AKAA/9k=';
  const { page } = await preview.openPage('/index.html', {
    storage: libraryStorage({ entries: fixtureEntries.slice(0, 2), extra: { 'pg:cover-E1': jpeg } }),
  });
  await page.waitForSelector('.book-card[data-entry="E1"].has-cover');
  assert.equal(await page.locator('.book-card[data-entry="E2"].has-cover').count(), 0);
});
