// The application controller in Chromium, as a person uses it: opening a
// PDF, making books from chosen files, the notices for files that can't be
// used, and the application's own keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import JSZip from 'jszip';
import { repoRoot, startPreview } from './support/harness.mjs';
import { limit } from '../support/time-limits.mjs';

const samples = mkdtempSync(join(tmpdir(), 'pagora-app-flows-'));
const images = join(repoRoot, 'tests', 'fixtures', 'images');
let preview;

async function writePdf(name, pages) {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < pages; i++) {
    const page = document.addPage([420, 595]);
    page.drawText(`Page ${i + 1} of the sample book, with several words`, { x: 40, y: 520, size: 14, font });
  }
  writeFileSync(join(samples, name), await document.save());
}

async function writeComic(name, entries) {
  const zip = new JSZip();
  for (const [entry, data] of Object.entries(entries)) zip.file(entry, data);
  writeFileSync(join(samples, name), await zip.generateAsync({ type: 'uint8array' }));
}

before(async () => {
  await writePdf('Sample Book.pdf', 6);
  writeFileSync(join(samples, 'x.zip'), 'not a book');
  writeFileSync(join(samples, 'old.xls'), 'old');
  const jpeg = readFileSync(join(images, 'red-40x20.jpg'));
  for (const photo of ['red-40x20.jpg', 'brown-100x50.png']) copyFileSync(join(images, photo), join(samples, photo));
  copyFileSync(join(repoRoot, 'tests', 'fixtures', 'owner-locked.pdf'), join(samples, 'owner-locked.pdf'));
  await writeComic('Comic.cbz', { '10.jpg': jpeg, '2.jpg': jpeg, '1.jpg': jpeg, '__MACOSX/1.jpg': jpeg });
  await writeComic('Words.cbz', { 'a.txt': 'one', 'b.txt': 'two' });
  preview = await startPreview({ mounts: { '/samples/': samples } });
});
after(() => preview?.close());

async function library() {
  const opened = await preview.openPage('/index.html');
  await opened.page.waitForSelector('.library .add-tile');
  return opened;
}

/** Clicks the Add tile and picks the given sample files. */
async function addBook(page, names) {
  const chooser = page.waitForEvent('filechooser');
  await page.click('.add-tile .book-cover');
  await (await chooser).setFiles(names.map((name) => join(samples, name)));
}

const toastText = (page) => page.locator('.toast').last().textContent();

test('a PDF named in the page address opens as a book with its name as the title', async () => {
  const { page, errors } = await preview.openPage('/index.html?open=' + encodeURIComponent('/samples/Sample Book.pdf'));
  await page.waitForSelector('.reader iframe');
  assert.equal(await page.title(), 'Sample Book');
  await preview.screenshot(page, 'app-open-pdf');
  await page.keyboard.press('Control+BracketLeft');
  await page.waitForSelector('.library .book-card:not(.add-tile)');
  assert.equal(await page.title(), 'Pagora');
  assert.match(await page.textContent('.book-card:not(.add-tile) .cover-name'), /Sample Book/);
  assert.deepEqual(errors, []);
});

test('a PDF chosen with an unsupported file opens and the notice names the other file', async () => {
  const { page } = await library();
  await addBook(page, ['Sample Book.pdf', 'x.zip']);
  await page.waitForSelector('.reader iframe');
  assert.equal(await toastText(page), 'Not supported: x.zip.');
});

test('only unsupported files give the notice and make nothing', async () => {
  const { page } = await library();
  await addBook(page, ['x.zip', 'old.xls']);
  const notice = 'Not supported: x.zip, old.xls. Open old Excel files (.xls) in your spreadsheet app and save them as .xlsx.';
  assert.equal(await toastText(page), notice);
  await page.waitForFunction((text) => document.querySelector('.add-tile .card-status')?.textContent === text, notice);
  assert.equal(await page.locator('.reader').count(), 0);
  assert.equal(await page.locator('.book-card:not(.add-tile)').count(), 0);
});

test('two photos make one two-page book named after the day', async () => {
  const { page, errors } = await library();
  await addBook(page, ['red-40x20.jpg', 'brown-100x50.png']);
  await page.waitForSelector('.reader iframe');
  const today = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' }).format(new Date());
  assert.equal(await page.title(), `Photos ${today}`);
  await page.waitForFunction(() => /of 2(?!\d)/.test(document.querySelector('.reader')?.textContent ?? ''));
  await preview.screenshot(page, 'app-photos-book');
  assert.deepEqual(errors, []);
});

test('a comic archive becomes a book, and one without pictures says so', async () => {
  const { page } = await library();
  await addBook(page, ['Comic.cbz']);
  await page.waitForSelector('.reader iframe');
  assert.equal(await page.title(), 'Comic');
  await page.waitForFunction(() => /of 3(?!\d)/.test(document.querySelector('.reader')?.textContent ?? ''));

  await page.keyboard.press('Control+KeyY');
  await page.waitForSelector('.library .add-tile');
  await addBook(page, ['Words.cbz']);
  const text = 'There are no pages in this comic book archive.';
  assert.equal(await toastText(page), text);
  await page.waitForFunction((t) => document.querySelector('.add-tile .card-status')?.textContent === t, text);
});

test('the application keys reach their sections, also from the search field', async () => {
  const { page } = await library();
  await page.click('.search input');
  await page.keyboard.press('Control+Comma');
  assert.equal(await page.textContent('.page-title'), 'Settings');
  await page.keyboard.press('Control+KeyY');
  assert.equal(await page.textContent('.page-title'), 'All');
  await page.keyboard.press('Control+BracketLeft');
  assert.equal(await page.textContent('.page-title'), 'All');
  const chooser = page.waitForEvent('filechooser', { timeout: limit(2000) });
  await page.keyboard.press('Control+Shift+KeyN');
  assert.equal((await chooser).isMultiple(), true);
});


test('a PDF whose content is encrypted is drawn into the book, not copied blank', async () => {
  const { page, errors } = await library();
  await addBook(page, ['owner-locked.pdf', 'red-40x20.jpg']);
  await page.waitForSelector('.reader iframe');
  await page.waitForFunction(() => /of 3(?!\d)/.test(document.querySelector('.reader')?.textContent ?? ''));
  // The locked pages are dark blue with white words; copied still encrypted they would be white.
  const brightness = await page.waitForFunction(async () => {
    const image = document.querySelector('.reader img');
    if (!image?.complete || !image.naturalWidth) return null;
    const canvas = new OffscreenCanvas(image.naturalWidth, image.naturalHeight);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += (data[i] + data[i + 1] + data[i + 2]) / 3;
    return sum / (data.length / 4);
  }, null, { timeout: limit(20000) });
  assert.ok((await brightness.jsonValue()) < 150, `first page brightness ${await brightness.jsonValue()}`);
  await preview.screenshot(page, 'app-locked-pdf');
  assert.deepEqual(errors, []);
});

/** Holds the answers for addresses matching `pattern` until `release` is called. */
async function holdRequests(page, pattern) {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  let held = 0;
  await page.route(pattern, async (route) => {
    held += 1;
    await released;
    await route.continue();
  });
  return { release, get held() { return held; } };
}

/** Waits for the photo book to open after `first`, then finds both in the library. */
async function photoBookOpensAfter(page, first) {
  await page.waitForFunction(() => document.title === 'red-40x20', null, { timeout: limit(20000) });
  await page.keyboard.press('Control+BracketLeft');
  await page.waitForSelector('.library .book-card:not(.add-tile)');
  const names = await page.locator('.book-card:not(.add-tile) .cover-name').allTextContents();
  assert.equal(names.length, 2, names.join(', '));
  assert.ok(names.some((name) => name.includes(first)), names.join(', '));
}

test('a book asked for while another opens is opened after it', async () => {
  const { page: setup } = await preview.openPage('/index.html');
  const context = setup.context();
  await setup.close();
  const page = await context.newPage();
  const slow = await holdRequests(page, '**/samples/Sample%20Book.pdf');
  await page.goto(preview.origin + '/index.html?open=' + encodeURIComponent('/samples/Sample Book.pdf'));
  await page.waitForSelector('.library .add-tile');
  await page.waitForFunction(() => document.body.classList.contains('busy'));
  await addBook(page, ['red-40x20.jpg']);
  // The photo book is made while the first opening still waits, then kept.
  await page.waitForTimeout(1500);
  assert.equal(await page.locator('.reader').count(), 0, 'nothing opens before the first book');
  slow.release();
  await photoBookOpensAfter(page, 'Sample Book');
});

test('files chosen while a book is being made become the next book', async () => {
  const { page } = await library();
  const slow = await holdRequests(page, '**/assets/jszip*');
  await addBook(page, ['Comic.cbz']);
  await page.waitForFunction(() => /Creating/.test(document.querySelector('.add-tile')?.textContent ?? ''));
  const heldBy = Date.now() + limit(5000);
  while (slow.held === 0 && Date.now() < heldBy) await page.waitForTimeout(50);
  assert.ok(slow.held > 0, 'the comic waits for its archive reader');
  // The Add tile is busy, but the Open panel still hands files to the controller.
  const chooser = page.waitForEvent('filechooser');
  await page.keyboard.press('Control+KeyO');
  await (await chooser).setFiles([join(samples, 'red-40x20.jpg')]);
  // The controller takes the chosen files on its own turn; a busy machine needs longer.
  await page.waitForTimeout(limit(500));
  slow.release();
  await photoBookOpensAfter(page, 'Comic');
});
