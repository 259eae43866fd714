// Commands through the real window: JSON and raw bodies with headers, the
// documents of the command line and of later launches, and the start-up clean-up.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { blankPages } from '../web/support/pdf-fixtures.js';
import { freshHome, launchApp } from './support/app.mjs';
import { limit } from '../support/time-limits.mjs';

describe('commands in the real window', () => {
  let app;
  let documents;
  let dataFolder;
  before(async () => {
    documents = mkdtempSync(join(tmpdir(), 'pagora-docs-'));
    const pdf = await blankPages([[300, 400]]);
    for (const name of ['Second.PDF', 'later.pdf']) writeFileSync(join(documents, name), pdf);
    writeFileSync(join(documents, 'notes.txt'), 'not a book');
    const home = freshHome();
    dataFolder = join(home.data, 'app.pagora.desktop');
    for (const legacy of ['Kokoro-82M', 'VOICEVOX', 'PocketTTS', 'Translation']) {
      mkdirSync(join(dataFolder, 'Models', legacy), { recursive: true });
      writeFileSync(join(dataFolder, 'Models', legacy, 'model.onnx'), 'x');
    }
    app = await launchApp({
      home,
      // One book only: several handed over together would be made into one.
      args: [join(documents, 'notes.txt'), join(documents, 'Second.PDF'), join(documents, 'missing.epub')],
    });
  });
  after(async () => {
    await app?.quit();
    rmSync(documents, { recursive: true, force: true });
  });

  test('removes the legacy model folders at start and keeps the others', () => {
    assert.deepEqual(
      ['Kokoro-82M', 'VOICEVOX', 'PocketTTS', 'Translation'].map((name) => existsSync(join(dataFolder, 'Models', name))),
      [false, false, false, true],
    );
  });

  test('hands the command line\'s books to the page\'s first take only', async () => {
    // The page takes the queue as it starts and opens each book, which the
    // library then remembers.
    const real = realpathSync(documents);
    const history = join(dataFolder, 'history.json');
    const remembered = () => (existsSync(history) ? JSON.parse(readFileSync(history, 'utf8')).map((e) => e.path) : []);
    await app.driver.wait(() => remembered().length > 0, limit(15000)).catch(() => {});
    assert.deepEqual(remembered(), [join(real, 'Second.PDF')]);
    assert.deepEqual(await app.invoke('take_opened_files'), { ok: true, value: [] });
  });

  test('round-trips JSON arguments and answers', async () => {
    const contents = JSON.stringify([{ title: 'Mon livre — "quoted"', progress: 0.5 }]);
    assert.deepEqual(await app.invoke('store_write', { name: 'history.json', contents }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('store_read', { name: 'history.json' }), { ok: true, value: contents });
    assert.equal(readFileSync(join(dataFolder, 'history.json'), 'utf8'), contents);
    assert.deepEqual(await app.invoke('store_read', {}), {
      ok: false,
      error: 'command store_read missing required key name',
      type: 'string',
    });
  });

  test('carries raw bodies and x- headers both ways', async () => {
    const bytes = Array.from({ length: 4096 }, (_, i) => (i * 7) % 256);
    assert.deepEqual(await app.invoke('cover_write', bytes, { 'x-id': 'B1' }, { raw: true }), { ok: true, value: null });
    assert.deepEqual(readFileSync(join(dataFolder, 'Covers', 'B1.jpg')), Buffer.from(bytes));
    assert.deepEqual(await app.invoke('cover_read', { id: 'B1' }), { ok: true, value: bytes });
    assert.deepEqual(await app.invoke('cover_write', { id: 'B1' }, { 'x-id': 'B1' }), {
      ok: false,
      error: 'expected binary body',
      type: 'string',
    });
    assert.deepEqual(await app.invoke('cover_write', [1], {}, { raw: true }), {
      ok: false,
      error: 'missing header x-id',
      type: 'string',
    });
  });

  test('writes debug_log messages to standard error', async () => {
    assert.deepEqual(await app.invoke('debug_log', { message: 'hello from the page' }), { ok: true, value: null });
    await app.driver.wait(() => app.stderr().includes('[webview] hello from the page'), limit(5000));
  });

  test('receives the books of a later launch as an open-files event', async () => {
    await app.driver.executeScript(`
      window.__received = [];
      window.__stop = window.__PAGORA__.listen('open-files', (paths) => window.__received.push(paths));`);
    const later = await app.launchAgain(['later.pdf', '--automation', 'notes.txt'], { cwd: documents });
    assert.equal(later.code, 0, later.stderr);
    await app.driver.wait(() => app.driver.executeScript('return window.__received.length === 1'), limit(5000));
    assert.deepEqual(await app.driver.executeScript('return window.__received'), [[join(realpathSync(documents), 'later.pdf')]]);
    assert.equal((await app.launchAgain([], { cwd: documents })).code, 0);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await app.driver.executeScript('window.__stop(); return window.__received.length'), 1);
  });
});
