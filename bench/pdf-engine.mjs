// Run by hand: node bench/pdf-engine.mjs [pages] [rounds]
// Times the engine on a text PDF made here (first page image, first twelve
// thumbnails, paging through every page) against PDF.js rendering the same
// pages directly into canvases of the same size, outside the web view
// (canvases from @napi-rs/canvas). Each side runs in a process of its own, so
// neither inherits the other's warmed-up PDF.js; the sides take turns, the
// order swapped every round, and the medians of the rounds are reported.
//
// Both sides start their clock from the same point. A "cold" process starts
// it before it imports anything of PDF.js or the canvases, so the first page
// includes loading those modules on both sides (the engine imports PDF.js
// lazily, at its first document). A "warm" process imports every module either
// side uses before its clock starts, so its first page is the drawing alone;
// the thumbnail, paging and memory figures come from the warm processes.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { alternate, median } from './support/sides.mjs';

const mb = (value) => value / 1048576;
const since = (start) => performance.now() - start;

// Every module either side loads, imported before a warm side's clock starts.
const preload = () =>
  Promise.all([
    import('@napi-rs/canvas'),
    import('pdfjs-dist/legacy/build/pdf.mjs'),
    import('../tests/web/support/node-pdf.js'),
    import('../web/src/pdf/document-pages.js'),
  ]);

async function engine(bytes, pageCount, start) {
  const { openPdf } = await import('../tests/web/support/node-pdf.js');
  const book = await openPdf(bytes);
  await book.pageURL(0);
  const firstPage = since(start);
  const thumbs = performance.now();
  await Promise.all(Array.from({ length: 12 }, (_, i) => book.thumbnailURL(i)));
  const firstThumbnails = since(thumbs);
  const all = performance.now();
  for (let page = 1; page < pageCount; page += 1) await book.pageURL(page);
  const paging = since(all);
  const memory = process.memoryUsage();
  book.destroy();
  return { firstPage, firstThumbnails, paging, rss: mb(memory.rss), heap: mb(memory.heapUsed) };
}

async function direct(bytes, pageCount, start) {
  const { createCanvas } = await import('@napi-rs/canvas');
  const pdfjs = await import('pdfjs-dist/legacy/build/pdf.mjs');
  const { nodeDocumentOptions } = await import('../tests/web/support/node-pdf.js');
  const doc = await pdfjs.getDocument({ data: new Uint8Array(bytes), ...nodeDocumentOptions, isEvalSupported: false }).promise;
  const render = async (index, width, height) => {
    const page = await doc.getPage(index + 1);
    const own = page.getViewport({ scale: 1 });
    const canvas = createCanvas(width, height);
    await page.render({ canvas: null, canvasContext: canvas.getContext('2d'), viewport: page.getViewport({ scale: width / own.width }) }).promise;
    await canvas.encode('jpeg', 85);
    page.cleanup();
  };
  await render(0, 1545, 2000);
  const firstPage = since(start);
  const thumbs = performance.now();
  for (let i = 0; i < 12; i += 1) await render(i, 240, 311);
  const firstThumbnails = since(thumbs);
  const all = performance.now();
  for (let page = 1; page < pageCount; page += 1) await render(page, 1545, 2000);
  const paging = since(all);
  const memory = process.memoryUsage();
  await doc.destroy();
  return { firstPage, firstThumbnails, paging, rss: mb(memory.rss), heap: mb(memory.heapUsed) };
}

const sides = { engine, 'PDF.js directly': direct };

if (process.argv[2] === '--side') {
  // One side's run, in its own process: answers its figures as JSON.
  // A cold run stops after its first page: only that figure is read from it.
  const [, , , name, mode, file, pages] = process.argv;
  const bytes = readFileSync(file);
  if (mode === 'warm') await preload();
  const figures = await sides[name](bytes, mode === 'cold' ? 1 : Number(pages), performance.now());
  process.stdout.write(JSON.stringify(figures));
} else {
  const { textPages } = await import('../tests/web/support/pdf-fixtures.js');
  const pageCount = Number(process.argv[2] ?? 500);
  const rounds = Number(process.argv[3] ?? 5);
  const line = 'The reader turns these pages one spread at a time with a paper curl.';
  const bytes = await textPages(
    Array.from({ length: pageCount }, (_, page) => ({
      lines: Array.from({ length: 30 }, (_, row) => ({ text: `${page + 1}.${row + 1} ${line}`, x: 50, y: 740 - row * 22, size: 11 })),
    })),
  );
  const folder = mkdtempSync(join(tmpdir(), 'pagora-pdf-bench-'));
  const file = join(folder, 'book.pdf');
  writeFileSync(file, bytes);
  const modes = ['cold', 'warm'];
  const runs = new Map(modes.flatMap((mode) => Object.keys(sides).map((name) => [`${mode} ${name}`, []])));
  try {
    for (const { side } of alternate([...runs.keys()], rounds)) {
      const [mode, ...name] = side.split(' ');
      const child = spawnSync(
        process.execPath,
        [fileURLToPath(import.meta.url), '--side', name.join(' '), mode, file, String(pageCount)],
        { encoding: 'utf8', maxBuffer: 1 << 20 },
      );
      if (child.status !== 0) throw new Error(`${side} failed:\n${child.stderr}`);
      runs.get(side).push(JSON.parse(child.stdout));
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  console.log(`${pageCount} pages of text, ${mb(bytes.length).toFixed(1)} MB; medians of ${rounds} runs per side, each in its own process; load average ${loadavg().map((load) => load.toFixed(1)).join(' ')}`);
  const figures = [
    ['cold', 'first page (modules loaded in the clock)', 'firstPage', 'ms'],
    ['warm', 'first page (modules loaded before)', 'firstPage', 'ms'],
    ['warm', 'first 12 thumbnails', 'firstThumbnails', 'ms'],
    ['warm', 'paging every page', 'paging', 'ms'],
    ['warm', 'resident memory', 'rss', 'MB'],
    ['warm', 'heap', 'heap', 'MB'],
  ];
  const names = Object.keys(sides);
  console.log(['', ...names, 'engine ÷ direct'].join('\t'));
  for (const [mode, label, key, unit] of figures) {
    const medians = names.map((name) => median(runs.get(`${mode} ${name}`).map((run) => run[key])));
    console.log([label, ...medians.map((value) => `${value.toFixed(0)} ${unit}`), (medians[0] / medians[1]).toFixed(2)].join('\t'));
  }
}
