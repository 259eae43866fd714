// Damaged pages in the real window: a page whose file has a wrong table or
// a stream framed wrongly is drawn as poppler draws the file before the
// damage, and its words read;
// a page that cannot be drawn at all says so on the page and in its
// thumbnail rather than staying white.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { freshHome, launchApp } from './support/app.mjs';
import { waitForState } from './support/window-actions.mjs';
import { damagedPotatoes, potato, potatoWords } from '../web/support/damaged-pdfs.js';
import { writePdf } from '../web/support/hostile-pdfs.js';
import { likeness, likenessThreshold, pagePlace, picturePixels, popplerPage } from '../support/page-likeness.mjs';
import { limit } from '../support/time-limits.mjs';
import { inWindow as runInWindow } from './support/in-window.mjs';

let app;
let home;
const side = 600;

const inWindow = (body, ...args) => runInWindow(app, body, ...args);

/** Opens a file in the running window and waits for its reader, not the one open before. */
async function openBook(file) {
  await app.driver.executeScript(`
    document.querySelector('.reader')?.setAttribute('data-before', '');
    if (window.flipHost) window.flipHost.before = true;`);
  assert.equal((await app.launchAgain([file])).code, 0);
  await app.driver.wait(
    () => app.driver.executeScript("return !!document.querySelector('.reader.ready:not([data-before])') && !!window.flipHost && !window.flipHost.before;"),
    limit(60_000),
  );
}

/** A book of pages each failing in its own way: an image too large, then contents that never end. */
function failingPages() {
  const row = deflateSync(Buffer.alloc(60000 / 8));
  const text = Buffer.from(
    writePdf([
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /XObject << /I 4 0 R >> >> /Contents 6 0 R >>',
      { dict: '/Type /XObject /Subtype /Image /Width 60000 /Height 60000 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode', stream: row },
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << >> /Contents 7 0 R >>',
      { dict: '', stream: Buffer.from('q 200 0 0 100 50 50 cm /I Do Q') },
      { dict: '', stream: Buffer.from('0 0 1 rg 0 0 300 40 re f') },
    ]),
  ).toString('latin1');
  // The second page's contents, the file's last object, never end, and
  // their length is given nowhere.
  const at = text.indexOf('7 0 obj');
  const broken = text.slice(at).replace(/\/Length \d+ >>/, '/Length 9 0 R >>').replace('endstream', 'enxstream');
  return Buffer.from(text.slice(0, at) + broken, 'latin1');
}

before(async () => {
  home = freshHome();
  const first = join(home.root, 'Whole.pdf');
  writeFileSync(first, potato());
  app = await launchApp({ args: [first], home });
  await app.driver.manage().setTimeouts({ script: limit(120_000) });
  await app.driver.wait(() => app.driver.executeScript('return !!document.querySelector(".reader.ready") && !!window.flipHost'), limit(60_000));
});
after(async () => {
  await app?.quit();
});

test('a page whose table or stream framing is wrong is drawn in the window as poppler draws the whole file, and read', async () => {
  // Poppler itself leaves some of these pages blank; the reference is its drawing of the file before the damage.
  const whole = join(home.root, 'Whole.pdf');
  for (const [index, [name, damage]] of damagedPotatoes.entries()) {
    const file = join(home.root, `Damaged ${index + 1}.pdf`);
    writeFileSync(file, potato(damage));
    await openBook(file);
    const bookPage = await inWindow('return host.info;');
    const jpeg = Buffer.from(await inWindow('return bytes(await host.pageImage(0, args[0]));', side), 'base64');
    if (process.env.KEEP_IMAGES) writeFileSync(join(process.env.KEEP_IMAGES, `damaged-${index}.jpg`), jpeg);
    const image = await picturePixels(jpeg);
    const place = pagePlace({ width: 300, height: 200 }, bookPage, side);
    const score = likeness(image, await popplerPage(whole, 0, place));
    assert.ok(score >= likenessThreshold, `${name}: likeness ${score}`);
    const words = await inWindow('return host.words(0, true);');
    assert.deepEqual(words.map((word) => word[4]), potatoWords, name);
  }
  await app.screenshot('damaged-pages-drawn');
});

test('a page that cannot be drawn says why on the page and in its thumbnail', async () => {
  const file = join(home.root, 'Failing.pdf');
  writeFileSync(file, failingPages());
  await openBook(file);
  const notices = `
    const frame = document.querySelector('.book-frame')?.contentDocument;
    const on = (page) => frame?.querySelector('.page img[data-page="' + page + '"]')?.parentElement.querySelector('.page-notice')?.textContent ?? null;
    const thumb = (page) => document.querySelector('.thumb[data-index="' + page + '"] .thumb-notice')?.textContent ?? null;
    return { pages: [on(0), on(1)], thumbnails: [thumb(0), thumb(1)] };`;
  const state = await waitForState(
    app,
    notices,
    (seen) => [...seen.pages, ...seen.thumbnails].every(Boolean),
    'the notices of both pages',
    limit(90_000),
    200,
  );
  const expected = ['This page holds an image too large to draw.', 'This page could not be drawn.'];
  assert.deepEqual(state, { pages: expected, thumbnails: expected });
  await app.screenshot('damaged-pages-notices');
});
