// Huge books: a book of one small page repeated, opened from the library in
// the real window. Reports the time from the click to the reader's "ready",
// the longest stall of the window's main thread from the click until the
// book has settled (a timer that should tick every 10 ms, in the top page,
// which shares its thread with the book page), and the resident memory of
// the web process: its peak while opening and after settling.
//
// usage (after scripts/build.sh; BENCH_BEFORE compares a kept build, see
// bench/support/keep-build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/reader/huge-book.mjs [pages …] [--rounds N]
// pages default to 100 10000 100000.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome } from '../../tests/e2e/support/app.mjs';
import { repeatedPagePdf } from '../../tests/web/support/repeated-page-pdf.js';
import { driveWindow, sleep } from '../support/drive.mjs';
import { alternate, benchSides, median } from '../support/sides.mjs';
import { megabytes } from '../support/process-memory.mjs';
import { startStallMonitor } from '../support/stall-monitor.mjs';

const args = process.argv.slice(2);
const roundsAt = args.indexOf('--rounds');
const rounds = roundsAt >= 0 ? Number(args[roundsAt + 1]) : 1;
const counts = args.filter((arg, i) => /^\d+$/.test(arg) && (roundsAt < 0 || i !== roundsAt + 1)).map(Number);
if (counts.length === 0) counts.push(100, 10000, 100000);
const settle = 3000;

const entry = (path, pageCount) => ({
  id: 'EH',
  path,
  name: 'Huge',
  pageCount,
  lastPage: 0,
  lastOpened: '2026-01-01T00:00:00Z',
  coverAspect: 0.75,
  isFavorite: false,
  bookmarks: [],
  highlights: [],
});

const books = new Map();
const bookOf = (pageCount) => {
  if (!books.has(pageCount)) books.set(pageCount, repeatedPagePdf(pageCount));
  return books.get(pageCount);
};

async function openOnce(side, pageCount) {
  const home = freshHome();
  const path = join(home.root, 'Huge.pdf');
  writeFileSync(path, bookOf(pageCount));
  const data = join(home.data, 'app.pagora.desktop');
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'history.json'), JSON.stringify([entry(path, pageCount)]));
  writeFileSync(join(data, 'collections.json'), '[]');
  const driven = await driveWindow(side, { home });
  try {
    await driven.waitFor(`document.querySelector('.book-card[data-entry="EH"] [data-open]')`, 60000);
    await sleep(settle);
    await driven.evaluate(startStallMonitor);
    let peak = 0;
    const sampler = setInterval(() => {
      peak = Math.max(peak, driven.memory());
    }, 200);
    const started = await driven.evaluate(`(() => { const at = performance.now(); document.querySelector('.book-card[data-entry="EH"] [data-open]').click(); return at; })()`);
    await driven.waitFor(`document.querySelector('.reader.ready')`, 600000);
    const ready = await driven.evaluate(`performance.now()`);
    await sleep(settle);
    clearInterval(sampler);
    const stall = await driven.evaluate(`(() => { clearInterval(window.stallMonitor.timer); return window.stallMonitor.longest; })()`);
    const after = driven.memory();
    return { open: ready - started, stall, peak: megabytes(Math.max(peak, after)), settled: megabytes(after) };
  } finally {
    await driven.close();
  }
}

const sides = benchSides();
const results = new Map();
for (const pageCount of counts) {
  for (const { side } of alternate(sides, rounds)) {
    const key = `${side.name}\t${pageCount}`;
    if (!results.has(key)) results.set(key, []);
    results.get(key).push(await openOnce(side, pageCount));
  }
}

console.log('Opening a book of one page repeated, in the real window (medians over rounds)');
console.log('side\tpages\topen ms\tlongest stall ms\tpeak MB\tsettled MB');
const rows = new Map();
for (const [key, runs] of results) {
  const row = {
    open: median(runs.map((r) => r.open)),
    stall: median(runs.map((r) => r.stall)),
    peak: median(runs.map((r) => r.peak)),
    settled: median(runs.map((r) => r.settled)),
  };
  rows.set(key, row);
  console.log([key, row.open.toFixed(0), row.stall.toFixed(0), row.peak.toFixed(0), row.settled.toFixed(0)].join('\t'));
}
for (const side of sides) {
  const small = rows.get(`${side.name}\t${counts[0]}`);
  for (const pageCount of counts.slice(1)) {
    const big = rows.get(`${side.name}\t${pageCount}`);
    console.log(`${side.name}: ${pageCount} pages open in ${(big.open / small.open).toFixed(2)}× the time of ${counts[0]}`);
  }
}
const [before, after] = sides;
if (after) {
  for (const pageCount of counts) {
    const a = rows.get(`${after.name}\t${pageCount}`);
    const b = rows.get(`${before.name}\t${pageCount}`);
    console.log(`${pageCount} pages, after ÷ before: open ${(a.open / b.open).toFixed(2)}, stall ${(a.stall / b.stall).toFixed(2)}, peak ${(a.peak / b.peak).toFixed(2)}`);
  }
}
console.log(`load average ${(await import('node:os')).loadavg().map((v) => v.toFixed(1)).join(' ')}`);
