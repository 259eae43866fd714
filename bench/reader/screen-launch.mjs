// Launch on a PDF → its first page on the screen, as a user sees it: each
// launch runs alone in an X server of its own; a watcher grabs the whole
// screen every 10 ms, and the first page shows at the first grab that has half
// the ink of the screen once it keeps still, and keeps it (firstPageFrame in
// bench/support/screen.mjs, the same rule for every side). The memory is the
// proportional memory (PSS) of the launched process and everything below it,
// sampled every 100 ms, at the first sample after the first page showed.
//
// Sides: this program (and the kept build when BENCH_BEFORE names one),
// Debian's evince (installed by this benchmark when missing) and this build's
// page in Debian's Chromium (--disable-gpu). Each file gets a cold launch (the
// file, the programs and their libraries dropped from the page cache first)
// and a warm one right after in the same home, as a user's second launch
// finds the caches the first one wrote (for this program: Mesa's shader cache
// and the web view's caches under ~/.cache); sides take turns, the order
// swapped every round.
//
// usage (after scripts/build.sh; as root for the evince install):
//   nice node bench/reader/screen-launch.mjs [file.pdf ...]
// Without files it reads a generated text book, a generated 500-page book and
// /usr/share/doc/libtasn1-doc/libtasn1.pdf (a TeX manual) when present.
// BENCH_ENV="NAME=value,..." adds variables to the program's environment.
// BENCH_ROUNDS repeats the rounds; BENCH_SIDES="pagora,evince,chromium" picks.
import { copyFileSync, existsSync, mkdtempSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { serveStatic } from '../../tests/preview/support/harness.mjs';
import { alternate, benchSides, median } from '../support/sides.mjs';
import {
  dropHome,
  endSide,
  ensureEvince,
  evict,
  firstPageFrame,
  launchSide,
  librariesOf,
  nowMs,
  sideHome,
  startScreen,
  treeBytes,
  watchScreen,
} from '../support/screen.mjs';
import { writeBenchBook, writePagingBook } from './book-fixture.mjs';

const webkitFolders = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1', '/usr/libexec/webkit2gtk-4.1'];

function cachedFiles(side, file) {
  const program = side.kind === 'pagora' ? side.program : side.kind === 'evince' ? '/usr/bin/evince' : '/usr/lib/chromium/chromium';
  const extra = side.kind === 'pagora' ? webkitFolders : side.kind === 'chromium' ? ['/usr/lib/chromium'] : ['/usr/lib/x86_64-linux-gnu/evince'];
  return [file, program, ...librariesOf(program), ...extra];
}

async function launchOnce(side, file, served, home) {
  const screen = await startScreen();
  const watch = watchScreen(screen.display);
  const memory = [];
  const started = nowMs();
  const launched =
    side.kind === 'chromium'
      ? launchSide({ kind: 'chromium', url: served.origin }, screen.display, '/index.html?open=' + encodeURIComponent('/samples/' + basename(file)), {}, home)
      : launchSide(side, screen.display, file, side.kind === 'pagora' ? benchEnv() : {}, home);
  const sampler = setInterval(() => memory.push({ time: nowMs(), bytes: treeBytes(launched.process.pid) }), 100);
  try {
    const settled = await watch.settle({ stillMs: 3000, ready: (frames) => frames.at(-1).ink > 300 });
    const first = firstPageFrame(watch.frames, started, settled);
    const atFirst = memory.find((sample) => sample.time >= first.time) ?? memory.at(-1);
    return { firstPage: first.time - started, memory: atFirst.bytes };
  } finally {
    clearInterval(sampler);
    await endSide(launched);
    await watch.close();
    await screen.close();
  }
}

async function bookFiles(named) {
  if (named.length > 0) return named;
  const folder = mkdtempSync(join(tmpdir(), 'pagora-launch-books-'));
  const text = join(folder, 'text.pdf');
  const long = join(folder, 'book-500.pdf');
  await writeBenchBook(text);
  await writePagingBook(long, 500);
  const manual = '/usr/share/doc/libtasn1-doc/libtasn1.pdf';
  return [text, long, ...(existsSync(manual) ? [manual] : [])];
}

const benchEnv = () => Object.fromEntries((process.env.BENCH_ENV ?? '').split(',').filter(Boolean).map((pair) => pair.split('=')));

/** A launch whose screen never kept still counts as no figure (NaN), and says why. */
const unsettled = (error) => {
  console.error(String(error.message ?? error));
  return { firstPage: NaN, memory: NaN };
};

const mb = (bytes) => (bytes / 1048576).toFixed(0);

export async function main(named) {
  const wanted = (process.env.BENCH_SIDES ?? 'pagora,evince,chromium').split(',');
  if (wanted.includes('evince')) ensureEvince();
  const builds = benchSides();
  const own = builds.at(-1);
  const files = await bookFiles(named);
  const samples = mkdtempSync(join(tmpdir(), 'pagora-launch-served-'));
  for (const file of files) copyFileSync(file, join(samples, basename(file)));
  const served = await serveStatic({ '/': own.dist, '/samples/': samples });
  const sides = [
    ...(wanted.includes('pagora') ? builds.map((build) => ({ kind: 'pagora', name: `Pagora (${build.name})`, program: build.program })) : []),
    ...(wanted.includes('evince') ? [{ kind: 'evince', name: 'evince' }] : []),
    ...(wanted.includes('chromium') ? [{ kind: 'chromium', name: `Chromium, --disable-gpu (${own.name})` }] : []),
  ];
  const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
  const results = new Map();
  try {
    for (const file of files) {
      for (const { side } of alternate(sides, rounds)) {
        const key = `${basename(file)}|${side.name}`;
        const kept = results.get(key) ?? { cold: [], warm: [], memory: [] };
        evict(cachedFiles(side, file));
        const home = sideHome();
        const cold = await launchOnce(side, file, served, home).catch(unsettled);
        const warm = await launchOnce(side, file, served, home).catch(unsettled);
        dropHome(home);
        kept.cold.push(cold.firstPage);
        kept.warm.push(warm.firstPage);
        kept.memory.push(cold.memory, warm.memory);
        results.set(key, kept);
        console.error(`${key}: cold ${cold.firstPage.toFixed(0)} ms, warm ${warm.firstPage.toFixed(0)} ms, ${mb(cold.memory)} MB`);
      }
    }
  } finally {
    await served.close();
  }
  console.log(`load average ${loadavg().map((value) => value.toFixed(2)).join(' ')}; screen grabbed every 10 ms; medians over ${rounds} round(s)`);
  console.log('| file | side | cold → first page (ms) | warm (ms) | memory at first page (MB PSS) | cold / evince | warm / evince | memory / evince |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const file of files) {
    const peer = results.get(`${basename(file)}|evince`);
    for (const side of sides) {
      const mine = results.get(`${basename(file)}|${side.name}`);
      const ratio = (pick) => (peer ? (median(pick(mine)) / median(pick(peer))).toFixed(2) : '–');
      console.log(
        `| ${basename(file)} | ${side.name} | ${median(mine.cold).toFixed(0)} | ${median(mine.warm).toFixed(0)} | ${mb(median(mine.memory))} | ${ratio((r) => r.cold)} | ${ratio((r) => r.warm)} | ${ratio((r) => r.memory)} |`,
      );
    }
  }
}

if (import.meta.url === `file://${process.argv[1]}`) await main(process.argv.slice(2));
