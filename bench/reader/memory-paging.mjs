// Memory while paging: a 500-page book turned spread by spread from the first
// page to the last. Reports the resident memory of the web content process
// after the first 50 pages and after all of them; in Chromium also that of
// PDF.js alone paging the same book (bench/reader/raw-pdfjs.js).
//
// usage (after scripts/build.sh; BENCH_BEFORE compares a kept build, see
// bench/support/keep-build.sh):
//   node bench/reader/memory-paging.mjs chromium [pages]
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/reader/memory-paging.mjs window [pages]
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshHome } from '../../tests/e2e/support/app.mjs';
import { repoRoot } from '../../tests/preview/support/harness.mjs';
import { driveChromium, driveWindow, sleep } from '../support/drive.mjs';
import { benchSides } from '../support/sides.mjs';
import { megabytes } from '../support/process-memory.mjs';
import { writePagingBook } from './book-fixture.mjs';

const host = process.argv[2] === 'window' ? 'window' : 'chromium';
const pageCount = Number(process.argv[3] ?? 500);
const early = 50;
const settle = 3000;
const writeBook = (path) => writePagingBook(path, pageCount);

const label = `document.querySelector('.reader-toolbar [data-action="goto"]')?.textContent`;
const bookCall = (call) => `document.querySelector('.book-frame').contentWindow.book.${call}`;

// Samples the memory once the book has settled, after the first `early`
// pages, after all of them and under pressure. `turn` shows the next spread
// and answers the first page it shows, or null after the last.
async function sampleWhilePaging(driven, turn) {
  await sleep(settle);
  const samples = { opened: megabytes(driven.memory()) };
  for (let page = await turn(); page !== null; page = await turn()) {
    await sleep(150);
    if (page >= early && samples.early === undefined) {
      await sleep(settle);
      samples.early = megabytes(driven.memory());
    }
  }
  await sleep(settle);
  samples.all = megabytes(driven.memory());
  await underPressure(driven, samples);
  return samples;
}

async function pageThrough(driven) {
  await driven.waitFor(`document.querySelector('.reader.ready')`, 60000);
  let page = 0;
  return sampleWhilePaging(driven, async () => {
    if (page >= pageCount - 1) return null;
    const before = await driven.evaluate(label);
    await driven.evaluate(bookCall('next()'));
    await driven.waitFor(`${label} !== ${JSON.stringify(before)}`, 15000);
    page = page === 0 ? 1 : page + 2;
    return page;
  });
}

// Chromium keeps decoded images in a cache that it empties under memory
// pressure; the figure after a simulated pressure tells that cache apart.
async function underPressure(driven, samples) {
  if (!driven.page) return;
  const cdp = await driven.page.context().newCDPSession(driven.page);
  await cdp.send('Memory.simulatePressureNotification', { level: 'critical' });
  await sleep(settle);
  samples.pressure = megabytes(driven.memory());
}

async function readerSide(side, book) {
  if (host === 'chromium') {
    const driven = await driveChromium(side, { path: '/index.html?open=' + encodeURIComponent('/samples/Book.pdf'), mounts: { '/samples/': book.folder } });
    try {
      return await pageThrough(driven);
    } finally {
      await driven.close();
    }
  }
  const home = freshHome();
  const path = join(home.root, 'Book.pdf');
  await writeBook(path);
  const driven = await driveWindow(side, { args: [path], home });
  try {
    return await pageThrough(driven);
  } finally {
    await driven.close();
  }
}

async function rawSide(book) {
  const slot = 486;
  const driven = await driveChromium(
    { dist: join(repoRoot, 'bench', 'reader') },
    {
      path: `/raw-pdfjs.html?book=/samples/Book.pdf&width=${slot}`,
      mounts: { '/samples/': book.folder, '/pdfjs-dist/': join(repoRoot, 'node_modules', 'pdfjs-dist') },
    },
  );
  try {
    await driven.waitFor('window.rawPaging?.ready', 60000);
    let page = -1;
    return await sampleWhilePaging(driven, async () => {
      page += 2;
      if (page >= pageCount) return null;
      await driven.evaluate(`window.showSpread(${page})`);
      return page;
    });
  } finally {
    await driven.close();
  }
}

const folder = mkdtempSync(join(tmpdir(), 'pagora-paging-'));
if (host === 'chromium') await writeBook(join(folder, 'Book.pdf'));
const book = { folder };
const results = [];
for (const side of benchSides()) results.push({ name: side.name, ...(await readerSide(side, book)) });
if (host === 'chromium') results.push({ name: 'PDF.js alone', ...(await rawSide(book)) });

const where = host === 'window' ? 'WebKitWebProcess of the real window' : "Chromium's renderer";
console.log(`${where}: resident memory in MB paging a ${pageCount}-page book spread by spread`);
console.log('\topened\tafter ' + early + '\tafter all\tall ÷ ' + early + (host === 'chromium' ? '\tunder memory pressure' : ''));
for (const r of results) {
  const pressure = r.pressure === undefined ? [] : [r.pressure.toFixed(0)];
  console.log([r.name, r.opened.toFixed(0), r.early.toFixed(0), r.all.toFixed(0), (r.all / r.early).toFixed(2), ...pressure].join('\t'));
}
