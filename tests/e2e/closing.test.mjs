// Closing the real window as a person does (its close button, through the
// window manager's message): the last save reaches the disk, the process ends
// at once even while a model downloads, and a launch right after the close
// opens its book.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import webdriver from 'selenium-webdriver';
import { serveLocal } from '../support/local-server.mjs';
import { limit } from '../support/time-limits.mjs';
import { blankPages } from '../web/support/pdf-fixtures.js';
import { freshHome, launchApp, programPath, removeHome, screenshotDir } from './support/app.mjs';
import { isRunning, programPidOf } from './support/processes.mjs';
import { clickCloseButton } from './support/window-actions.mjs';

const { By, until } = webdriver;

async function waitFor(check, timeout, what) {
  const deadline = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 5));
  }
}

/** A book file in the home, and the library's data folder. */
async function homeWithBook(name) {
  const home = freshHome();
  const book = join(home.root, `${name}.pdf`);
  writeFileSync(book, await blankPages([[300, 420], [300, 420]]));
  const data = join(home.data, 'app.pagora.desktop');
  mkdirSync(data, { recursive: true });
  return { home, book, data };
}

// A model hub that announces a large file and sends it a trickle at a time,
// so that a download is still running whenever the window closes.
async function startTrickleHub() {
  const requests = [];
  const timers = new Set();
  const server = await serveLocal((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'content-length': 50 << 20 });
    const timer = setInterval(() => response.write(Buffer.alloc(1024)), 100);
    timers.add(timer);
    response.on('close', () => clearInterval(timer));
  });
  return {
    base: server.base,
    requests,
    close() {
      for (const timer of timers) clearInterval(timer);
      return server.close();
    },
  };
}

// A model hub that sends one voice model of `size` bytes at `rate` bytes a
// second, as a reader's connection does; `sent` counts what went out.
async function startSteadyHub(size, rate) {
  const timers = new Set();
  const hub = { sent: 0, requests: [] };
  const server = await serveLocal((request, response) => {
    hub.requests.push(request.url);
    response.writeHead(200, { 'content-length': size });
    const piece = Buffer.alloc(Math.round(rate / 20), 7);
    let left = size;
    const timer = setInterval(() => {
      const part = piece.subarray(0, Math.min(piece.length, left));
      response.write(part);
      hub.sent += part.length;
      left -= part.length;
      if (left === 0) response.end();
    }, 50);
    timers.add(timer);
    response.on('close', () => clearInterval(timer));
  });
  hub.base = server.base;
  hub.close = () => {
    for (const timer of timers) clearInterval(timer);
    return server.close();
  };
  return hub;
}

/** Every file (not folder) under a folder, or none when it does not exist. */
function filesUnder(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

test('a change made just before the close is on disk, and the program ends with status 0', async () => {
  const { home, book, data } = await homeWithBook('Kept');
  const entry = {
    id: 'E1', path: book, name: 'Kept', pageCount: 2, lastPage: 0, lastOpened: '2026-03-01T10:00:00Z',
    coverAspect: 0.72, isFavorite: false, bookmarks: [], highlights: [],
  };
  writeFileSync(join(data, 'history.json'), JSON.stringify([entry], null, 1));
  const exitFile = join(home.root, 'exit-status');
  const app = await launchApp({
    home,
    program: join(import.meta.dirname, 'support', 'record_exit.sh'),
    env: { PAGORA_PROGRAM: programPath, PAGORA_EXIT_FILE: exitFile },
  });
  try {
    const pid = programPidOf(app.driverProcess.pid);
    await app.driver.wait(until.elementLocated(By.css('.book-card[data-entry="E1"] [data-more]')), 10000).click();
    const item = "//button[contains(@class,'menu-item')][contains(.,'Add to Favorites')]";
    await (await app.driver.wait(until.elementLocated(By.xpath(item)), 3000)).click();
    // Well within the 400 ms after which the change would be saved anyway.
    clickCloseButton(pid);
    await waitFor(() => existsSync(exitFile), 10000, 'the program to end');
    assert.equal(readFileSync(exitFile, 'utf8').trim(), '0');
    assert.equal(JSON.parse(readFileSync(join(data, 'history.json'), 'utf8'))[0].isFavorite, true);
  } finally {
    app.driverProcess.kill();
    removeHome(home);
  }
});

test('closing while a model downloads ends the process within a second, and a launch right after opens its book', async (t) => {
  const hub = await startTrickleHub();
  const { home, book } = await homeWithBook('Next book');
  const first = await launchApp({ home, env: { PAGORA_MODEL_HUB: hub.base } });
  let next;
  try {
    const pid = programPidOf(first.driverProcess.pid);
    await first.driver.executeScript(
      "window.__PAGORA__.invoke('translate_download', { model: 'opus-mt-de-en' }).catch(() => {});",
    );
    await waitFor(() => hub.requests.length > 0, 10000, 'the download to start');

    clickCloseButton(pid);
    // Once the window is closing it takes no more hand-offs (its socket goes);
    // a launch now waits for it to end and then opens its book itself.
    const socket = join(home.runtime, 'app.pagora.desktop.sock');
    await waitFor(() => !existsSync(socket), 5000, 'the closing window to stop taking hand-offs');
    const closing = Date.now();
    next = launchApp({ home, args: [book] });
    await waitFor(() => !isRunning(pid), 5000, 'the program to end');
    const ended = Date.now() - closing;
    t.diagnostic(`the program ended ${ended} ms after it began to close`);
    assert.ok(ended < 1000, `the program ended ${ended} ms after it began to close`);

    next = await next;
    await next.driver.wait(() => next.driver.executeScript("return document.title === 'Next book' && !!document.querySelector('.reader')"), 15000);
  } finally {
    first.driverProcess.kill();
    await (await next)?.quit();
    hub.close();
  }
});

test('closing during a voice download at 3 MB/s ends the download and the program at once, and a launch made during the close opens its book within seconds', async (t) => {
  const hub = await startSteadyHub(60 << 20, 3 << 20);
  const { home, book, data } = await homeWithBook('Next book');
  const first = await launchApp({ home, env: { PAGORA_MODEL_HUB: hub.base } });
  let later;
  try {
    const pid = programPidOf(first.driverProcess.pid);
    await first.driver.executeScript(
      "window.__PAGORA__.invoke('piper_load', { path: 'en/en_US/amy/low/en_US-amy-low' }).catch(() => {});",
    );
    // A few seconds into the download, with its progress reaching the page.
    await waitFor(() => hub.sent > 6 << 20, limit(20000), 'the download to be under way');

    const closing = Date.now();
    clickCloseButton(pid);
    // Launched in the same moment, while the first instance is closing.
    later = launchApp({ home, args: [book] });
    await waitFor(() => !isRunning(pid), limit(5000), 'the closing program to end');
    const ended = Date.now() - closing;
    const sentAtEnd = hub.sent;
    t.diagnostic(`the first program ended ${ended} ms after the close, ${(sentAtEnd / 2 ** 20).toFixed(1)} of 60 MiB sent`);
    assert.ok(ended < limit(1000), `the first program ended ${ended} ms after the close`);
    // Nothing of the voice is kept: the partial body went with the program.
    assert.deepEqual(filesUnder(join(data, 'Models')), []);

    // The later launch opens its book itself, in its own window.
    later = await later;
    await later.driver.wait(
      () => later.driver.executeScript("return document.title === 'Next book' && !!document.querySelector('.reader iframe')"),
      limit(15000),
    );
    t.diagnostic(`the later launch showed its book ${Date.now() - closing} ms after the close`);
    mkdirSync(screenshotDir, { recursive: true });
    writeFileSync(join(screenshotDir, 'closing-later-launch.png'), Buffer.from(await later.driver.takeScreenshot(), 'base64'));
    // The download ended with the first program: the hub sends nothing more.
    assert.ok(hub.sent - sentAtEnd <= 1 << 20, `${hub.sent - sentAtEnd} bytes went out after the end`);
  } finally {
    first.driverProcess.kill();
    await (await later)?.quit();
    await hub.close();
  }
});
