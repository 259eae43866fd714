import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CommandError } from '../../../web/src/core/errors.js';
import { MangaReading, detectionBox, grayPixels, keptMangaReads, readPageBlocks } from '../../../web/src/manga/manga-reading.js';

const page = { width: 1000, height: 2000, gray: new Uint8Array(4), rgba: new Uint8Array(16) };
const key = (frame) => `${frame[0]},${frame[1]}`;

/** A detector and recogniser answering fixed blocks, and reads by frame position. */
function fakeEngine(blocks, reads = {}) {
  return {
    isDesktop: true,
    detections: 0,
    reads: [],
    translations: [],
    installed: new Set(),
    async mangaDetect(gray, width, height) {
      assert.deepEqual([gray.length, width, height], [4, 1000, 2000]);
      this.detections += 1;
      return structuredClone(blocks);
    },
    async mangaRead(gray, width, height, frames) {
      this.reads.push(frames);
      return frames.map((frame) => {
        const read = reads[key(frame)];
        return read ? { text: read[0], confidence: read[1] } : { text: '', confidence: 0 };
      });
    },
    async mangaInstalled() {
      return true;
    },
    async translateInstalled(models) {
      return models.map((model) => this.installed.has(model));
    },
    async translateTexts(model, texts, prefix) {
      this.translations.push({ model, texts, prefix });
      if (this.translationError) throw new CommandError('translate_texts', this.translationError);
      return texts.map((text) => `${model}:${text}`);
    },
  };
}

/** A block read whole (no pieces). */
const whole = (x, y, w = 40, h = 100, charSize = 20) => ({ x, y, w, h, vertical: true, charSize, lines: [[x, y, w, h]], pieces: [] });

/** A horizontal block with one row of pieces per line; pieces sit at (x + 100 k, line y). */
function pieced(x, y, piecesPerLine, charSize = 20) {
  const lines = piecesPerLine.map((_, i) => [x, y + i * 30, 100 * piecesPerLine[i], 25]);
  const pieces = piecesPerLine.map((count, i) => Array.from({ length: count }, (_, k) => [x + 100 * k, y + i * 30, 100, 25, 0]));
  return { x, y, w: 100 * Math.max(...piecesPerLine), h: 30 * piecesPerLine.length, vertical: false, charSize, lines, pieces };
}

test('detectionBox gives fractions of the page', () => {
  assert.deepEqual(detectionBox({ x: 100, y: 500, w: 250, h: 1000, charSize: 40 }, page), { x: 0.1, y: 0.25, w: 0.25, h: 0.5, size: 0.02 });
});

test('grey copy of RGBA pixels', () => {
  const rgba = new Uint8Array([255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255, 10, 200, 30, 0]);
  // (299 R + 587 G + 114 B) / 1000, cut: 255, 0, 76.245 → 76, 2.99 + 117.4 + 3.42 = 123.81 → 123.
  assert.deepEqual([...grayPixels(rgba)], [255, 0, 76, 123]);
});

test('a page without blocks makes no read', async () => {
  const engine = fakeEngine([]);
  const boxes = [];
  const read = await readPageBlocks(page, { engine, onDetected: (b) => boxes.push(b) });
  assert.deepEqual(read.blocks, []);
  assert.deepEqual(engine.reads, []);
  assert.deepEqual(boxes, [[]]);
});

test('whole blocks are read with their rectangle and kept when confident and Japanese', async () => {
  const blocks = [whole(900, 100), whole(700, 100), whole(500, 100), whole(300, 100)];
  const engine = fakeEngine(blocks, {
    '900,100': ['こんにちは', 0.9],
    '700,100': ['さようなら', 0.7],
    '500,100': ['HELLO', 0.95],
    '300,100': ['はい', 0.75],
  });
  const boxes = [];
  const read = await readPageBlocks(page, { engine, onDetected: (b) => boxes.push(b) });
  assert.equal(boxes.length, 1);
  assert.deepEqual(boxes[0][0], { x: 0.9, y: 0.05, w: 0.04, h: 0.05, size: 0.01 });
  assert.deepEqual(engine.reads, [blocks.map((b) => [b.x, b.y, b.w, b.h])], 'one read, four values per frame');
  assert.deepEqual(read.blocks.map((b) => b.text), ['こんにちは', 'はい']);
  assert.deepEqual(read.blocks[0], { ...blocks[0], text: 'こんにちは' });
  assert.equal(read.page, page);
});

test('long blocks are sampled first: 13 pieces are, 12 are not', async () => {
  const japanese = ['日本語', 0.9];
  const cases = [
    // name, pieces per line, sample reads by line, expected sample frames, kept
    ['12 pieces are not sampled', [4, 4, 4], null, 0, true],
    ['13 pieces with three good samples', [5, 4, 4], [japanese, japanese, japanese], 3, true],
    ['13 pieces with two good samples', [5, 4, 4], [japanese, ['ABC', 0.99], japanese], 3, true],
    ['13 pieces with one good sample', [5, 4, 4], [japanese, ['日本語', 0.5], ['あ', 0.99]], 3, false],
  ];
  for (const [name, counts, samples, sampleCount, kept] of cases) {
    const block = pieced(0, 0, counts);
    const reads = {};
    block.pieces.flat().forEach((piece) => (reads[key(piece)] = japanese));
    // Samples: the first piece of the first, middle (index 1) and last line.
    if (samples) [0, 1, 2].forEach((line, i) => (reads[key(block.pieces[line][0])] = samples[i]));
    const engine = fakeEngine([block], reads);
    const read = await readPageBlocks(page, { engine });
    const sampleReads = samples ? engine.reads.shift() : [];
    assert.equal(sampleReads.length, sampleCount, name);
    if (samples) assert.deepEqual(sampleReads, [block.pieces[0][0], block.pieces[1][0], block.pieces[2][0]], name);
    if (kept) {
      assert.deepEqual(engine.reads, [block.pieces.flat()], `${name}: every piece read with padding 0`);
      assert.equal(read.blocks.length, 1, name);
    } else {
      assert.deepEqual(engine.reads, [], `${name}: no piece read`);
      assert.deepEqual(read.blocks, [], name);
    }
  }
});

test('whole blocks come before pieces in the main read', async () => {
  const blocks = [pieced(0, 0, [2]), whole(900, 0)];
  const engine = fakeEngine(blocks, { '0,0': ['あ', 0.9], '100,0': ['い', 0.9], '900,0': ['う', 0.9] });
  const read = await readPageBlocks(page, { engine });
  assert.deepEqual(engine.reads, [[[900, 0, 40, 100], ...blocks[0].pieces[0]]]);
  assert.deepEqual(read.blocks.map((b) => b.text), ['う', 'あい']);
});

test('lines of pieced blocks: Latin lines split blocks, weak lines widen without text', async () => {
  const line = (y, text, confidence) => ({ [`0,${y}`]: [text, confidence] });
  const cases = [
    ['a Latin line between kept lines splits the block', [line(0, 'あいう', 0.9), line(30, 'ABC', 0.9), line(60, 'えお', 0.9)], [['あいう', [0, 0, 100, 25]], ['えお', [0, 60, 100, 25]]]],
    ['the same line with Japanese and 0.8 is kept', [line(0, 'あいう', 0.9), line(30, 'ABCの', 0.8), line(60, 'えお', 0.9)], [['あいうABCのえお', [0, 0, 100, 85]]]],
    ['Latin with Japanese but weak is dropped', [line(0, 'あいう', 0.9), line(30, 'ABCの', 0.7), line(60, 'えお', 0.9)], [['あいう', [0, 0, 100, 25]], ['えお', [0, 60, 100, 25]]]],
    ['a weak line widens its block but adds no text', [line(0, 'あいう', 0.9), line(30, 'かき', 0.7), line(60, 'えお', 0.9)], [['あいうえお', [0, 0, 100, 85]]]],
    ['a block whose lines are all weak disappears', [line(0, 'あいう', 0.7), line(30, 'かき', 0.74), line(60, 'えお', 0.5)], []],
    ['ます gets a full stop', [line(0, '行きます', 0.9), line(30, 'はい', 0.9), line(60, 'です。', 0.9)], [['行きます。はいです。', [0, 0, 100, 85]]]],
    ['every polite ending', [line(0, 'でした', 0.9), line(30, 'ません', 0.9), line(60, 'ください', 0.9)], [['でした。ません。ください。', [0, 0, 100, 85]]]],
  ];
  for (const [name, lineReads, expected] of cases) {
    const block = pieced(0, 0, [1, 1, 1]);
    const engine = fakeEngine([block], Object.assign({}, ...lineReads));
    const read = await readPageBlocks(page, { engine });
    assert.deepEqual(read.blocks.map((b) => [b.text, [b.x, b.y, b.w, b.h]]), expected, name);
    for (const built of read.blocks) {
      assert.deepEqual(built.pieces, [], name);
      assert.equal(built.vertical, false, name);
      assert.equal(built.charSize, 20, name);
    }
  }
});

test('a line is the mean confidence of its pieces, a missing read counting 0', async () => {
  const block = pieced(0, 0, [3]);
  const engine = fakeEngine([block], { '0,0': ['あ', 1], '100,0': ['い', 1], '200,0': ['う', 0.3] });
  // (1 + 1 + 0.3) / 3 ≈ 0.77: kept, and the texts join without separator.
  assert.deepEqual((await readPageBlocks(page, { engine })).blocks.map((b) => b.text), ['あいう']);
  const weak = fakeEngine([block], { '0,0': ['あ', 1], '100,0': ['い', 1] });
  // (1 + 1 + 0) / 3 < 0.75.
  assert.deepEqual((await readPageBlocks(page, { engine: weak })).blocks, []);
});

test('blocks built from pieces are sorted into reading order with the others', async () => {
  // A pieced block on the left split by a Latin line; a whole block to the right in the first band.
  const left = pieced(0, 0, [1, 1, 1]);
  const right = whole(900, 500, 40, 100, 20);
  const engine = fakeEngine([left, right], {
    '0,0': ['上', 0.9],
    '0,30': ['PAGE', 0.9],
    '0,60': ['下', 0.9],
    '900,500': ['右', 0.9],
  });
  const read = await readPageBlocks(page, { engine });
  assert.deepEqual(read.blocks.map((b) => b.text), ['上', '下', '右']);
});

test('detection and read failures reject', async () => {
  const failing = { mangaDetect: async () => Promise.reject(new CommandError('manga_detect', 'models not loaded')) };
  await assert.rejects(readPageBlocks(page, { engine: failing }), { message: 'models not loaded' });
  const engine = fakeEngine([whole(0, 0)]);
  engine.mangaRead = async () => Promise.reject(new CommandError('manga_read', 'invalid image'));
  await assert.rejects(readPageBlocks(page, { engine }), { message: 'invalid image' });
});

/**
 * Manga reading over a fake reader whose page 3 reads as `read`, and the
 * translation's state as the reader keeps it.
 */
function fakeReading(engine, read) {
  const job = {
    chosen: 'en',
    translating: 0,
    counts: [],
    updates: [],
  };
  const port = { book: { pageImage: async () => new Uint8Array(0) } };
  const reading = new MangaReading(port, {
    engine,
    readPage: async () => {
      if (!read) throw new Error('not used');
      return read;
    },
  });
  const translate = (page, target) =>
    reading.translatePage(page, target, {
      visible: false,
      update: (items) => job.updates.push(items),
      chosen: () => job.chosen,
      busy: (change) => {
        job.translating += change;
        job.counts.push(job.translating);
      },
    });
  return { job, translate };
}

test('translatePage answers nothing into Japanese or without the target pack', async () => {
  const engine = fakeEngine([]);
  const { job, translate } = fakeReading(engine);
  assert.deepEqual(await translate(3, 'ja'), []);
  assert.equal(engine.detections + engine.reads.length + engine.translations.length, 0, 'no request into Japanese');
  // French needs the English-to-French model besides the Japanese one.
  engine.installed = new Set(['opus-mt-ja-en']);
  assert.deepEqual(await translate(3, 'fr'), []);
  // No route at all (Georgian).
  assert.deepEqual(await translate(3, 'ka'), []);
  assert.deepEqual(job.updates, []);
  assert.equal(job.translating, 0);
  assert.equal(engine.detections, 0);
});

test('translatePage of a page without text shows and answers nothing', async () => {
  // English needs only the Japanese model, which need not be installed.
  const engine = fakeEngine([]);
  const { job, translate } = fakeReading(engine, { page, blocks: [] });
  assert.deepEqual(await translate(3, 'en'), []);
  assert.deepEqual(job.updates, [[]]);
  assert.deepEqual(job.counts, [1, 0]);
  assert.deepEqual(engine.translations, []);
});

test('a failing translation passes on and the count goes back', async () => {
  const engine = fakeEngine([]);
  engine.translationError = 'model not loaded';
  const blocks = [{ ...whole(100, 100), text: 'おはよう。元気？' }, { ...whole(500, 100), text: 'うん' }];
  const { job, translate } = fakeReading(engine, { page, blocks });
  await assert.rejects(translate(3, 'en'), { message: 'model not loaded' });
  assert.equal(job.translating, 0);
  assert.equal(job.counts.length, 2);
  assert.deepEqual(engine.translations, [{ model: 'opus-mt-ja-en', texts: ['おはよう。', '元気？', 'うん'], prefix: null }]);
  assert.deepEqual(job.updates, [blocks.map((b) => ({ ...detectionBox(b, page), pending: true }))]);
  // Pending boxes are shown only while the reader still shows that language.
  job.chosen = 'fr';
  job.updates.length = 0;
  await assert.rejects(translate(3, 'en'));
  assert.deepEqual(job.updates, []);
});

test('the reads of the latest pages are kept, a page asked for again counting as the latest', async () => {
  const asked = [];
  const port = { book: { pageImage: async (page) => page } };
  const reading = new MangaReading(port, {
    engine: fakeEngine([]),
    readPage: async (image) => {
      asked.push(image);
      return { page, blocks: [] };
    },
  });
  for (let at = 0; at < keptMangaReads; at += 1) await reading.read(at);
  await reading.read(0);
  await reading.read(keptMangaReads);
  asked.length = 0;
  for (let at = 2; at <= keptMangaReads; at += 1) await reading.read(at);
  await reading.read(0);
  assert.deepEqual(asked, [], 'the latest pages stay');
  await reading.read(1);
  assert.deepEqual(asked, [1], 'page 1 was the oldest and was let go');
  reading.clear();
  await reading.read(0);
  assert.deepEqual(asked, [1, 0]);
});
