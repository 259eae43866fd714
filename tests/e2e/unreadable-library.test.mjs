// Library files whose bytes are not text, in the real window: each is kept
// aside byte for byte, the user is told once, the window starts with what is
// readable, and closing it writes nothing over the readable file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import webdriver from 'selenium-webdriver';
import { blankPages } from '../web/support/pdf-fixtures.js';
import { freshHome, launchApp, removeHome } from './support/app.mjs';
import { isRunning, programPidOf } from './support/processes.mjs';
import { clickCloseButton } from './support/window-actions.mjs';

const { By, until } = webdriver;

// "Café" in Latin-1: one byte that no UTF-8 text holds.
const notText = Buffer.from('[{"id": "X", "path": "/Caf\xe9.pdf"}]', 'latin1');

async function launchWith(files) {
  const home = freshHome();
  const data = join(home.data, 'app.pagora.desktop');
  mkdirSync(data, { recursive: true });
  const book = join(home.root, 'Moby Dick.pdf');
  writeFileSync(book, await blankPages([[300, 420]]));
  for (const [name, bytes] of Object.entries(files(book))) writeFileSync(join(data, name), bytes);
  const app = await launchApp({ home });
  return { app, data };
}

const toastText = (app) =>
  app.driver.wait(until.elementLocated(By.css('#app-toast.visible')), 10000).then((toast) => toast.getText());
const copiesIn = (data, stem) => readdirSync(data).filter((name) => name.startsWith(`${stem}.bad-`));

test('a collections.json that is not text is kept aside, and the books of history.json stay', async () => {
  let history;
  const { app, data } = await launchWith((book) => {
    history = JSON.stringify([{ id: 'E1', path: book, name: 'Moby Dick', pageCount: 1, lastPage: 0, lastOpened: '2026-03-01T10:00:00Z' }]);
    return { 'history.json': history, 'collections.json': notText };
  });
  try {
    assert.match(await toastText(app), /^“collections\.json” could not be read and was kept as “collections\.bad-\d{8}T\d{6}Z\.json”/);
    await app.driver.wait(until.elementLocated(By.css('.shelf .book-card[data-entry="E1"]')), 10000);
    const [copy] = copiesIn(data, 'collections');
    assert.deepEqual(readFileSync(join(data, copy)), notText);
    // The last save on closing keeps the one book.
    const pid = programPidOf(app.driverProcess.pid);
    clickCloseButton(pid);
    while (isRunning(pid)) await new Promise((done) => setTimeout(done, 20));
    assert.deepEqual(JSON.parse(readFileSync(join(data, 'history.json'), 'utf8')).map((e) => e.id), ['E1']);
  } finally {
    app.driverProcess.kill();
    removeHome(app.home);
  }
});

test('a history.json that is not text is kept aside, and the window starts with an empty library', async () => {
  const { app, data } = await launchWith(() => ({ 'history.json': notText }));
  try {
    assert.match(await toastText(app), /^“history\.json” could not be read and was kept as “history\.bad-/);
    const text = await app.driver.findElement(By.css('#app')).getText();
    assert.doesNotMatch(text, /could not start/);
    const [copy] = copiesIn(data, 'history');
    assert.deepEqual(readFileSync(join(data, copy)), notText);
  } finally {
    await app.quit();
  }
});
