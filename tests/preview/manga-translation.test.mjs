// A manga book translated in the reader, in Chromium over the fake shell page
// API: the detector and recogniser answer fixed blocks, translate_texts a
// small dictionary, and the book page shows the lettered page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { PDFDocument, rgb } from 'pdf-lib';
import { screenshotDir, startPreview } from './support/harness.mjs';
import { installFakeNative } from './support/fake-native.mjs';

/**
 * Image-only pages of 500 × 300 points: grey, a white speech bubble with two
 * columns of black marks in it, and a row of marks (a sound effect) outside.
 */
async function mangaBook(count) {
  const doc = await PDFDocument.create();
  for (let i = 0; i < count; i += 1) {
    const page = doc.addPage([500, 300]);
    page.drawRectangle({ x: 0, y: 0, width: 500, height: 300, color: rgb(0.5, 0.5, 0.5) });
    page.drawEllipse({ x: 200, y: 150, xScale: 120, yScale: 80, color: rgb(1, 1, 1), borderColor: rgb(0, 0, 0), borderWidth: 3 });
    for (const x of [186, 206]) for (let y = 122; y < 178; y += 14) page.drawRectangle({ x, y: 300 - y - 9, width: 9, height: 9, color: rgb(0, 0, 0) });
    for (let x = 20; x < 70; x += 12) page.drawRectangle({ x, y: 300 - 44, width: 8, height: 24, color: rgb(0, 0, 0) });
  }
  return doc.save();
}

// In points of the 500 × 300 page; the fake detector scales them to the image.
const blocks = [
  { x: 20, y: 20, w: 50, h: 24, vertical: false, charSize: 20, text: 'ドーン！' },
  { x: 184, y: 120, w: 34, h: 60, vertical: true, charSize: 14, text: 'おはよう。元気？' },
];
const english = { 'おはよう。': 'Good morning.', '元気？': 'How are you?' };

/** Answers manga_detect and manga_read from `blocks`; keeps every other command of the fake shell. */
function fakeManga(list) {
  const base = window.__PAGORA__;
  if (!base) return;
  const calls = [];
  let texts = [];
  window.__mangaCalls = calls;
  window.__PAGORA__ = Object.freeze({
    ...base,
    async invoke(command, args, headers) {
      if (command === 'manga_detect') {
        const scale = Number(headers['x-width']) / 500;
        calls.push({ command, width: Number(headers['x-width']), height: Number(headers['x-height']), bytes: args.byteLength });
        texts = list.map((block) => block.text);
        return list.map(({ x, y, w, h, vertical, charSize }) => ({
          x: x * scale,
          y: y * scale,
          w: w * scale,
          h: h * scale,
          vertical,
          charSize: charSize * scale,
          lines: [[x * scale, y * scale, w * scale, h * scale]],
          pieces: [],
        }));
      }
      if (command === 'manga_read') {
        const frames = JSON.parse(headers['x-frames']);
        calls.push({ command, frames: frames.length });
        return frames.map((_, i) => ({ text: texts[i] ?? '', confidence: 0.95 }));
      }
      return base.invoke(command, args, headers);
    },
  });
}

let preview;
let book;
before(async () => {
  preview = await startPreview();
  book = await mangaBook(3);
});
after(async () => {
  await preview?.close();
});

async function openManga() {
  const context = await preview.browser.newContext({ viewport: { width: 1180, height: 760 } });
  await installFakeNative(context, { files: { '/books/Manga.pdf': book }, openFiles: ['/books/Manga.pdf'], mangaInstalled: true });
  await context.addInitScript(fakeManga, blocks);
  const tab = await context.newPage();
  const errors = [];
  tab.on('pageerror', (error) => errors.push(String(error)));
  await tab.goto(`${preview.origin}/index.html`);
  await tab.waitForSelector('.reader.ready');
  const frame = tab.frames().find((f) => f.url().endsWith('/reader.html'));
  await frame.waitForSelector('#wrap.ready');
  await tab.evaluate((dictionary) => {
    window.__fakeNative.translate = (model, texts) => texts.map((text) => dictionary[text] ?? text);
  }, english);
  return { context, tab, frame, errors };
}

test('a manga page is translated into English and lettered into its bubble', async () => {
  const { context, tab, frame, errors } = await openManga();
  await tab.click('[data-action="translate"]');
  await tab.waitForSelector('.menu');
  await tab.click('.menu .menu-item:has(.menu-label:text-is("English"))');
  await frame.waitForFunction(() => document.querySelector('img[data-page="0"]')?.parentElement.querySelector('.trans .trans-line'));
  const shown = await frame.evaluate(() => {
    const trans = document.querySelector('img[data-page="0"]').parentElement.querySelector('.trans');
    return {
      pages: trans.querySelectorAll('img.trans-page').length,
      lines: [...trans.querySelectorAll('.trans-line')].map((line) => line.textContent),
      pending: trans.querySelectorAll('.trans-pending').length,
      words: [...trans.querySelectorAll('.tw')].map((word) => word.dataset.i),
    };
  });
  assert.equal(shown.pages, 1);
  assert.equal(shown.pending, 0);
  assert.equal(shown.lines.join(' ').replace(/- /g, ''), 'GOOD MORNING. HOW ARE YOU?');
  assert.deepEqual([...new Set(shown.words)], ['0', '1', '2', '3', '4']);
  const calls = await tab.evaluate(() => window.__mangaCalls);
  const detections = calls.filter((call) => call.command === 'manga_detect');
  assert.ok(detections.length >= 1);
  // The page image is 2000 pixels wide, sent as one grey byte per pixel.
  assert.deepEqual(detections[0], { command: 'manga_detect', width: 2000, height: 1200, bytes: 2000 * 1200 });
  const translations = await tab.evaluate(() => window.__fakeNative.calls.filter((c) => c.command === 'translate_texts').map((c) => c.args));
  assert.deepEqual(translations[0], { model: 'opus-mt-ja-en', texts: ['ドーン！', 'おはよう。', '元気？'], prefix: null });
  await tab.screenshot({ path: join(screenshotDir, 'manga-translated-page.png') });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the highlighter on a manga page gets the words read from its image', async () => {
  const { context, tab, frame, errors } = await openManga();
  await tab.click('[data-action="highlighter"]');
  const box = await frame.evaluate(() => {
    const rect = document.querySelector('img[data-page="0"]').getBoundingClientRect();
    return { x: rect.left + rect.width * 0.3, y: rect.top + rect.height * 0.8 };
  });
  const frameBox = await tab.evaluate(() => {
    const rect = document.querySelector('.book-frame').getBoundingClientRect();
    return { x: rect.left, y: rect.top };
  });
  // The first press finds the page's own words still unknown; a press on a page without words reads its image.
  const detected = () => tab.evaluate(() => window.__mangaCalls.some((call) => call.command === 'manga_detect'));
  for (let tries = 0; tries < 20 && !(await detected()); tries += 1) {
    await tab.mouse.click(frameBox.x + box.x, frameBox.y + box.y);
    await tab.waitForTimeout(250);
  }
  await frame.waitForFunction(() => document.querySelector('img[data-page="0"]').parentElement.querySelectorAll('.word').length === 2);
  const words = await frame.evaluate(() =>
    [...document.querySelector('img[data-page="0"]').parentElement.querySelectorAll('.word')].map((word) => [word.style.left, word.style.top]),
  );
  // The sound effect at (20, 20) and the bubble's block at (184, 120) of the 500 × 300 page.
  assert.deepEqual(words.map(([left, top]) => [parseFloat(left).toFixed(1), parseFloat(top).toFixed(1)]), [['4.0', '6.7'], ['36.8', '40.0']]);
  const detections = await tab.evaluate(() => window.__mangaCalls.filter((call) => call.command === 'manga_detect').length);
  assert.equal(detections, 1);
  assert.deepEqual(errors, []);
  await context.close();
});
