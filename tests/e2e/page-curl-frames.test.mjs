// A page turn in the real window is seen as a curl, not a jump: the X screen
// of the book's area, grabbed from outside the program every 10 ms, shows
// pictures between the page at rest before the key and the spread at rest
// after it, none of them blank.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import webdriver from 'selenium-webdriver';
import { waitForState } from './support/window-actions.mjs';
import { freshHome, launchApp, screenshotDir } from './support/app.mjs';
import { watchScreen } from '../support/screen-watch.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

let app;

// Dark boxes fill most of each page, so that every picture of the curl differs
// from the pages at rest and a blank page shows as missing ink.
const pages = Array.from({ length: 6 }, (_, i) => ({
  lines: [{ text: `Chapter ${i + 1}`, x: 60, y: 720, size: 30, font: 'TimesRomanBold' }],
  boxes: [{ x: 60, y: 120 + i * 20, width: 480, height: 480 }],
}));

before(async () => {
  const home = freshHome();
  const path = join(home.root, 'Curling book.pdf');
  writeFileSync(path, await textPages(pages));
  app = await launchApp({ args: [path], home });
});
after(async () => {
  await app?.quit();
});

const bookState = `
  const doc = document.querySelector('.book-frame')?.contentDocument;
  const images = doc ? [...doc.querySelectorAll('.page img')] : [];
  const frame = document.querySelector('.book-frame')?.getBoundingClientRect();
  return {
    ready: !!document.querySelector('.reader.ready'),
    label: document.querySelector('[data-action="goto"]')?.textContent ?? null,
    loaded: images.filter((image) => image.complete && image.naturalWidth > 0).map((image) => Number(image.dataset.page)),
    frame: frame && { left: frame.left, top: frame.top, width: frame.width, height: frame.height },
  };`;

test('a turn draws the curl between the page before and the spread after, with no blank picture', async (t) => {
  const opened = await waitForState(app, bookState, (s) => s.ready && [0, 1, 2].every((page) => s.loaded.includes(page)), 'the cover and the next spread', limit(30000));
  // Without a window manager the window is where it asked to be; the book's
  // area is the frame inside the window's client area.
  const place = await app.driver.manage().window().getRect();
  const region = {
    x: Math.max(0, Math.round(place.x + opened.frame.left)),
    y: Math.max(0, Math.round(place.y + opened.frame.top)),
    width: Math.round(opened.frame.width),
    height: Math.round(opened.frame.height),
  };
  const watch = watchScreen(process.env.DISPLAY, { region });
  try {
    const before = await watch.settle({ stillMs: 1000, timeout: limit(20000) });
    await app.driver.executeScript('document.querySelector(".book-frame").focus()');
    const seen = watch.frames.length;
    await app.driver.actions().keyDown(webdriver.Key.ARROW_RIGHT).keyUp(webdriver.Key.ARROW_RIGHT).perform();
    // One picture from the middle of the turn, to look at.
    await watch.frameCount(seen + 2, limit(10000));
    mkdirSync(screenshotDir, { recursive: true });
    const picture = join(screenshotDir, 'page-curl-mid-turn.ppm');
    await watch.save(picture);
    spawnSync('convert', [picture, picture.replace(/\.ppm$/, '.png')]);
    await waitForState(app, bookState, (s) => s.label?.startsWith('2'), 'the next spread', limit(20000));
    const afterTurn = await watch.settle({ stillMs: 1000, timeout: limit(20000) });

    const during = watch.frames.slice(seen);
    const between = new Set(during.filter((frame) => frame.hash !== before.hash && frame.hash !== afterTurn.hash).map((frame) => frame.hash));
    t.diagnostic(`${between.size} pictures between the spreads in ${(afterTurn.time - during[0].time).toFixed(0)} ms`);
    assert.ok(between.size >= 2, `the turn showed ${between.size} pictures between the two spreads, not a curl`);
    const leastInk = Math.min(before.ink, afterTurn.ink) / 2;
    const blank = during.filter((frame) => frame.ink < leastInk);
    assert.deepEqual(blank.map((frame) => frame.ink), [], 'pictures of the turn with less than half the ink of a spread at rest');
  } finally {
    await watch.close();
  }
});
