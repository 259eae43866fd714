// A manga book translated in the reader, in Chromium over the fake shell page
// API: the detector and recogniser answer fixed blocks, translate_texts a
// small dictionary, and the book page shows the lettered page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { PDFDocument, rgb } from 'pdf-lib';
import { screenshotDir, startPreview } from './support/harness.mjs';
import { answerCommands, callsOf, openBookOverFakeShell } from './support/fake-shell.mjs';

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

/** Answers manga_detect and manga_read from `blocks`, translate_texts from `english`. */
function fakeManga(fake, { list, dictionary }) {
  let texts = [];
  return {
    manga_detect(body, headers) {
      const scale = Number(headers['x-width']) / 500;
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
    },
    manga_read(body, headers) {
      const frames = JSON.parse(headers['x-frames']);
      return frames.map((_, i) => ({ text: texts[i] ?? '', confidence: 0.95 }));
    },
    translate_texts: ({ texts }) => texts.map((text) => dictionary[text] ?? text),
  };
}

/** The manga_detect calls: the image's size and the length of its bytes. */
const detectionsOf = (tab) =>
  tab.evaluate(() =>
    window.__fakeShell.calls
      .filter((call) => call.name === 'manga_detect')
      .map((call) => ({ width: Number(call.headers['x-width']), height: Number(call.headers['x-height']), bytes: call.args.bytes })),
  );

let preview;
let book;
before(async () => {
  preview = await startPreview();
  book = await mangaBook(3);
});
after(async () => {
  await preview?.close();
});

function openManga() {
  return openBookOverFakeShell(preview, {
    path: '/books/Manga.pdf',
    bytes: book,
    shell: { mangaInstalled: true },
    prepare: (context) => answerCommands(context, fakeManga, { list: blocks, dictionary: english }),
  });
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
  const detections = await detectionsOf(tab);
  assert.ok(detections.length >= 1);
  // The page image is 2000 pixels wide, sent as one grey byte per pixel.
  assert.deepEqual(detections[0], { width: 2000, height: 1200, bytes: 2000 * 1200 });
  const translations = await callsOf(tab, 'translate_texts');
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
  const detected = async () => (await detectionsOf(tab)).length > 0;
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
  assert.equal((await detectionsOf(tab)).length, 1);
  assert.deepEqual(errors, []);
  await context.close();
});
