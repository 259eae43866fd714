// Files made to stop the window, dropped on the real window one at a time: a
// book and a workbook that declare nested entities, a comic and a book holding
// a picture whose header claims 400 million pixels, a comic whose JPEGs are
// followed by megabytes of zeros and a book of one chapter of many megabytes.
// While each is made, the window answers a script within half a second; each
// ends in its book or in the message for a file that could not be read.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { launchApp, programPath } from './support/app.mjs';
import { descendantsOf, programPidOf } from './support/processes.mjs';
import { dragOntoWindow, pagesDrawn, pause } from './support/window-actions.mjs';
import { bookEntries, longChapterEpub, xhtml, zipOf } from '../web/support/epub-fixture.js';
import { makeXlsx } from '../web/support/office-fixtures.js';
import { withEntityBomb } from '../web/support/hostile-xml.js';
import { greyPng, withTrailingZeros } from '../web/support/picture-bombs.js';
import { limit } from '../support/time-limits.mjs';

const folder = mkdtempSync(join(tmpdir(), 'pagora-hostile-books-'));
after(() => rmSync(folder, { recursive: true, force: true }));
// PAGORA_PROGRAM runs the same files against another build, to compare.
const program = process.env.PAGORA_PROGRAM || programPath;
// A held page answers no script for a minute and more; one that yields
// answers within a fraction of a second on a quiet machine (the figures are
// the benchmark's). The bound tells the two apart on a busy machine too.
const answerLimit = limit(5000);

async function zip(entries) {
  const archive = new JSZip();
  for (const [name, data] of Object.entries(entries)) archive.file(name, data);
  return archive.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

/** A 60 × 80 JPEG drawn by the web view's canvas, made in the window itself. */
async function smallJpeg(app) {
  const base64 = await app.driver.executeScript(`const c = document.createElement('canvas'); c.width = 60; c.height = 80;
    const g = c.getContext('2d'); g.fillStyle = '#c33'; g.fillRect(0, 0, 60, 80);
    return c.toDataURL('image/jpeg', 0.9).split(',')[1];`);
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

const webProcesses = (app) => descendantsOf(app.driverProcess.pid).filter((pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
  } catch {
    return false;
  }
});
const residentBytes = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
  } catch {
    return 0;
  }
};

// The longest the page's thread was held, as a timer of the page sees it.
const watchThread = `window.__threadHeld = { longest: 0, last: performance.now() };
  setInterval(() => {
    const now = performance.now();
    const held = now - window.__threadHeld.last - 50;
    if (held > window.__threadHeld.longest) {
      window.__threadHeld.longest = held;
      window.__threadHeld.when = (document.querySelector('.library')?.innerText.match(/Creating… \\d+%/)?.[0] ?? '') + (document.querySelector('.reader') ? ' reader' : '');
    }
    window.__threadHeld.last = now;
  }, 50);`;
const outcome = `const toast = document.querySelector('#app-toast.visible')?.textContent ?? null;
  return { toast, held: Math.round(window.__threadHeld.longest), heldWhen: window.__threadHeld.when, reader: !!document.querySelector('.reader iframe'), creating: /Creating…/.test(document.querySelector('.library')?.innerText ?? '') };`;

/**
 * Drops `path` on the window and asks it a script every 100 ms until the
 * book shows or a message does; answers the longest wait for an answer, the
 * web process's peak memory, how long it took and how it ended.
 */
async function dropAndWatch(app, path, timeout) {
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.library .add-tile');"), limit(20000));
  await app.driver.executeScript(watchThread);
  await dragOntoWindow(path);
  const started = Date.now();
  const result = { slowest: 0, peak: 0, took: 0, state: null };
  const sampler = setInterval(() => {
    for (const pid of webProcesses(app)) result.peak = Math.max(result.peak, residentBytes(pid));
  }, 250);
  try {
    for (;;) {
      const asked = Date.now();
      // A page whose thread is held answers no script, and the driver's own
      // time limit runs on that thread: the wait is bounded here.
      const state = await Promise.race([app.driver.executeScript(outcome).catch(() => null), pause(limit(20000)).then(() => null)]);
      result.slowest = Math.max(result.slowest, Date.now() - asked);
      result.state = state ?? { blocked: true };
      if (state === null || state.reader || (state.toast && !state.creating) || Date.now() - started > timeout) break;
      await pause(100);
    }
  } finally {
    clearInterval(sampler);
    result.took = Date.now() - started;
  }
  return result;
}

const savedBooks = (app) => {
  const saved = join(app.home.home, 'Documents', 'Pagora');
  try {
    return readdirSync(saved).map((name) => ({ name, bytes: statSync(join(saved, name)).size }));
  } catch {
    return [];
  }
};

const entityBook = async () => {
  const entries = bookEntries({ title: 'Laughs', items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: ['c1'], files: { 'one.xhtml': xhtml('<p>Text.</p>') } });
  entries['OEBPS/content.opf'] = withEntityBomb(entries['OEBPS/content.opf'], 'package', 'Ann Author');
  return zipOf(entries);
};
const entityChapter = async () => {
  const chapter = withEntityBomb('<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><body><p>Before ZZ after.</p></body></html>', 'html', 'ZZ');
  return zipOf(bookEntries({ title: 'Laughing Chapter', items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: ['c1'], files: { 'one.xhtml': chapter } }));
};
// Six levels of ten and fifty thousand references to the last, as public test files of spreadsheet readers have it.
const entityWorkbook = () => {
  const subset = Array.from({ length: 6 }, (_, i) => `<!ENTITY a${i} "${i === 0 ? 'dos' : `&a${i - 1};`.repeat(10)}">`).join('');
  const strings = `<?xml version="1.0"?><!DOCTYPE sst [${subset}]><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>${'&a5;'.repeat(50_000)}</t></si></sst>`;
  return makeXlsx({ sheets: [['Sheet', '<row><c t="s"><v>0</v></c></row>']], extra: { 'xl/sharedStrings.xml': strings } });
};
const greyComic = () => zip({ '1.png': greyPng(20000, 20000) });
const greyPictureBook = () => zipOf(bookEntries({
  title: 'Grey Picture',
  items: [['c1', 'one.xhtml', 'application/xhtml+xml'], ['g', 'grey.png', 'image/png']],
  spine: ['c1'],
  files: { 'one.xhtml': xhtml('<p>A picture too large to show.</p><img src="grey.png"/>'), 'grey.png': greyPng(20000, 20000) },
}));
const paddedComic = (jpeg) => zip({ '1.jpg': withTrailingZeros(jpeg, 100 * 1024 * 1024), '2.jpg': withTrailingZeros(jpeg, 100 * 1024 * 1024) });
// PAGORA_LONG_CHAPTER_MB sets the chapter's size (4 MB by default).
const longChapterBytes = Number(process.env.PAGORA_LONG_CHAPTER_MB || 4) * 1024 * 1024;
const longChapter = () => longChapterEpub(longChapterBytes);

const unreadable = (name) => ({ toast: `“${name}” could not be read.` });
const cases = [
  ['a book whose package declares nested entities', 'Laughs.epub', entityBook, unreadable('Laughs.epub')],
  ['a book whose chapter declares nested entities', 'Laughing Chapter.epub', entityChapter, { book: 'Laughing Chapter.pdf' }],
  ['a workbook whose shared strings declare nested entities', 'poc-laughs.xlsx', entityWorkbook, unreadable('poc-laughs.xlsx')],
  ['a comic of one 20000 × 20000 grey PNG', 'Grey.cbz', greyComic, unreadable('Grey.cbz')],
  ['a book holding that PNG', 'Grey Picture.epub', greyPictureBook, { book: 'Grey Picture.pdf', under: 200 * 1024 }],
  ['a comic of two small JPEGs followed by 100 MB of zeros each', 'Padded.cbz', paddedComic, { book: 'Padded.pdf', under: 64 * 1024 }],
  ['a book of one long chapter of short paragraphs', 'One Long Chapter.epub', longChapter, { book: 'One Long Chapter.pdf' }],
];

for (const [label, name, make, expected] of cases) {
  test(`${label}: the window answers while it is made, and it ends in ${expected.toast ?? 'its book'}`, async (t) => {
    const app = await launchApp({ program });
    try {
      const path = join(folder, name);
      writeFileSync(path, make.length ? await make(await smallJpeg(app)) : await make());
      const result = await dropAndWatch(app, path, limit(expected.book === 'One Long Chapter.pdf' ? 600_000 : 120_000));
      const books = savedBooks(app);
      t.diagnostic(`${name} (${statSync(path).size} bytes): slowest answer ${result.slowest} ms, web process peak ${Math.round(result.peak / 2 ** 20)} MB, `
        + `${result.took} ms, ${JSON.stringify(result.state)}, saved ${JSON.stringify(books)}`);
      assert.ok(result.slowest <= answerLimit, `the window took ${result.slowest} ms to answer (${JSON.stringify(result.state)})`);
      if (expected.toast) {
        assert.equal(result.state.toast, expected.toast);
        assert.deepEqual(books, []);
      } else {
        assert.equal(result.state.reader, true, JSON.stringify(result.state));
        await pagesDrawn(app, [0]);
        await app.screenshot(`hostile-${name.replace(/\W+/g, '-')}`);
        assert.deepEqual(books.map((book) => book.name), [expected.book]);
        if (expected.under) assert.ok(books[0].bytes < expected.under, `${books[0].bytes} bytes`);
      }
    } finally {
      const pid = (() => {
        try {
          return programPidOf(app.driverProcess.pid, program);
        } catch {
          return null;
        }
      })();
      // A window whose page never answers again cannot be asked to close.
      await Promise.race([app.quit().catch(() => {}), pause(limit(15000))]);
      if (pid) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // gone already
        }
      }
      app.driverProcess.kill('SIGKILL');
    }
  });
}
