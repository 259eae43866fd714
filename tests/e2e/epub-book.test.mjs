// An EPUB dropped on the real window becomes a PDF book under Documents/Pagora
// and opens in the reader: the web view's own XML, HTML and image decoders at work.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument } from 'pdf-lib';
import webdriver from 'selenium-webdriver';
import { launchApp, repoRoot } from './support/app.mjs';
import { illustratedBook, zipOf } from '../web/support/epub-fixture.js';

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const folder = mkdtempSync(join(tmpdir(), 'pagora-epub-e2e-'));
const epub = join(folder, 'Harbour.epub');
let app;

before(async () => {
  writeFileSync(epub, await zipOf(illustratedBook()));
  app = await launchApp();
});
after(async () => {
  await app?.quit().catch(() => {});
  rmSync(folder, { recursive: true, force: true });
});

/** Drags a file from a small window at the screen's corner onto the middle of the app's window. */
async function dragOntoWindow(path) {
  const source = spawn('/usr/bin/python3', [join(repoRoot, 'tests', 'e2e', 'support', 'drag_source.py'), path], {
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

/** Waits until the book page has drawn the images of the given pages. */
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

test('a dropped EPUB is saved as a book of its cover and chapters and opens in the reader', async () => {
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.library .add-tile');"), 20000);
  await dragOntoWindow(epub);
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.reader iframe');"), 60000);
  assert.equal(await app.driver.getTitle(), 'The Harbour A Short Book');
  await app.driver.wait(async () => (await readerLabel()) === '1 of 4', 20000);
  await pagesDrawn([0]);
  await app.screenshot('epub-1-cover');
  await app.driver.executeScript("document.querySelector('.reader iframe').focus();");
  await app.driver.actions().sendKeys('\uE014').perform();
  await app.driver.wait(async () => (await readerLabel()) === '2–3 of 4', 10000);
  await pagesDrawn([1, 2]);
  await app.screenshot('epub-2-chapters');

  const saved = join(app.home.home, 'Documents', 'Pagora');
  const [name] = readdirSync(saved);
  assert.equal(name, 'The Harbour  A Short Book.pdf'); // the colon became a space
  const book = await PDFDocument.load(readFileSync(join(saved, name)));
  assert.deepEqual(book.getPages().map((page) => [page.getWidth(), page.getHeight()]), Array(4).fill([420, 595]));
});
