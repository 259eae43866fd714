// The web view's process ends (killed here, as a fault of the engine would
// end it) and the real window comes back by itself: the library as it was
// saved, one toast saying the view had to restart, and nothing of what was
// open or being made reopened.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, launchApp } from './support/app.mjs';
import { descendantsOf, isRunning, programPidOf } from './support/processes.mjs';
import { pause, waitForState } from './support/window-actions.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { bookEntries, xhtml, zipOf } from '../web/support/epub-fixture.js';
import { limit } from '../support/time-limits.mjs';

const restartedText = 'The view had to restart. Your library is as it was last saved.';
let app;
let long;
let historyFile;

/** An EPUB of many long chapters: making it takes a good while. */
function longBook() {
  const chapters = Array.from({ length: 80 }, (_, index) => index + 1);
  const paragraph = (chapter, row) =>
    `<p>Chapter ${chapter}, paragraph ${row}: the long road goes on past the fields and the river, and the reader keeps walking.</p>`;
  return bookEntries({
    title: 'The Long Road',
    items: chapters.map((chapter) => [`c${chapter}`, `Text/c${chapter}.xhtml`, 'application/xhtml+xml']),
    spine: chapters.map((chapter) => `c${chapter}`),
    files: Object.fromEntries(
      chapters.map((chapter) => [
        `Text/c${chapter}.xhtml`,
        xhtml(`<h1>Chapter ${chapter}</h1>${Array.from({ length: 150 }, (_, row) => paragraph(chapter, row + 1)).join('')}`),
      ]),
    ),
  });
}

before(async () => {
  const home = freshHome();
  const kept = join(home.root, 'Kept.pdf');
  writeFileSync(kept, await textPages([{ lines: [{ text: 'A page to keep.', x: 60, y: 700, size: 20 }] }]));
  long = join(home.root, 'The Long Road.epub');
  writeFileSync(long, await zipOf(longBook()));
  const data = join(home.data, 'app.pagora.desktop');
  mkdirSync(data, { recursive: true });
  const entry = { id: 'EK', path: kept, name: 'Kept', pageCount: 1, lastPage: 0, lastOpened: '2026-01-01T00:00:00Z', coverAspect: 0.77, isFavorite: false, bookmarks: [], highlights: [] };
  historyFile = join(data, 'history.json');
  writeFileSync(historyFile, JSON.stringify([entry]));
  writeFileSync(join(data, 'collections.json'), '[]');
  app = await launchApp({ home });
});
after(async () => {
  await app?.quit();
});

const state = `return {
  reading: !!document.querySelector('.reader.ready'),
  library: !document.querySelector('.reader') && !!document.querySelector('.book-card[data-entry="EK"] [data-open]'),
  cards: [...document.querySelectorAll('.book-card[data-entry]')].map((card) => card.dataset.entry),
  creating: /Creating…/.test(document.querySelector('.library .add-tile')?.textContent ?? ''),
  toast: document.querySelector('#app-toast.visible')?.textContent ?? null,
  address: location.href,
};`;
// While the process is gone, the driver's scripts fail; the next look tries again.
const look = () => app.driver.executeScript(state).catch(() => null);
async function waitFor(check, what, timeout = limit(30000)) {
  const deadline = Date.now() + timeout;
  let seen = null;
  for (;;) {
    seen = await look();
    if (seen && check(seen)) return seen;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(seen)}`);
    await pause(200);
  }
}

/** The program's web content process: the one this test's launch started. */
function webProcessOf() {
  const program = programPidOf(app.driverProcess.pid);
  const found = descendantsOf(program).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  assert.equal(found.length, 1, `web processes of the program: ${found}`);
  return found[0];
}

async function killWebProcess() {
  const pid = webProcessOf();
  process.kill(pid, 'SIGKILL');
  const deadline = Date.now() + limit(10000);
  while (isRunning(pid)) {
    if (Date.now() > deadline) throw new Error(`the web process ${pid} did not end`);
    await pause(50);
  }
  return pid;
}

// Whether the page kept still for a while: nothing opened, nothing being made.
async function keepsStill(what) {
  for (let looks = 0; looks < 10; looks += 1) {
    const seen = await look();
    assert.equal(seen.reading, false, `${what}: a book opened by itself`);
    assert.equal(seen.creating, false, `${what}: a book is being made again`);
    await pause(300);
  }
}

test('the web process ending while a book is open brings back the library as stored, with one toast', async () => {
  await waitFor((s) => s.library, 'the library');
  await app.driver.executeScript(`document.querySelector('.book-card[data-entry="EK"] [data-open]').click()`);
  await waitFor((s) => s.reading, 'the book');
  const stored = readFileSync(historyFile, 'utf8');

  const ended = await killWebProcess();
  const back = await waitFor((s) => s.library, 'the library after the end');
  assert.deepEqual(back.cards, ['EK']);
  assert.equal((await waitFor((s) => s.toast !== null, 'the toast')).toast, restartedText);
  // The mark is off the address: a reload of this page is no restart.
  assert.doesNotMatch(back.address, /#/);
  assert.notEqual(webProcessOf(), ended);
  await keepsStill('after the end');
  assert.equal(readFileSync(historyFile, 'utf8'), stored);

  // The window is alive: the book opens again at a click.
  await app.driver.executeScript(`document.querySelector('.book-card[data-entry="EK"] [data-open]').click()`);
  await waitFor((s) => s.reading, 'the book opened again');
  await app.driver.executeScript(`document.querySelector('.reader-toolbar [data-action="library"]').click()`);
  await waitFor((s) => s.library, 'the library again');
});

test('the web process ending while a book is being made neither makes nor opens it again', async () => {
  await waitFor((s) => s.library, 'the library');
  const handed = app.launchAgain([long]);
  await waitFor((s) => s.creating, 'the book being made', limit(60000));
  assert.equal((await handed).code, 0);

  await killWebProcess();
  const back = await waitFor((s) => s.library && !s.creating, 'the library after the end');
  assert.deepEqual(back.cards, ['EK']);
  // One toast, the restart's: the conversion that went adds none of its own.
  assert.equal((await waitFor((s) => s.toast !== null, 'the toast')).toast, restartedText);
  await keepsStill('after the end');
  assert.equal((await look()).toast, restartedText);
  const documents = join(app.home.home, 'Documents', 'Pagora');
  assert.deepEqual(existsSync(documents) ? readdirSync(documents) : [], []);
});
