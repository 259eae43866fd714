// read_file in the real window: the web view's own process reads the file
// straight into the page, so every byte arrives in a buffer the page may pass
// on to a worker, the program never holds the bytes, and a program without
// that part of itself still answers with them. Large bytes answers (a
// read-aloud chunk's samples) take the same two roads. The program answers
// the request as it hands the file over, so a file that stops short must
// still fail the page's call with the system's text.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync,
  closeSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  truncateSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, programPath } from './support/app.mjs';
import { programPidOf } from './support/processes.mjs';
import { limit } from '../support/time-limits.mjs';

let folder;

// A file of `bytes` whose every 4-byte word is its own offset (the last word
// may be cut short), so the page can check every byte without a copy.
function patternFile(name, bytes) {
  const path = join(folder, name);
  const fd = openSync(path, 'w');
  const piece = Buffer.alloc(1 << 20);
  for (let at = 0; at < bytes; at += piece.length) {
    for (let i = 0; i < piece.length; i += 4) piece.writeUInt32LE((at + i) >>> 0, i);
    writeSync(fd, piece, 0, Math.min(piece.length, bytes - at));
  }
  closeSync(fd);
  return path;
}

// In the page: reads the file and answers its size and how many bytes differ
// from the pattern, or the error text.
const readAndCheck = `
  const [path, transfer, done] = arguments;
  window.__PAGORA__.invoke('read_file', { path }).then((buffer) => {
    const bytes = new Uint8Array(buffer);
    const size = bytes.length;
    let wrong = 0;
    for (let i = 0; i < bytes.length; i += 1) if (bytes[i] !== ((i & ~3) >>> ((i & 3) * 8) & 255)) wrong += 1;
    let moved = null;
    if (transfer) {
      // What the PDF engine does with a book's bytes: hand them to its worker.
      const copy = structuredClone(buffer, { transfer: [buffer] });
      moved = [copy.byteLength, buffer.byteLength];
    }
    done({ size, wrong, moved });
  }, (error) => done({ error }));`;

// In the page: writes a cover of `size` pattern bytes (above the size from
// which bytes answers go the way files do) and reads it back; answers whether
// the page's process has the program's part, the size and the wrong bytes.
const coverRoundTrip = `
  const [size, done] = arguments;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 7 + (i >> 8)) & 255;
  (async () => {
    await window.__PAGORA__.invoke('cover_write', bytes, { 'x-id': 'pattern' });
    const back = new Uint8Array(await window.__PAGORA__.invoke('cover_read', { id: 'pattern' }));
    let wrong = 0;
    for (let i = 0; i < back.length; i += 1) if (back[i] !== bytes[i]) wrong += 1;
    return { part: window.__PAGORA_PAGE_PART__ === true, size: back.length, wrong };
  })().then(done, (error) => done({ error: String(error) }));`;
const coverSize = (300 << 10) + 3;

before(() => {
  folder = mkdtempSync(join(tmpdir(), 'pagora-read-'));
});
after(() => rmSync(folder, { recursive: true, force: true }));

describe('with its part in the web view', () => {
  let app;
  before(async () => {
    app = await launchApp();
    await app.driver.manage().setTimeouts({ script: 120000 });
  });
  after(() => app?.quit());

  test('every byte of a file reaches the page, in a buffer it can hand to a worker', async () => {
    // Across several of the pieces in which it is read, and not a whole number of them.
    const size = (20 << 20) + 123;
    const result = await app.driver.executeAsyncScript(readAndCheck, patternFile('pattern.bin', size), true);
    assert.deepEqual(result, { size, wrong: 0, moved: [size, 0] });
    for (const [name, bytes] of [['empty.pdf', 0], ['one.pdf', 1]]) {
      assert.deepEqual(await app.driver.executeAsyncScript(readAndCheck, patternFile(name, bytes), false), {
        size: bytes,
        wrong: 0,
        moved: null,
      });
    }
  });

  test('a large bytes answer reaches the page from the web view\'s own process', async () => {
    assert.deepEqual(await app.driver.executeAsyncScript(coverRoundTrip, coverSize), {
      part: true,
      size: coverSize,
      wrong: 0,
    });
  });

  test('a file that stops short while it is handed over fails the call with the system\'s text', async () => {
    const path = patternFile('shrinking.bin', 256 << 20);
    const program = programPidOf(app.driverProcess.pid);
    const opened = () =>
      readdirSync(`/proc/${program}/fd`).some((fd) => {
        try {
          return readlinkSync(`/proc/${program}/fd/${fd}`) === path;
        } catch {
          return false;
        }
      });
    const call = app.driver.executeAsyncScript(readAndCheck, path, false);
    // The program holds the file from its command's answer until the hand-off has ended.
    const deadline = Date.now() + limit(10000);
    while (!opened()) {
      assert.ok(Date.now() < deadline, 'the program never opened the file');
      await new Promise((resolve) => setImmediate(resolve));
    }
    truncateSync(path, 0);
    assert.deepEqual(await call, { error: 'unexpected end of file' });
  });

  test('errors keep the system\'s texts', async () => {
    mkdirSync(join(folder, 'folder.pdf'));
    for (const [path, error] of [
      [join(folder, 'missing.pdf'), 'No such file or directory'],
      [join(folder, 'folder.pdf'), 'Is a directory'],
      ['/dev/null', 'not a regular file'],
    ]) {
      assert.deepEqual(await app.invoke('read_file', { path }), { ok: false, error, type: 'string' });
    }
  });

  test('the program never holds the bytes of the file it hands over', async () => {
    const size = 384 << 20;
    const result = await app.driver.executeAsyncScript(
      `const [path, done] = arguments;
       window.__PAGORA__.invoke('read_file', { path }).then((b) => done(b.byteLength), (e) => done(String(e)));`,
      patternFile('big.bin', size),
    );
    assert.equal(result, size);
    const status = readFileSync(`/proc/${programPidOf(app.driverProcess.pid)}/status`, 'utf8');
    const peak = Number(/^VmHWM:\s+(\d+) kB$/m.exec(status)[1]) * 1024;
    assert.ok(peak < size, `the program's peak memory was ${(peak / 2 ** 20).toFixed(0)} MB`);
  });
});

test('without its part in the web view the program still answers with the bytes', async () => {
  // A copy of the program in a folder of its own, with no web-extensions beside it.
  const alone = join(folder, 'alone');
  mkdirSync(alone);
  const program = join(alone, 'pagora');
  copyFileSync(programPath, program);
  chmodSync(program, 0o755);
  const app = await launchApp({ program });
  try {
    const size = (9 << 20) + 5;
    assert.deepEqual(await app.driver.executeAsyncScript(readAndCheck, patternFile('fallback.bin', size), true), {
      size,
      wrong: 0,
      moved: [size, 0],
    });
    assert.deepEqual(await app.driver.executeAsyncScript(coverRoundTrip, coverSize), {
      part: false,
      size: coverSize,
      wrong: 0,
    });
  } finally {
    await app.quit();
  }
});
