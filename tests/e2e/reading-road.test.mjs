// The whole reading road in the real window, as a new user takes it: a PDF
// named on the command line opens as a book, pages turn, the library keeps
// the progress, a comic archive dropped on the window becomes a book of its
// own, and after closing and starting again both books are in the library.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { freshHome, launchApp, repoRoot } from './support/app.mjs';
import { programPidOf } from './support/processes.mjs';
import { dragOntoWindow, pause, readerLabel } from './support/window-actions.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

const folder = mkdtempSync(join(tmpdir(), 'pagora-road-'));
const novel = join(folder, 'Road Novel.pdf');
const comic = join(folder, 'Road Comic.cbz');
const home = freshHome();
let app;

before(async () => {
  const pages = Array.from({ length: 9 }, (_, i) => ({
    lines: [
      { text: `Chapter ${i + 1}`, x: 60, y: 720, size: 30, font: 'TimesRomanBold' },
      { text: 'It was a bright cold day in April, and the clocks were striking.', x: 60, y: 660, size: 14, font: 'TimesRoman' },
    ],
    boxes: [{ x: 60, y: 200, width: 300, height: 300 }],
  }));
  writeFileSync(novel, await textPages(pages));
  const zip = new JSZip();
  const picture = readFileSync(join(repoRoot, 'tests', 'fixtures', 'images', 'red-40x20.jpg'));
  for (const name of ['10.jpg', '2.jpg', '1.jpg']) zip.file(name, picture);
  writeFileSync(comic, await zip.generateAsync({ type: 'uint8array' }));
});
after(async () => {
  await app?.quit().catch(() => {});
  rmSync(folder, { recursive: true, force: true });
});

const text = (selector) =>
  app.driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null;`);

async function waitFor(script, timeout = limit(20000)) {
  await app.driver.wait(() => app.driver.executeScript(script), timeout);
}

async function cardStatuses() {
  return app.driver.executeScript(`return [...document.querySelectorAll('.shelf .book-card:not(.add-tile)')]
    .map((card) => [card.querySelector('.cover-name')?.textContent, card.querySelector('.card-status')?.textContent]);`);
}

/** Ends the program as closing its window would, keeping its home. */
async function closeWindow() {
  // This test's own program, the driver's child: other test files may run programs of their own.
  const program = programPidOf(app.driverProcess.pid);
  // The window is gone before the driver hears back from it.
  await app.driver.quit().catch(() => {});
  app.driverProcess.kill();
  app = null;
  const deadline = Date.now() + limit(5000);
  while (Date.now() < deadline) {
    try {
      process.kill(program, 0);
    } catch {
      return;
    }
    await pause(100);
  }
  throw new Error('the program did not end after its window closed');
}

test('a book from the command line, a dropped comic, and both kept after a restart', async () => {
  app = await launchApp({ args: [novel], home });
  await waitFor("return !!document.querySelector('.reader iframe')");
  assert.equal(await app.driver.getTitle(), 'Road Novel');
  await app.driver.wait(async () => (await readerLabel(app)) === '1 of 9', 20000);
  await pause(1500);
  await app.screenshot('road-1-opened');

  // Turn twice with the keyboard: the cover alone, then spreads.
  for (const expected of ['2–3 of 9', '4–5 of 9']) {
    await app.driver.executeScript("document.querySelector('.reader iframe').focus();");
    await app.driver.actions().sendKeys('\uE014').perform();
    await app.driver.wait(async () => (await readerLabel(app)) === expected, 10000);
    await pause(1200);
  }
  await app.screenshot('road-2-turned');

  await app.driver.executeScript("[...document.querySelectorAll('.reader button')].find((b) => /Library/.test(b.textContent)).click();");
  await waitFor("return !!document.querySelector('.library .book-card:not(.add-tile)')");
  assert.deepEqual(await cardStatuses(), [['Road Novel', '38%']]);
  await app.screenshot('road-3-library');

  await dragOntoWindow(comic);
  await waitFor("return document.title === 'Road Comic' && !!document.querySelector('.reader iframe')", limit(30000));
  await app.driver.wait(async () => (await readerLabel(app)) === '1 of 3', 20000);
  await pause(1500);
  await app.screenshot('road-4-comic');

  await closeWindow();
  app = await launchApp({ home });
  await waitFor("return document.querySelectorAll('.library .book-card:not(.add-tile)').length === 2");
  const statuses = Object.fromEntries(await cardStatuses());
  assert.equal(statuses['Road Novel'], '38%');
  assert.equal(statuses['Road Comic'], 'New');
  await pause(1000);
  await app.screenshot('road-5-restarted');
});
