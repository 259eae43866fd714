// A Word file and a CSV file dropped together on the real window become one
// PDF book under Documents/Pagora: the Word pages in portrait, the table in
// landscape, laid out by the web view under the app's security policy.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument } from 'pdf-lib';
import webdriver from 'selenium-webdriver';
import { launchApp, repoRoot } from './support/app.mjs';
import { listItem, makeDocx, paragraph, table } from '../web/support/office-fixtures.js';

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const folder = mkdtempSync(join(tmpdir(), 'pagora-documents-e2e-'));
const docx = join(folder, 'Garden Plan.docx');
const csv = join(folder, 'Seeds.csv');
let app;

before(async () => {
  writeFileSync(docx, await makeDocx(
    paragraph('Garden Plan', 'Heading1')
    + paragraph('Beds are dug in March and sown in April.')
    + listItem('Beans') + listItem('Peas')
    + table([['Bed', 'Crop'], ['1', 'Beans'], ['2', 'Peas']]),
  ));
  // Semicolons with decimal commas, as a European spreadsheet app writes them.
  writeFileSync(csv, 'Seed;Grams;Note\r\nBeans;12,5;"sown ""early"";\nin rows"\r\nPeas;8;\r\n');
  app = await launchApp();
});
after(async () => {
  await app?.quit().catch(() => {});
  rmSync(folder, { recursive: true, force: true });
});

/** Drags files from a small window at the screen's corner onto the middle of the app's window. */
async function dragOntoWindow(paths) {
  const source = spawn('/usr/bin/python3', [join(repoRoot, 'tests', 'e2e', 'support', 'drag_source.py'), ...paths], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((ready) => source.stdout.on('data', (d) => String(d).includes('ready') && ready()));
  const pointer = (...args) => execFileSync('xdotool', args.map(String));
  pointer('mousemove', 20, 20);
  pointer('mousedown', 1);
  for (const [x, y] of [[100, 100], [300, 250], [500, 350], [650, 420]]) {
    pointer('mousemove', x, y);
    await pause(60);
  }
  await pause(200);
  pointer('mouseup', 1);
  await pause(500);
  source.kill();
}

async function pagesDrawn(indices) {
  await app.driver.switchTo().frame(await app.driver.findElement(webdriver.By.css('.reader iframe')));
  try {
    const script = `return arguments[0].every((i) => {
      const image = document.querySelector('.page img[data-page="' + i + '"]');
      return Boolean(image?.complete && image.naturalWidth > 0);
    });`;
    await app.driver.wait(() => app.driver.executeScript(script, indices), 30000);
  } finally {
    await app.driver.switchTo().defaultContent();
  }
  await pause(1200);
}

const readerLabel = () =>
  app.driver.executeScript("return document.querySelector('.reader')?.innerText.match(/\\d+(–\\d+)? of \\d+/)?.[0] ?? null;");

test('a dropped Word file and CSV file become one book of portrait and landscape pages', async () => {
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.library .add-tile');"), 20000);
  await dragOntoWindow([docx, csv]);
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.reader iframe');"), 60000);
  assert.equal(await app.driver.getTitle(), 'Garden Plan');
  await app.driver.wait(async () => /of 2$/.test((await readerLabel()) ?? ''), 20000);
  await pagesDrawn([0]);
  await app.screenshot('documents-1-word');
  await app.driver.executeScript("document.querySelector('.reader iframe').focus();");
  await app.driver.actions().sendKeys('\uE014').perform();
  await app.driver.wait(async () => (await readerLabel()) === '2 of 2', 10000);
  await pagesDrawn([1]);
  await app.screenshot('documents-2-table');

  const saved = join(app.home.home, 'Documents', 'Pagora');
  const [name] = readdirSync(saved);
  assert.equal(name, 'Garden Plan.pdf');
  const book = await PDFDocument.load(readFileSync(join(saved, name)));
  assert.deepEqual(book.getPages().map((page) => [Math.round(page.getWidth()), Math.round(page.getHeight())]), [[595, 842], [842, 595]]);
});
