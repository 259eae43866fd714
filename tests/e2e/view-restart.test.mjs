// The web view's process ends (killed here, as a fault of the engine would
// end it) and the real window comes back by itself: the library as it was
// saved, one toast saying the view had to restart, and nothing of what was
// open or being made reopened.
//
// The driver ends its session with the page's process, so from the kill on
// the window is watched from outside, as a person sees it: its title, its
// pixels (the toast is a near-black box at the bottom of the window), its
// processes, and the library it saves when it is closed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, launchApp, screenshotDir } from './support/app.mjs';
import { descendantsOf, isRunning, programPidOf } from './support/processes.mjs';
import { clickCloseButton, pause } from './support/window-actions.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { bookEntries, xhtml, zipOf } from '../web/support/epub-fixture.js';
import { limit } from '../support/time-limits.mjs';

const restartedText = 'The view had to restart. Your library is as it was last saved.';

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

/** A launch in a fresh home whose library holds Kept.pdf; the long EPUB lies beside it. */
async function launchWithLibrary() {
  mkdirSync(screenshotDir, { recursive: true });
  const home = freshHome();
  const kept = join(home.root, 'Kept.pdf');
  writeFileSync(kept, await textPages([{ lines: [{ text: 'A page to keep.', x: 60, y: 700, size: 20 }] }]));
  const long = join(home.root, 'The Long Road.epub');
  writeFileSync(long, await zipOf(longBook()));
  const data = join(home.data, 'app.pagora.desktop');
  mkdirSync(data, { recursive: true });
  const entry = { id: 'EK', path: kept, name: 'Kept', pageCount: 1, lastPage: 0, lastOpened: '2026-01-01T00:00:00Z', coverAspect: 0.77, isFavorite: false, bookmarks: [], highlights: [] };
  const historyFile = join(data, 'history.json');
  writeFileSync(historyFile, JSON.stringify([entry]));
  writeFileSync(join(data, 'collections.json'), '[]');
  const app = await launchApp({ home });
  return { app, long, historyFile, program: programPidOf(app.driverProcess.pid) };
}

const state = `return {
  reading: !!document.querySelector('.reader.ready'),
  library: !document.querySelector('.reader') && !!document.querySelector('.book-card[data-entry="EK"] [data-open]'),
  creating: /Creating…/.test(document.querySelector('.library .add-tile')?.textContent ?? ''),
};`;
async function waitFor(app, check, what, timeout = limit(30000)) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const seen = await app.driver.executeScript(state);
    if (check(seen)) return seen;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(seen)}`);
    await pause(200);
  }
}

/** Waits until `check` answers true, looking every 200 ms; past the limit fails with `what`. */
async function until(check, what, timeout = limit(30000)) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const seen = check();
    if (seen) return seen;
    if (Date.now() > deadline) throw new Error(what);
    await pause(200);
  }
}

/** The web content processes of the program. */
const webProcessesOf = (program) =>
  descendantsOf(program).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });

/** The program's window: its id, title and place on the screen. */
function windowOf(program) {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(program)], { encoding: 'utf8' }).trim().split(/\s+/);
  const id = ids[ids.length - 1];
  const title = execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim();
  const shape = Object.fromEntries(
    execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' })
      .trim()
      .split('\n')
      .map((line) => line.split('='))
      .map(([key, value]) => [key, Number(value)]),
  );
  return { id, title, ...shape };
}

/**
 * Whether the window shows a toast now: the darkest pixel of the band where
 * the toast sits (the middle of the window, just above its bottom) is near
 * black; the library there is light.
 */
function toastShown(program) {
  const window = windowOf(program);
  const band = `${Math.round(window.WIDTH * 0.3)}x30+${window.X + Math.round(window.WIDTH * 0.35)}+${window.Y + window.HEIGHT - 58}`;
  const darkest = execFileSync('import', ['-window', 'root', '-crop', band, '-format', '%[fx:minima.intensity]', 'info:'], { encoding: 'utf8' });
  return Number(darkest) < 0.35;
}

async function killWebProcess(program) {
  const [pid] = webProcessesOf(program);
  assert.ok(pid, 'the program has a web process');
  process.kill(pid, 'SIGKILL');
  await until(() => !isRunning(pid), `the web process ${pid} did not end`, limit(10000));
  return pid;
}

/**
 * After the end of `ended`: a new web process draws the library and shows
 * one toast, which goes; then for a while nothing opens, no toast comes
 * back and the new process stays. Answers the new process.
 */
async function comesBackAlone(program, ended, name) {
  const [fresh] = await until(() => {
    const found = webProcessesOf(program);
    return found.length === 1 && found[0] !== ended ? found : null;
  }, 'no new web process');
  await until(() => toastShown(program), 'no toast after the restart');
  execFileSync('import', ['-window', 'root', join(screenshotDir, `${name}.png`)]);
  await until(() => !toastShown(program), 'the toast stays', limit(15000));
  for (let looks = 0; looks < 10; looks += 1) {
    assert.equal(windowOf(program).title, 'Pagora', 'a book opened by itself');
    assert.equal(toastShown(program), false, 'a second toast');
    assert.deepEqual(webProcessesOf(program), [fresh]);
    await pause(300);
  }
  return fresh;
}

/** Closes the window as a person does and waits until the program ended (the home stays). */
async function closeWindow(program) {
  clickCloseButton(program);
  await until(() => !isRunning(program), 'the program did not end', limit(20000));
}

test('the web process ending while a book is open brings back the library as stored, with one toast', async () => {
  const { app, historyFile, program } = await launchWithLibrary();
  try {
    await waitFor(app, (s) => s.library, 'the library');
    await app.driver.executeScript(`document.querySelector('.book-card[data-entry="EK"] [data-open]').click()`);
    await waitFor(app, (s) => s.reading, 'the book');
    await until(() => windowOf(program).title === 'Kept', 'the book\'s title on the window');
    // The library as the opening saved it.
    await pause(1000);
    const stored = JSON.parse(readFileSync(historyFile, 'utf8'));

    const ended = await killWebProcess(program);
    await until(() => windowOf(program).title === 'Pagora', 'the library\'s title after the end');
    await comesBackAlone(program, ended, 'view-restart-after-book');

    // The page that came back saves the library it read: the stored one.
    await closeWindow(program);
    assert.deepEqual(JSON.parse(readFileSync(historyFile, 'utf8')), stored);
  } finally {
    await app.quit().catch(() => {});
  }
});

test('the web process ending while a book is being made neither makes nor opens it again', async () => {
  const { app, long, historyFile, program } = await launchWithLibrary();
  try {
    await waitFor(app, (s) => s.library, 'the library');
    const stored = JSON.parse(readFileSync(historyFile, 'utf8'));
    const handed = app.launchAgain([long]);
    await waitFor(app, (s) => s.creating, 'the book being made', limit(60000));
    assert.equal((await handed).code, 0);

    const ended = await killWebProcess(program);
    await comesBackAlone(program, ended, 'view-restart-after-making');
    const documents = join(app.home.home, 'Documents', 'Pagora');
    assert.deepEqual(existsSync(documents) ? readdirSync(documents) : [], []);
    await closeWindow(program);
    assert.deepEqual(JSON.parse(readFileSync(historyFile, 'utf8')), stored);
  } finally {
    await app.quit().catch(() => {});
  }
});
