// EPUB books made into PDF books in Chromium, as a person uses it: opened
// from the page address and chosen on the Add tile, read in the reader, and
// damaged books refused with their texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createCanvas } from '@napi-rs/canvas';
import { startPreview } from './support/harness.mjs';
import { bookFrame } from './support/reader-browser.mjs';
import { bookEntries, gif, xhtml, zipOf } from '../web/support/epub-fixture.js';

const samples = mkdtempSync(join(tmpdir(), 'pagora-epub-'));
let preview;

/** A picture with shapes and a word, so that a screenshot shows it in place. */
function picture(width, height, label, colour, type) {
  const canvas = createCanvas(width, height);
  const context = canvas.getContext('2d');
  context.fillStyle = colour;
  context.fillRect(0, 0, width, height);
  context.fillStyle = '#ffffff';
  context.beginPath();
  context.arc(width / 2, height / 2, Math.min(width, height) / 4, 0, Math.PI * 2);
  context.fill();
  context.fillStyle = '#000000';
  context.font = `${Math.round(height / 8)}px sans-serif`;
  context.fillText(label, width / 12, height / 6);
  return new Uint8Array(canvas.toBuffer(type === 'jpeg' ? 'image/jpeg' : 'image/png'));
}

const paragraph =
  'The lamps along the quay were lit one by one, and the water took their light and broke it into a ' +
  'thousand small pieces that moved with every wave.';

before(async () => {
  const book = bookEntries({
    title: 'The Harbour: A Short Book',
    items: [
      ['nav', 'nav.xhtml', 'application/xhtml+xml', 'nav'],
      ['cover', 'Images/cover.jpg', 'image/jpeg', 'cover-image'],
      ['c1', 'Text/one.xhtml', 'application/xhtml+xml'],
      ['c2', 'Text/two.xhtml', 'application/xhtml+xml'],
      ['c3', 'Text/three.xhtml', 'application/xhtml+xml'],
    ],
    spine: ['c1', 'c2', 'c3'],
    files: {
      'nav.xhtml': xhtml('<nav><ol><li><a href="Text/one.xhtml">One</a></li></ol></nav>'),
      'Images/cover.jpg': picture(600, 900, 'Cover', '#2a4d8f', 'jpeg'),
      'Images/harbour map.png': picture(300, 200, 'Map', '#3c8d5a', 'png'),
      'Images/dot.gif': gif,
      'Text/one.xhtml': xhtml(
        `<h1>Chapter One</h1><p>${paragraph}</p><p>${paragraph}</p><blockquote><p>Nobody sleeps on the first night in a new town.</p></blockquote>`,
        '<link rel="stylesheet" href="/remote/book.css"/>',
      ),
      'Text/two.xhtml': xhtml(
        `<h2>Chapter Two</h2><p>${paragraph}</p><p><img src="../Images/harbour%20map.png" width="40" height="40"/></p>` +
          `<p><img src="${'http'}://127.0.0.1:9/remote/far.png"/>The map shows the way.</p><img src="/remote/near.png"/>`,
      ),
      'Text/three.xhtml': xhtml(
        '<div><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><image xlink:href="../Images/dot.gif"/></svg></div>',
      ),
    },
  });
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
  page.waitForFunction((n) => new RegExp(`of ${n}(?!\\d)`).test(document.querySelector('.reader')?.textContent ?? ''), count, { timeout: 30000 });

/** The requests of a page to anything but the preview's own scripts and the sample files. */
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
  await page.waitForSelector('.reader iframe', { timeout: 30000 });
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
  }, null, { timeout: 20000 });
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
    await page.waitForFunction((t) => document.querySelector('.add-tile .card-status')?.textContent === t, text, { timeout: 20000 });
    assert.equal(await page.locator('.toast').last().textContent(), text, name);
  }
  await add('Harbour.epub');
  await page.waitForSelector('.reader iframe', { timeout: 30000 });
  await pageCount(page, 4);
});
