// The library in the real window: books read from the data folder through the
// bridge, changes written back, and kept across a restart and a hard kill.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PDFDocument } from 'pdf-lib';
import webdriver from 'selenium-webdriver';
import { freshHome, launchApp } from './support/app.mjs';
import { descendantsOf, isRunning, programPidOf } from './support/processes.mjs';
import { limit } from '../support/time-limits.mjs';

const { By, until } = webdriver;

let home;
let booksDir;
let dataDir;

const entry = (overrides) => ({
  id: 'E0',
  path: '',
  name: '',
  pageCount: 101,
  lastPage: 0,
  lastOpened: '2026-03-01T10:00:00Z',
  coverAspect: 0.72,
  isFavorite: false,
  bookmarks: [],
  highlights: [],
  ...overrides,
});

before(async () => {
  home = freshHome();
  booksDir = join(home.root, 'books');
  dataDir = join(home.data, 'app.pagora.desktop');
  mkdirSync(booksDir, { recursive: true });
  mkdirSync(dataDir, { recursive: true });
  const pdf = await PDFDocument.create();
  for (let i = 0; i < 3; i++) pdf.addPage([300, 420]);
  writeFileSync(join(booksDir, 'Moby Dick.pdf'), await pdf.save());
  const history = [
    entry({ id: 'E1', path: join(booksDir, 'Moby Dick.pdf'), name: 'Moby Dick', lastPage: 37, lastOpened: '2026-03-05T10:00:00Z' }),
    entry({ id: 'E2', path: join(booksDir, 'Gone.pdf'), name: 'Gone', lastPage: 3, bookmarks: [1] }),
  ];
  writeFileSync(join(dataDir, 'history.json'), JSON.stringify(history, null, 1));
  writeFileSync(join(dataDir, 'collections.json'), '[]');
});

const readHistory = () => readFileSync(join(dataDir, 'history.json'), 'utf8');

async function statuses(app) {
  await app.driver.wait(until.elementLocated(By.css('.shelf .book-card')), 10000);
  return app.driver.executeScript(`
    return [...document.querySelectorAll('.shelf .book-card:not(.add-tile)')].map((card) =>
      [card.dataset.entry, card.querySelector('.card-status').textContent, !!card.querySelector('.card-favorite')]);`);
}

// Two frames after a change the window shows it.
async function painted(app) {
  await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));');
}

async function waitFor(check, timeout = limit(3000)) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (check()) return;
    if (Date.now() > deadline) throw new Error('timed out');
    await new Promise((done) => setTimeout(done, 50));
  }
}

let app;
after(async () => {
  await app?.quit();
});

test('the library shows the books of history.json with their availability', async () => {
  app = await launchApp({ home });
  assert.deepEqual(await statuses(app), [
    ['E1', '37%', false],
    ['E2', 'File not found', false],
  ]);
  await painted(app);
  await app.screenshot('library-light');
  await app.driver.executeScript('document.documentElement.dataset.theme = "dark"');
  await painted(app);
  await app.screenshot('library-dark');
  await app.driver.executeScript('document.documentElement.dataset.theme = "light"');
});

test('raw bodies and their headers reach the cover commands intact', async () => {
  const bytes = [255, 216, 255, 224, 0, 16, 74, 70, 73, 70, 0, 1, 0, 255, 217];
  assert.deepEqual(await app.invoke('cover_write', bytes, { 'x-id': 'E9' }, { raw: true }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('cover_read', { id: 'E9' }), { ok: true, value: bytes });
  assert.deepEqual(await app.invoke('store_write', { name: 'probe.json', contents: '[\n "ä"\n]' }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('store_read', { name: 'probe.json' }), { ok: true, value: '[\n "ä"\n]' });
});

test('a change is written to history.json and survives a hard kill', async () => {
  await app.driver.findElement(By.css('.book-card[data-entry="E1"] [data-more]')).click();
  const item = await app.driver.wait(until.elementLocated(By.xpath("//button[contains(@class,'menu-item')][contains(.,'Add to Favorites')]")), 3000);
  await item.click();
  await waitFor(() => JSON.parse(readHistory()).find((e) => e.id === 'E1').isFavorite === true);
  const text = readHistory();
  assert.match(text, /^\[\n {\n  "id": "E1",\n  "path": /);
  assert.equal(text.endsWith('\n'), false);

  // 400 ms after the change the file holds it; killing the program then loses nothing.
  await app.driver.findElement(By.css('.book-card[data-entry="E2"] [data-more]')).click();
  await (await app.driver.wait(until.elementLocated(By.xpath("//button[contains(@class,'menu-item')][contains(.,'Add to Favorites')]")), 3000)).click();
  await new Promise((done) => setTimeout(done, 700));
  const program = programPidOf(app.driverProcess.pid);
  const helpers = descendantsOf(program);
  process.kill(program, 'SIGKILL');
  // The web view's own processes end with the program; wait for them, so
  // nothing writes into the home while the next launch starts.
  await waitFor(() => helpers.every((pid) => !isRunning(pid)), 5000).catch(() => {
    for (const pid of helpers) if (isRunning(pid)) process.kill(pid, 'SIGKILL');
  });
  app.driverProcess.kill();
  app = null;

  app = await launchApp({ home });
  assert.deepEqual(await statuses(app), [
    ['E1', '37%', true],
    ['E2', 'File not found', true],
  ]);
});
