// Memory between books: two small PDFs opened alternately twelve times from
// the library, going back to the library after each. Reports the resident
// memory of the web content process after every open and every return, what
// the page still holds of closed books at each return, and the growth from
// the 2nd to the 12th open. `--opens N` opens N times; `--linger S` stays S
// seconds in the library after the last return and reports the memory every
// 10 s: memory the allocator only keeps (freed, to be returned at its own
// pace) falls meanwhile, memory still held does not.
//
// usage (after scripts/build.sh; BENCH_BEFORE compares a kept build, see
// bench/support/keep-build.sh):
//   node bench/reader/memory-reopen.mjs chromium
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/reader/memory-reopen.mjs window
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshHome } from '../../tests/e2e/support/app.mjs';
import { textPages } from '../../tests/web/support/pdf-fixtures.js';
import { driveChromium, driveWindow, sleep } from '../support/drive.mjs';
import { benchSides } from '../support/sides.mjs';
import { megabytes } from '../support/process-memory.mjs';

const host = process.argv[2] === 'window' ? 'window' : 'chromium';
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? Number(process.argv[at + 1]) : fallback;
};
const opens = option('--opens', 12);
const linger = option('--linger', 0);
const settle = 3000;

function bookPages(title, count) {
  return Array.from({ length: count }, (_, page) => ({
    lines: [
      { text: `${title}, page ${page + 1}`, x: 60, y: 720, size: 26, font: 'TimesRomanBold' },
      ...Array.from({ length: 20 }, (_, row) => ({ text: `${row + 1}. The reader opens this book again and again to see what it keeps.`, x: 60, y: 670 - row * 24, size: 12 })),
    ],
    boxes: [{ x: 60, y: 70, width: 220, height: 90 }],
  }));
}

const entry = (id, path, name, pageCount) => ({
  id,
  path,
  name,
  pageCount,
  lastPage: 0,
  lastOpened: '2026-01-01T00:00:00Z',
  coverAspect: 0.77,
  isFavorite: false,
  bookmarks: [],
  highlights: [],
});

async function writeBooks(folder) {
  writeFileSync(join(folder, 'First.pdf'), await textPages(bookPages('First', 12)));
  writeFileSync(join(folder, 'Second.pdf'), await textPages(bookPages('Second', 16)));
}

async function start(side) {
  if (host === 'chromium') {
    const samples = mkdtempSync(join(tmpdir(), 'pagora-reopen-'));
    await writeBooks(samples);
    const entries = [entry('EA', '/samples/First.pdf', 'First', 12), entry('EB', '/samples/Second.pdf', 'Second', 16)];
    return driveChromium(side, {
      mounts: { '/samples/': samples },
      storage: { 'pg:history.json': JSON.stringify(entries), 'pg:collections.json': '[]' },
    });
  }
  const home = freshHome();
  await writeBooks(home.root);
  const data = join(home.data, 'app.pagora.desktop');
  mkdirSync(data, { recursive: true });
  const entries = [entry('EA', join(home.root, 'First.pdf'), 'First', 12), entry('EB', join(home.root, 'Second.pdf'), 'Second', 16)];
  writeFileSync(join(data, 'history.json'), JSON.stringify(entries));
  writeFileSync(join(data, 'collections.json'), '[]');
  return driveWindow(side, { home });
}

// What closed books may still hold, counted in the page: engine workers
// started and not ended, object URLs made and not revoked, and books whose
// frame window the garbage collector has not taken yet (through WeakRefs;
// such a window lives until the next full collection, not for good).
const watch = `(() => {
  const held = (window.__heldByBooks = { workers: new Set(), urls: new Set(), frames: [] });
  const made = URL.createObjectURL;
  const revoke = URL.revokeObjectURL;
  URL.createObjectURL = (blob) => {
    const url = made.call(URL, blob);
    held.urls.add(url);
    return url;
  };
  URL.revokeObjectURL = (url) => {
    held.urls.delete(url);
    return revoke.call(URL, url);
  };
  const Started = window.Worker;
  window.Worker = function (...args) {
    const worker = new Started(...args);
    held.workers.add(worker);
    const end = worker.terminate.bind(worker);
    worker.terminate = () => {
      held.workers.delete(worker);
      end();
    };
    return worker;
  };
  return true;
})()`;
const noteFrame = `(() => {
  const frame = document.querySelector('.book-frame');
  window.__heldByBooks.frames.push(new WeakRef(frame.contentWindow));
  return true;
})()`;
const heldNow = `(() => {
  const held = window.__heldByBooks;
  return [held.workers.size, held.urls.size, held.frames.filter((frame) => frame.deref()).length].join('/');
})()`;

async function measure(side) {
  const driven = await start(side);
  const rows = [];
  try {
    await driven.waitFor(`document.querySelector('.book-card[data-entry="EA"] [data-open]')`);
    await driven.evaluate(watch);
    await sleep(settle);
    rows.push({ at: 'library', mb: megabytes(driven.memory()), held: await driven.evaluate(heldNow) });
    for (let open = 1; open <= opens; open += 1) {
      const id = open % 2 ? 'EA' : 'EB';
      await driven.evaluate(`document.querySelector('.book-card[data-entry="${id}"] [data-open]').click()`);
      await driven.waitFor(`document.querySelector('.reader.ready')`);
      await driven.evaluate(noteFrame);
      await sleep(settle);
      rows.push({ at: `open ${open}`, mb: megabytes(driven.memory()) });
      await driven.evaluate(`document.querySelector('.reader-toolbar [data-action="library"]').click()`);
      await driven.waitFor(`!document.querySelector('.reader') && document.querySelector('.book-card[data-entry="EA"] [data-open]')`);
      await sleep(settle);
      rows.push({ at: `library ${open}`, mb: megabytes(driven.memory()), held: await driven.evaluate(heldNow) });
    }
    for (let waited = 10; waited <= linger; waited += 10) {
      await sleep(10000);
      rows.push({ at: `library ${opens}, ${waited} s later`, mb: megabytes(driven.memory()), held: await driven.evaluate(heldNow) });
    }
    if (driven.page) {
      // What Chromium keeps after that is mostly its cache of decoded images,
      // which it lets go under memory pressure.
      const cdp = await driven.page.context().newCDPSession(driven.page);
      await cdp.send('Memory.simulatePressureNotification', { level: 'critical' });
      await sleep(settle);
      rows.push({ at: 'library, memory pressure', mb: megabytes(driven.memory()) });
    }
  } finally {
    await driven.close();
  }
  return rows;
}

const results = [];
for (const side of benchSides()) results.push({ side, rows: await measure(side) });

const label = host === 'window' ? 'WebKitWebProcess of the real window' : "Chromium's renderer";
console.log(`${label}: resident memory in MB, ${opens} alternating opens of two small PDFs`);
console.log('(in the library also: engine workers alive / object URLs not revoked / closed books not yet collected)');
console.log(['', ...results.map((r) => r.side.name)].join('\t'));
for (let i = 0; i < results[0].rows.length; i += 1) {
  const cells = results.map(({ rows }) => `${rows[i].mb.toFixed(0)}${rows[i].held ? ` (${rows[i].held})` : ''}`);
  console.log([results[0].rows[i].at, ...cells].join('\t'));
}
const at = (rows, name) => rows.find((row) => row.at === name).mb;
for (const { side, rows } of results) {
  const growth = at(rows, `open ${opens}`) - at(rows, 'open 2');
  const back = at(rows, `library ${opens}`) - at(rows, 'library 2');
  console.log(`${side.name}: growth from the 2nd to the ${opens}th open ${growth.toFixed(0)} MB; in the library after them ${back.toFixed(0)} MB`);
}
