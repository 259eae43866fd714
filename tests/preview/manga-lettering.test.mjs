// Manga reading and lettering on drawn pages in Chromium: decoding and the
// grey copy, the read road with a fake detector and recogniser, erasing and
// lettering a speech bubble, and a whole page translation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { screenshotDir } from './support/harness.mjs';
import { sourcePage, useReaderBrowser } from './support/reader-browser.mjs';

const support = '/test-support/manga-pages.js';

const session = useReaderBrowser();

async function openPage(size = { width: 500, height: 300 }) {
  const page = await session.context.newPage();
  await page.setViewportSize(size);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route(`${session.url}/__manga.html`, (route) =>
    route.fulfill({ contentType: 'text/html', body: sourcePage('<style>body{margin:0}</style>') }),
  );
  await page.goto(`${session.url}/__manga.html`);
  await page.evaluate(async (paths) => {
    window.reading = await import('/src/manga/manga-reading.js');
    window.lettering = await import('/src/manga/lettering.js');
    window.errors = await import('/src/core/errors.js');
    window.pages = await import(paths.support);
  }, { support });
  return { page, errors };
}

// The block of the two stroke columns in the bubble of `drawBubblePage`, and the sound effect outside it.
const bubbleBlock = { x: 184, y: 120, w: 34, h: 60, vertical: true, charSize: 14, lines: [[204, 120, 14, 60], [184, 120, 14, 60]], pieces: [], text: 'こんにちは' };
const effectBlock = { x: 20, y: 20, w: 50, h: 24, vertical: false, charSize: 20, lines: [[20, 20, 50, 24]], pieces: [], text: 'ドーン！' };

test('loadPageImage decodes a page with its pixels and grey copy', async () => {
  const { page, errors } = await openPage();
  const result = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 3;
    canvas.height = 2;
    const context = canvas.getContext('2d');
    for (const [x, color] of [[0, '#ff0000'], [1, '#00ff00'], [2, '#0a141e']]) {
      context.fillStyle = color;
      context.fillRect(x, 0, 1, 2);
    }
    const image = await window.reading.loadPageImage(await window.pages.canvasURL(canvas));
    const failed = await window.reading.loadPageImage('data:image/png;base64,AAAA').then(() => 'decoded', () => 'rejected');
    return {
      size: [image.width, image.height, image.canvas.width, image.canvas.height],
      gray: Array.from(image.gray),
      first: Array.from(image.rgba.slice(0, 4)),
      failed,
    };
  });
  assert.deepEqual(result.size, [3, 2, 3, 2]);
  // ⌊(299 R + 587 G + 114 B) / 1000⌋: red 76, green 149, (10, 20, 30) 18.
  assert.deepEqual(result.gray, [76, 149, 18, 76, 149, 18]);
  assert.deepEqual(result.first, [255, 0, 0, 255]);
  assert.equal(result.failed, 'rejected');
  assert.deepEqual(errors, []);
  await page.close();
});

test('reading a page image with a fake engine, shared by overlapping requests', async () => {
  const { page, errors } = await openPage();
  const result = await page.evaluate(async (block) => {
    const blob = await window.pages.canvasBlob(window.pages.drawBubblePage());
    const calls = { detect: [], read: [], pageImage: [] };
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const engine = {
      async mangaInstalled() {
        return false;
      },
      async mangaDetect(gray, width, height) {
        calls.detect.push([gray.length, width, height, gray[0], gray[150 * width + 150]]);
        await held;
        return [block];
      },
      async mangaRead(gray, width, height, frames) {
        calls.read.push(frames);
        return [{ text: 'こんにちは', confidence: 0.9 }];
      },
    };
    const port = {
      book: {
        async pageImage(index) {
          calls.pageImage.push(index);
          return blob;
        },
      },
    };
    const reading = new window.reading.MangaReading(port, { engine });
    const first = reading.imageWords(2);
    const second = reading.imageWords(2);
    await new Promise((resolve) => setTimeout(resolve, 50));
    const toast = document.getElementById('app-toast')?.textContent;
    release();
    const words = await Promise.all([first, second]);
    // A failing read is forgotten and read again on the next request.
    const failing = { mangaInstalled: async () => true, mangaDetect: async () => Promise.reject(new window.errors.CommandError('manga_detect', 'invalid image')) };
    const failingReading = new window.reading.MangaReading(port, { engine: failing });
    const failure = await failingReading.imageWords(5).catch((error) => error.message);
    const again = await failingReading.imageWords(5).catch((error) => error.message);
    return { calls, words, toast, failure, again };
  }, bubbleBlock);
  assert.equal(result.calls.detect.length, 1, 'one detection for two requests');
  assert.deepEqual(result.calls.pageImage, [2, 5, 5], 'one page image per read; the failed read is read again');
  // 500 × 300 grey pixels: the grey page (128) at the corner, white inside the bubble.
  assert.deepEqual(result.calls.detect[0], [150000, 500, 300, 128, 255]);
  assert.deepEqual(result.calls.read, [[[184, 120, 34, 60]]]);
  assert.deepEqual(result.words[0], [[184 / 500, 120 / 300, 34 / 500, 60 / 300, 'こんにちは']]);
  assert.deepEqual(result.words[1], result.words[0]);
  assert.equal(result.toast, 'Preparing manga reading (first time only)…');
  assert.equal(result.failure, 'invalid image');
  assert.equal(result.again, 'invalid image');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a bubble is erased to its paper and lettered in capitals; a sound effect outside stays', async () => {
  const { page, errors } = await openPage();
  const result = await page.evaluate(
    async ({ blocks }) => {
      const canvas = window.pages.drawBubblePage();
      const image = await window.reading.loadPageImage(await window.pages.canvasURL(canvas));
      const items = await window.lettering.letterPage({ page: image, blocks }, ['Hello there, my friend,', 'BOOM'], 'en');
      const pixels = await window.pages.pixelsAt(items[0].image, [
        [190, 125], // a stroke in the bubble
        [210, 170], // another
        [320, 150], // the bubble's outline at its right end
        [24, 30], // the sound effect
        [5, 5], // the grey page
      ]);
      await window.pages.showLettered(items, image.width, image.height);
      return { items: JSON.parse(JSON.stringify(items)), pixels, comic: document.fonts.check('700 16px "Comic Neue"') };
    },
    { blocks: [bubbleBlock, effectBlock] },
  );
  const [pageItem, bubble, ...rest] = result.items;
  assert.equal(pageItem.kind, 'page');
  assert.match(pageItem.image, /^blob:/);
  assert.deepEqual(rest, [], 'the sound effect gets no item');
  const near = (rgb, value, name) => assert.ok(rgb.every((c) => Math.abs(c - value) < 40), `${name}: ${rgb}`);
  near(result.pixels[0], 255, 'stroke erased');
  near(result.pixels[1], 255, 'stroke erased');
  near(result.pixels[2], 0, 'outline kept');
  near(result.pixels[3], 0, 'sound effect kept');
  near(result.pixels[4], 128, 'page kept');
  assert.equal(bubble.kind, 'bubble');
  assert.equal(bubble.lang, 'en');
  assert.equal(bubble.text, 'Hello there, my friend…');
  assert.equal(bubble.color, 'rgba(0, 0, 0, 1)');
  assert.deepEqual([bubble.x, bubble.y, bubble.w, bubble.h], [184 / 500, 120 / 300, 34 / 500, 60 / 300]);
  assert.ok(Math.abs(bubble.lineHeight - bubble.size * 1.12) < 1e-9);
  const words = bubble.lines.flatMap((line) => line.words);
  assert.deepEqual(words.map((w) => w.text).join(' ').replace(/- /g, ''), 'HELLO THERE, MY FRIEND…');
  assert.ok(bubble.lines.length >= 2, `${bubble.lines.length} lines`);
  // The lines sit inside the bubble (x 80–320, y 70–230).
  for (const line of bubble.lines) {
    assert.ok(line.x * 500 > 100 && line.x * 500 < 300, `line centre ${line.x * 500}`);
    assert.ok(line.y * 300 > 70 && (line.y + bubble.lineHeight) * 300 < 230, `line top ${line.y * 300}`);
  }
  assert.equal(result.comic, true, 'the lettering font is loaded');
  await page.screenshot({ path: join(screenshotDir, 'manga-lettered-bubble.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('erasing outside a bubble: square corners on plain paper, rounded on a busy one', async () => {
  const { page, errors } = await openPage();
  const result = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 100;
    canvas.height = 100;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    const plan = (plain) => ({ frame: { x0: 20, y0: 20, x1: 80, y1: 80 }, cs: 20, paper: [200, 10, 10], ink: [0, 0, 0], plain, paperShare: plain ? 1 : 0.5 });
    const corner = () => Array.from(context.getImageData(17, 17, 1, 1).data.slice(0, 3));
    const middle = () => Array.from(context.getImageData(50, 50, 1, 1).data.slice(0, 3));
    context.fillStyle = '#000';
    context.fillRect(0, 0, 100, 100);
    window.lettering.eraseText({ context }, plan(true));
    const square = [corner(), middle()];
    context.fillStyle = '#000';
    context.fillRect(0, 0, 100, 100);
    window.lettering.eraseText({ context }, plan(false));
    const rounded = [corner(), middle()];
    // In a bubble only the bubble's rows near the text are painted.
    context.fillStyle = '#000';
    context.fillRect(0, 0, 100, 100);
    const rows = new Map();
    for (let row = 10; row <= 90; row += 1) rows.set(row, [30, 70]);
    window.lettering.eraseText({ context }, { ...plan(true), bubble: { rows, top: 10, bottom: 90 } });
    const spans = [[29, 50], [30, 50], [70, 50], [71, 50], [50, 9], [50, 10], [50, 90], [50, 91]].map(([x, y]) => context.getImageData(x, y, 1, 1).data[0] === 200);
    return { square, rounded, spans };
  });
  // r = max(2, 0.18 × 20) = 3.6: the rectangle runs from 16.4; pixel (17, 17) is inside only with square corners.
  assert.deepEqual(result.square, [[200, 10, 10], [200, 10, 10]]);
  assert.deepEqual(result.rounded, [[0, 0, 0], [200, 10, 10]]);
  // Rows 4 … 96 (y0 − 16 … y1 + 16) that have a span (10 … 90), between its columns 30 … 70.
  assert.deepEqual(result.spans, [false, true, true, false, false, true, true, false]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('katakana in a bubble is lettered; lines below the page bottom move up', async () => {
  const { page, errors } = await openPage();
  const result = await page.evaluate(async ({ bubble }) => {
    const canvas = window.pages.drawBubblePage();
    const image = await window.reading.loadPageImage(await window.pages.canvasURL(canvas));
    const inBubble = await window.lettering.letterPage({ page: image, blocks: [{ ...bubble, text: 'ドーン！' }] }, ['Boom!'], 'en');
    // A plain grey page whose block touches the bottom edge.
    const flat = document.createElement('canvas');
    flat.width = 200;
    flat.height = 100;
    const context = flat.getContext('2d');
    context.fillStyle = '#c0c0c0';
    context.fillRect(0, 0, 200, 100);
    context.fillStyle = '#000';
    context.fillRect(90, 91, 20, 8);
    const low = await window.reading.loadPageImage(await window.pages.canvasURL(flat));
    const block = { x: 88, y: 90, w: 24, h: 9, vertical: false, charSize: 12, lines: [], pieces: [], text: '下だ' };
    const [, lowBubble] = await window.lettering.letterPage({ page: low, blocks: [block] }, ['Down here'], 'en');
    // An empty translation still erases its block but gives no item.
    const silent = await window.lettering.letterPage({ page: low, blocks: [block] }, [' '], 'en');
    const erased = await window.pages.pixelsAt(silent[0].image, [[95, 95]]);
    return { inBubble: JSON.parse(JSON.stringify(inBubble)), lowBubble, silent: silent.length, erased };
  }, { bubble: bubbleBlock });
  assert.equal(result.inBubble.length, 2);
  assert.equal(result.inBubble[1].text, 'Boom!');
  assert.deepEqual(result.inBubble[1].lines.flatMap((line) => line.words.map((w) => w.text)), ['BOOM!']);
  const last = result.lowBubble.lines.at(-1);
  assert.ok(Math.abs((last.y + result.lowBubble.lineHeight) * 100 - 96) < 1e-6, `last line ends at ${(last.y + result.lowBubble.lineHeight) * 100}`);
  assert.equal(result.silent, 1);
  assert.ok(result.erased[0].every((c) => Math.abs(c - 192) < 30), `erased to the paper: ${result.erased[0]}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('an image-only page is read, translated through English and lettered', async () => {
  const { page, errors } = await openPage();
  const result = await page.evaluate(async ({ bubble }) => {
    const blob = await window.pages.canvasBlob(window.pages.drawBubblePage());
    const second = { x: 300, y: 250, w: 60, h: 20, vertical: false, charSize: 16, lines: [[300, 250, 60, 20]], pieces: [] };
    const requests = [];
    const engine = {
      isDesktop: true,
      mangaInstalled: async () => true,
      translateInstalled: async (models) => models.map(() => true),
      async mangaDetect() {
        return [bubble, second];
      },
      async mangaRead(gray, width, height, frames) {
        return frames.map((frame) => (frame[0] === 184 ? { text: 'おはよう。元気？', confidence: 0.95 } : { text: 'ねえ', confidence: 0.9 }));
      },
      async translateTexts(model, texts, prefix) {
        requests.push({ model, texts, prefix });
        const english = { 'おはよう。': 'Good morning.', '元気？': 'How are you?', 'ねえ': 'Hey' };
        const french = { 'Good morning.': 'Bonjour.', 'How are you?': 'Ça va ?', Hey: 'Hé' };
        return texts.map((text) => (model === 'opus-mt-ja-en' ? english[text] : french[text]));
      },
    };
    const reading = new window.reading.MangaReading({ book: { pageImage: async () => blob } }, { engine });
    const updates = [];
    const counts = [];
    let translating = 0;
    const items = await reading.translatePage(0, 'fr', {
      visible: true,
      update: (shown) => updates.push(JSON.parse(JSON.stringify(shown))),
      chosen: () => 'fr',
      busy: (change) => counts.push((translating += change)),
    });
    const toast = document.getElementById('app-toast')?.textContent ?? null;
    return { items: JSON.parse(JSON.stringify(items)), updates, requests, counts, toast };
  }, { bubble: bubbleBlock });
  assert.deepEqual(result.requests, [
    { model: 'opus-mt-ja-en', texts: ['おはよう。', '元気？', 'ねえ'], prefix: null },
    { model: 'opus-mt-en-fr', texts: ['Good morning.', 'How are you?', 'Hey'], prefix: null },
  ]);
  assert.equal(result.updates.length, 2);
  assert.deepEqual(result.updates[0][0], { x: 184 / 500, y: 120 / 300, w: 34 / 500, h: 60 / 300, size: 14 / 300, pending: true });
  assert.deepEqual(result.updates[1].map((item) => item.pending), [true, true]);
  assert.deepEqual(result.items.map((item) => item.kind), ['page', 'bubble', 'bubble']);
  assert.deepEqual(result.items.slice(1).map((item) => [item.text, item.lang]), [['Bonjour. Ça va ?', 'fr'], ['Hé', 'fr']]);
  assert.deepEqual(result.counts, [1, 0]);
  assert.equal(result.toast, null, 'no toast with every model installed');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a visible manga page without the target pack, and a failing read, tell the reader', async () => {
  const { page, errors } = await openPage();
  const result = await page.evaluate(async () => {
    const engine = {
      isDesktop: true,
      mangaInstalled: async () => false,
      translateInstalled: async (models) => models.map((model) => model === 'opus-mt-ja-en'),
      mangaDetect: async () => Promise.reject(new window.errors.CommandError('manga_detect', 'models not loaded')),
    };
    const blob = await window.pages.canvasBlob(window.pages.drawBubblePage());
    const images = [];
    const book = {
      pageImage: async (index) => {
        images.push(index);
        return blob;
      },
    };
    const reading = new window.reading.MangaReading({ book }, { engine });
    let translating = 0;
    const job = (chosen) => ({ visible: true, update: () => {}, chosen: () => chosen, busy: (change) => (translating += change) });
    const toasts = [];
    const missing = await reading.translatePage(0, 'de', job('de'));
    toasts.push(document.getElementById('app-toast').textContent);
    // English needs only the Japanese model; the manga models are not there yet.
    const failure = await reading.translatePage(0, 'en', job('de')).then(() => 'answered', (error) => error.message);
    toasts.push(document.getElementById('app-toast').textContent);
    // The failed read is not kept: the next request reads the page again.
    await reading.translatePage(0, 'en', job('de')).catch(() => {});
    return { missing, failure, toasts, translating, images };
  });
  assert.deepEqual(result.missing, []);
  assert.equal(result.failure, 'models not loaded');
  assert.deepEqual(result.toasts, ['Add Deutsch in Settings › Translation to translate this page.', 'Translation failed: models not loaded']);
  assert.equal(result.translating, 0);
  assert.deepEqual(result.images, [0, 0], 'nothing read for the missing pack; the failed read is read again');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a manga read cancelled by the closing book fails quietly', async () => {
  const { page, errors } = await openPage();
  const result = await page.evaluate(async () => {
    const engine = {
      isDesktop: true,
      mangaInstalled: async () => true,
      translateInstalled: async (models) => models.map(() => true),
      mangaDetect: async () => Promise.reject(new Error('a cancelled page is not detected')),
    };
    const book = { pageImage: async () => Promise.reject(new window.errors.CancelledError()) };
    const reading = new window.reading.MangaReading({ book }, { engine });
    let translating = 0;
    const job = { visible: true, update: () => {}, chosen: () => 'en', busy: (change) => (translating += change) };
    const failure = await reading.translatePage(0, 'en', job).then(() => 'answered', (error) => error);
    return { cancelled: failure instanceof window.errors.CancelledError, toast: document.getElementById('app-toast')?.textContent ?? null, translating };
  });
  assert.deepEqual(result, { cancelled: true, toast: null, translating: 0 });
  assert.deepEqual(errors, []);
  await page.close();
});
