// EPUB books made into PDF books in Chromium, as a person uses it: opened
// from the page address and chosen on the Add tile, read in the reader, and
// damaged books refused with their texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPreview } from './support/harness.mjs';
import { bookFrame } from './support/reader-browser.mjs';
import { bookEntries, illustratedBook, zipOf } from '../web/support/epub-fixture.js';
import { limit } from '../support/time-limits.mjs';

const samples = mkdtempSync(join(tmpdir(), 'pagora-epub-'));
let preview;

before(async () => {
  const book = illustratedBook();
  writeFileSync(join(samples, 'Harbour.epub'), await zipOf(book));
  const damaged = { ...book };
  delete damaged['META-INF/container.xml'];
  writeFileSync(join(samples, 'Damaged.epub'), await zipOf(damaged));
  writeFileSync(join(samples, 'Empty.epub'), await zipOf(bookEntries({ items: [], spine: [], files: {} })));
  writeFileSync(join(samples, 'Broken.epub'), 'PK not an archive');
  preview = await startPreview({ mounts: { '/samples/': samples } });
});
after(() => preview?.close());

const pageCount = (page, count) =>
  page.waitForFunction((n) => new RegExp(`of ${n}(?!\\d)`).test(document.querySelector('.reader')?.textContent ?? ''), count, { timeout: limit(30000) });

/** The requests of a page for the book's pictures and style sheets on the network. */
function watchRequests(page) {
  const seen = [];
  page.on('request', (request) => {
    if (request.url().includes('/remote/')) seen.push(request.url());
  });
  return seen;
}

test('an EPUB opened from the page address becomes a book with a cover page, titled by the EPUB', async () => {
  const { page, errors } = await preview.openPage('/index.html?open=' + encodeURIComponent('/samples/Harbour.epub'));
  const remote = watchRequests(page);
  await page.waitForSelector('.reader iframe', { timeout: limit(30000) });
  assert.equal(await page.title(), 'The Harbour A Short Book');
  await pageCount(page, 4); // cover, three chapters
  // The cover (600 × 900) fills the page's height, centred with white at its sides.
  const frame = bookFrame(page);
  const colours = await frame.waitForFunction(() => {
    const image = document.querySelector('.page img[data-page="0"]');
    if (!image?.complete || !image.naturalWidth) return null;
    const canvas = new OffscreenCanvas(image.naturalWidth, image.naturalHeight);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const at = (x, y) => [...context.getImageData(Math.round(x * canvas.width), Math.round(y * canvas.height), 1, 1).data.slice(0, 3)];
    return { side: at(0.01, 0.5), cover: at(0.5, 0.9), aspect: canvas.width / canvas.height };
  }, null, { timeout: limit(20000) });
  const { side, cover, aspect } = await colours.jsonValue();
  assert.ok(Math.abs(aspect - 420 / 595) < 0.01, `page aspect ${aspect}`);
  assert.ok(side.every((c) => c > 240), `side ${side}`);
  assert.ok(Math.abs(cover[0] - 0x2a) < 24 && Math.abs(cover[2] - 0x8f) < 24, `cover ${cover}`);
  await page.waitForTimeout(1200); // the page image is painted into the book
  await preview.screenshot(page, 'epub-cover');
  await page.locator('.book-frame').focus();
  for (const name of ['epub-chapters', 'epub-picture-chapter']) {
    const shown = await page.textContent('.reader');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((before) => document.querySelector('.reader')?.textContent !== before, shown);
    await page.waitForTimeout(1200); // the page turn
    await preview.screenshot(page, name);
  }
  assert.deepEqual(remote, []);
  assert.deepEqual(errors, []);
});

test('an EPUB chosen on the Add tile becomes a book; damaged ones are refused with their texts', async () => {
  const { page } = await preview.openPage('/index.html');
  await page.waitForSelector('.library .add-tile');
  const add = async (name) => {
    const chooser = page.waitForEvent('filechooser');
    await page.click('.add-tile .book-cover');
    await (await chooser).setFiles(join(samples, name));
  };
  const cases = [
    ['Damaged.epub', 'This EPUB file is damaged.'],
    ['Empty.epub', 'There is nothing to read in this EPUB.'],
    ['Broken.epub', '\u201cBroken.epub\u201d could not be read.'],
  ];
  for (const [name, text] of cases) {
    await add(name);
    await page.waitForFunction((t) => document.querySelector('.add-tile .card-status')?.textContent === t, text, { timeout: limit(20000) });
    assert.equal(await page.locator('.toast').last().textContent(), text, name);
  }
  const remote = watchRequests(page);
  await add('Harbour.epub');
  await page.waitForSelector('.reader iframe', { timeout: limit(30000) });
  await pageCount(page, 4);
  assert.deepEqual(remote, []);
});
