// Run by hand: node bench/pdf-engine.mjs [pages]
// Times the engine on a text PDF made here (first page image, first twelve
// thumbnails, paging through every page) against PDF.js rendering the same
// pages directly into canvases of the same size, outside the web view
// (canvases from @napi-rs/canvas).
import { performance } from 'node:perf_hooks';
import { createCanvas } from '@napi-rs/canvas';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { openPdf, nodeDocumentOptions } from '../tests/web/support/node-pdf.js';
import { textPages } from '../tests/web/support/pdf-fixtures.js';

const pageCount = Number(process.argv[2] ?? 500);
const line = 'The reader turns these pages one spread at a time with a paper curl.';
const bytes = await textPages(
  Array.from({ length: pageCount }, (_, page) => ({
    lines: Array.from({ length: 30 }, (_, row) => ({ text: `${page + 1}.${row + 1} ${line}`, x: 50, y: 740 - row * 22, size: 11 })),
  })),
);
const mb = (value) => `${(value / 1048576).toFixed(0)} MB`;
const ms = (start) => `${(performance.now() - start).toFixed(0)} ms`;

async function engine() {
  const start = performance.now();
  const book = await openPdf(bytes);
  await book.pageURL(0);
  const firstPage = ms(start);
  const thumbs = performance.now();
  await Promise.all(Array.from({ length: 12 }, (_, i) => book.thumbnailURL(i)));
  const firstThumbnails = ms(thumbs);
  const all = performance.now();
  for (let page = 1; page < pageCount; page += 1) await book.pageURL(page);
  const paging = ms(all);
  const memory = process.memoryUsage();
  book.destroy();
  return { firstPage, firstThumbnails, paging, rss: mb(memory.rss), heap: mb(memory.heapUsed) };
}

async function direct() {
  const start = performance.now();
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
  const firstPage = ms(start);
  const thumbs = performance.now();
  for (let i = 0; i < 12; i += 1) await render(i, 240, 311);
  const firstThumbnails = ms(thumbs);
  const all = performance.now();
  for (let page = 1; page < pageCount; page += 1) await render(page, 1545, 2000);
  const paging = ms(all);
  const memory = process.memoryUsage();
  await doc.destroy();
  return { firstPage, firstThumbnails, paging, rss: mb(memory.rss), heap: mb(memory.heapUsed) };
}

console.log(`${pageCount} pages of text, ${mb(bytes.length)}`);
console.log('engine', await engine());
console.log('PDF.js directly', await direct());
