// The built interface keeps an open book's PDF document in a worker of its
// own, so pages are drawn away from the window's thread: the reader gets the
// same answers as from the engine running in one thread, and the worker ends
// with the book.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPreview } from './support/harness.mjs';
import { limit } from '../support/time-limits.mjs';
import { jpegSize, openPdf } from '../web/support/node-pdf.js';
import { textPages } from '../web/support/pdf-fixtures.js';
import { isImageOnly } from '../../web/src/text/page-text.js';
import { withLostPageTree } from '../web/support/packed-pdfs.js';
import { encryptedPage } from '../web/support/encrypted-pdfs.js';

const samples = mkdtempSync(join(tmpdir(), 'pagora-pdf-worker-'));
let preview;
let bytes;

before(async () => {
  bytes = await textPages([
    { lines: [{ text: 'Pages are drawn in a worker of their own', x: 60, y: 600, size: 28, font: 'TimesRoman' }], boxes: [{ x: 200, y: 150, width: 200, height: 200 }] },
    { lines: [{ text: 'Second page with a few more words to read', x: 60, y: 600, size: 20 }] },
    { lines: [{ text: 'Third', x: 60, y: 600, size: 20 }] },
    { lines: [{ text: 'Fourth', x: 60, y: 600, size: 20 }] },
  ]);
  writeFileSync(join(samples, 'Worker Book.pdf'), bytes);
  secondTries.push(['Lost Tree', await withLostPageTree(bytes)], ['Empty Owner', encryptedPage({ revision: 3, user: 'secret', owner: '', word: 'Unlocked' })]);
  // Opened at the first try, its empty password checked with the worker's own cryptography.
  secondTries.push(['Empty AES Owner', encryptedPage({ revision: 6, user: 'secret', owner: '', word: 'Unlocked' })]);
  for (const [name, file] of secondTries) writeFileSync(join(samples, `${name}.pdf`), file);
  preview = await startPreview({ mounts: { '/samples/': samples } });
});

after(() => preview?.close());

// Files the worker opens only at its second try, from the file it asks the
// window for again: one whose page tree is lost (its pages packed in object
// streams, as pdf-lib writes them), one whose owner password is empty; and
// an AES-256 file whose owner password is empty, which it opens at once.
const secondTries = [];
const engineWorkers = (page) => page.workers().filter((worker) => worker.url().includes('pdf-book-worker'));

test('the reader gets the same words and images through the worker as from the engine in one thread', async () => {
  const { page, errors } = await preview.openPage('/index.html?open=' + encodeURIComponent('/samples/Worker Book.pdf'));
  await page.waitForSelector('.reader.ready');
  assert.equal(engineWorkers(page).length, 1, 'the open book has one engine worker');
  const here = await openPdf(bytes.slice());
  for (const index of [0, 1]) {
    const [words, expected] = [await page.evaluate((i) => window.flipHost.words(i), index), await here.words(index)];
    assert.deepEqual(words.map((word) => word[4]), expected.map((word) => word[4]), `words of page ${index}`);
    assert.deepEqual(words.map((word) => word[5]), expected.map((word) => word[5]), `styles of page ${index}`);
    // Heights and lines follow from the page alone; widths are measured with
    // this host's own serif, so they match only roughly.
    for (const [at, word] of words.entries()) {
      const near = (k, limit) => assert.ok(Math.abs(word[k] - expected[at][k]) <= limit, `box ${k} of ${word[4]}: ${word[k]} vs ${expected[at][k]}`);
      near(1, 0.0001);
      near(3, 0.0001);
      near(0, at === 0 ? 0.0001 : 0.02);
      near(2, 0.02);
    }
  }
  const jpeg = await page.evaluate(async () => {
    const blob = await window.flipHost.pageImage(0, 800);
    return [blob.type, ...new Uint8Array(await blob.arrayBuffer())];
  });
  assert.equal(jpeg[0], 'image/jpeg');
  const expectedImage = await here.pageImage(0, 800);
  assert.deepEqual(jpegSize(new Uint8Array(jpeg.slice(1))), jpegSize(new Uint8Array(await expectedImage.arrayBuffer())));
  here.destroy();
  assert.deepEqual(errors, []);
  await page.close();
});

test('closing the book cancels what it was still asked and ends its worker', async () => {
  const { page, errors } = await preview.openPage('/index.html?open=' + encodeURIComponent('/samples/Worker Book.pdf'));
  await page.waitForSelector('.reader.ready');
  const [worker] = engineWorkers(page);
  const ended = new Promise((resolve) => worker.once('close', resolve));
  const answers = await page.evaluate(async () => {
    const host = window.flipHost;
    // Sizes the book page never asks, so that none is answered from a cache.
    const asked = [host.pageImage(3, 1201), host.pageImage(2, 1203), host.pageImage(1, 1205)];
    document.querySelector('[data-action="library"]').click();
    const later = [host.pageImage(1, 640), host.words(1)];
    const settled = await Promise.allSettled([...asked, ...later]);
    return settled.map((result) => (result.status === 'fulfilled' ? 'answered' : result.reason.message));
  });
  // The job already running finishes; everything waiting or asked later is cancelled.
  assert.ok(answers.slice(1).every((answer) => answer === 'cancelled'), answers.join(', '));
  await ended;
  // The library's cover of the book, if it was not made yet, is made by a
  // worker of its own that ends with it; on a slow machine it may still run.
  const deadline = Date.now() + limit(10000);
  while (engineWorkers(page).length > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.equal(engineWorkers(page).length, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a damaged or locked file that opens at a second try opens through the worker as well', async () => {
  for (const [name, file] of secondTries) {
    const { page, errors } = await preview.openPage('/index.html?open=' + encodeURIComponent(`/samples/${name}.pdf`));
    await page.waitForSelector('.reader.ready');
    const here = await openPdf(file.slice());
    assert.equal(await page.evaluate(async () => (await window.flipHost.pageImage(0, 400)).type), 'image/jpeg', name);
    // The book page is told of no words on a page of too few to read.
    for (let index = 0; index < here.pageCount; index += 1) {
      const words = await page.evaluate((i) => window.flipHost.words(i), index);
      const expected = await here.words(index);
      assert.deepEqual(words.map((word) => word[4]), isImageOnly(expected) ? [] : expected.map((word) => word[4]), `${name}: page ${index}`);
    }
    here.destroy();
    assert.deepEqual(errors, [], name);
    await page.close();
  }
});
