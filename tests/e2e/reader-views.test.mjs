// What the reader leaves on screen in the real window: in the dark theme the
// stage stays dark while a book loads, the thumbnails column shows a blank
// page at every thumbnail's place before the thumbnail is made, a voice's
// download percentage is readable on the listen button, and the Go to Page
// popover of one book goes when the next book opens.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, homeEnvironment, launchApp, programPath } from './support/app.mjs';
import { pause, waitForState } from './support/window-actions.mjs';
import { picturePixels } from '../support/page-likeness.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

let app;
let home;
const books = {};

/** A later launch on `path`, which hands it to the running window. */
function launchAgain(path) {
  spawn(programPath, [path], { env: homeEnvironment(home), stdio: 'ignore' }).unref();
}

before(async () => {
  home = freshHome();
  books.long = join(home.root, 'Long.pdf');
  books.next = join(home.root, 'Next.pdf');
  const page = (text) => ({ lines: [{ text, x: 60, y: 720, size: 30, font: 'TimesRoman' }] });
  writeFileSync(books.long, await textPages(Array.from({ length: 300 }, (_, i) => page(`Page ${i + 1}`))));
  writeFileSync(books.next, await textPages([page('The next book')]));
  app = await launchApp({ home });
  await app.driver.executeScript("localStorage.setItem('appearance', 'dark'); location.reload();");
  await pause(1000);
  await app.waitForPage();
});
after(async () => {
  await app?.quit();
});

test('in the dark theme the stage never shows the book page before it has taken the theme', async () => {
  launchAgain(books.long);
  const seen = [];
  const deadline = Date.now() + limit(30000);
  for (;;) {
    const state = await app.driver.executeScript(`
      const frame = document.querySelector('.book-frame');
      if (!frame) return null;
      return {
        ready: !!document.querySelector('.reader.ready'),
        frameShown: getComputedStyle(frame).visibility === 'visible',
        theme: frame.contentDocument?.documentElement?.dataset.theme ?? null,
        stage: getComputedStyle(document.querySelector('.book-stage')).backgroundColor,
      };`);
    if (state) seen.push(state);
    if (state?.ready) break;
    if (Date.now() > deadline) throw new Error(`the book did not open: ${JSON.stringify(seen)}`);
  }
  await app.screenshot('dark-stage-ready');
  assert.ok(seen.every((state) => state.stage === 'rgb(34, 35, 38)'), JSON.stringify(seen));
  assert.deepEqual(seen.filter((state) => state.frameShown && state.theme !== 'dark'), []);
});

test('the thumbnails column shows a blank page at every thumbnail\'s place, made or not', async () => {
  await app.driver.executeScript("document.querySelector('.thumbnails').scrollTop = 40000");
  await pause(1000);
  // The thumbnails made are hidden: what stays is what a fast scroll shows
  // before they are made.
  await app.driver.executeScript(
    "const style = document.createElement('style'); style.id = 'hide-thumbs'; style.textContent = '.thumbs-list > .thumbnail { visibility: hidden }'; document.head.append(style);",
  );
  await pause(300);
  const places = await app.driver.executeScript(`
    const list = document.querySelector('.thumbs-list');
    const column = document.querySelector('.thumbnails').getBoundingClientRect();
    const box = list.getBoundingClientRect();
    // Where the thumbnails lie, from two made ones next to each other.
    const [one, two] = [...list.querySelectorAll('.thumbnail')];
    const pitch = two.getBoundingClientRect().top - one.getBoundingClientRect().top;
    const paper = one.querySelector('.thumbnail-page').getBoundingClientRect().height;
    const x = Math.round(box.left + box.width / 2);
    const places = [];
    for (let page = Math.ceil((column.top - box.top) / pitch); box.top + page * pitch + pitch < column.bottom; page += 1) {
      const top = box.top + page * pitch;
      places.push({ page, x, paper: Math.round(top + paper / 2), gap: Math.round(top + pitch - 4) });
    }
    return places;`);
  const shot = await app.screenshot('thumbnail-places');
  await app.driver.executeScript("document.getElementById('hide-thumbs').remove()");
  const { readFileSync } = await import('node:fs');
  const image = await picturePixels(readFileSync(shot));
  const grey = (x, y) => image.data[(y * image.width + x) * 4];
  assert.ok(places.length >= 2, JSON.stringify(places));
  for (const place of places) {
    assert.ok(grey(place.x, place.paper) > 245, `page ${place.page + 1}: no blank page at its place`);
    assert.ok(grey(place.x, place.gap) < 100, `page ${place.page + 1}: the blank page runs into the gap below it`);
  }
});

// Relative luminance and contrast ratio of two CSS rgb() colours.
function contrast(one, two) {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(one), luminance(two)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

test('a voice\'s download percentage reads at 4.5:1 or more on the listen button', async () => {
  // The listen button as the toolbar draws it while a voice downloads.
  const [text, fill, opacity] = await app.driver.executeScript(`
    const button = document.querySelector('[data-action="listen"]');
    // (This book of one line a page counts as a manga, whose listen button is off.)
    button.disabled = false;
    button.classList.add('active');
    button.innerHTML = '<span class="spinner tiny"></span><span class="tb-progress download-percent">42%</span>';
    return [getComputedStyle(button.querySelector('.download-percent')).color, getComputedStyle(button).backgroundColor, getComputedStyle(button).opacity];`);
  assert.equal(opacity, '1');
  await app.screenshot('download-percent');
  assert.ok(contrast(text, fill) >= 4.5, `${text} on ${fill}: ${contrast(text, fill).toFixed(2)}:1`);
});

test('the Go to Page popover of one book goes when the next book opens', async () => {
  await app.driver.executeScript("document.querySelector('[data-action=\"goto\"]').click()");
  await waitForState(app, "return !!document.querySelector('.popover')", Boolean, 'the popover did not open');
  launchAgain(books.next);
  await waitForState(app, 'return document.title', (title) => title === 'Next', 'the next book did not open', limit(30000));
  await pause(500);
  await app.screenshot('next-book-without-popover');
  assert.equal(await app.driver.executeScript("return document.querySelectorAll('.popover, .menu').length"), 0);
});
