import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bookFrame, openHost, useReaderBrowser } from './support/reader-browser.mjs';
import { softMaskedPage, textPages } from '../web/support/pdf-fixtures.js';

const session = useReaderBrowser();

// Text in the upper half, a filled square in the lower half (612 × 792 points).
const fixture = () =>
  textPages([
    {
      lines: [{ text: 'Backdrops keep drawings but lose words', x: 60, y: 600, size: 28, font: 'TimesRoman' }],
      boxes: [{ x: 200, y: 150, width: 200, height: 200 }],
    },
    { lines: [{ text: 'Second page', x: 60, y: 600, size: 28 }] },
  ]);

test('a PDF opened with the engine in the web page shows its pages and words in the book', async () => {
  const bytes = Buffer.from(await fixture()).toString('base64');
  const page = await openHost(session.context, session.url);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluate((b) => window.startPdfHost(b), bytes);
  const frame = bookFrame(page);
  await frame.waitForFunction(() => document.querySelector('img[data-page="0"]')?.complete && document.querySelector('img[data-page="0"]').naturalWidth > 0);
  await frame.waitForFunction(() => document.querySelectorAll('.page')[0].querySelectorAll('.word').length === 6);
  const words = await page.evaluate(() => window.pdfBook.words(0));
  assert.deepEqual(words.map((w) => w[4]), ['Backdrops', 'keep', 'drawings', 'but', 'lose', 'words']);
  assert.equal(words[0][5].family, 'serif');
  const image = await page.evaluate(async () => window.imageDarkness(await window.pdfBook.pageURL(0), []));
  assert.deepEqual([image.width, image.height], [1545, 2000]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the text-free backdrop keeps the drawings and leaves the text areas blank', async () => {
  const bytes = Buffer.from(await fixture()).toString('base64');
  const page = await openHost(session.context, session.url);
  await page.evaluate((b) => window.startPdfHost(b), bytes);
  const words = await page.evaluate(() => window.pdfBook.words(0));
  // The square runs from 200 to 400 points across and 442 to 642 down the page.
  const square = [250 / 612, 492 / 792, 350 / 612, 592 / 792];
  const first = words[0];
  const last = words.at(-1);
  const text = [first[0], first[1], last[0] + last[2], first[1] + first[3]];
  const [plain, textless] = await page.evaluate(
    async (rects) => [
      await window.imageDarkness(await window.pdfBook.pageURL(0), rects),
      await window.imageDarkness(await window.pdfBook.textlessURL(0), rects),
    ],
    [text, square],
  );
  assert.ok(plain.shares[0] > 0.05, `text drawn: ${plain.shares[0]}`);
  assert.ok(textless.shares[0] < 0.001, `text gone: ${textless.shares[0]}`);
  assert.ok(plain.shares[1] > 0.99);
  assert.ok(textless.shares[1] > 0.99, 'the drawing stays');
  assert.deepEqual([textless.width, textless.height], [plain.width, plain.height]);
  await page.close();
});

test('in the web page a TeX page without Unicode maps reads its accents and signs', async () => {
  const { readFileSync } = await import('node:fs');
  const file = new URL('../fixtures/tex/tex-text-builtin.pdf', import.meta.url);
  const bytes = readFileSync(file).toString('base64');
  const page = await openHost(session.context, session.url);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluate((b) => window.startPdfHost(b), bytes);
  const texts = (await page.evaluate(() => window.pdfBook.words(0))).map((w) => w[4]);
  for (const word of ['Timothée', 'Bröker', 'Ångström', 'Émile.', '≠', '≮', '“the', 'here’.']) assert.ok(texts.includes(word), word);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a soft mask made from luminosity shows what lies under its white and hides what lies under its black', async () => {
  const bytes = Buffer.from(await softMaskedPage()).toString('base64');
  const page = await openHost(session.context, session.url);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluate((b) => window.startPdfHost(b), bytes);
  const [left, right] = [[0.05, 0.1, 0.45, 0.9], [0.55, 0.1, 0.95, 0.9]];
  const image = await page.evaluate(async (rects) => window.imageDarkness(await window.pdfBook.pageURL(0), rects), [left, right]);
  assert.ok(image.shares[0] > 0.99, `under white: ${image.shares[0]}`);
  assert.ok(image.shares[1] < 0.01, `under black: ${image.shares[1]}`);
  assert.deepEqual(errors, []);
  await page.close();
});
