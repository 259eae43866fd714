// Tooltips in the real window, moved by real X input: a tooltip goes with its
// element when the view changes under a still pointer, after a click, a key
// or a dialog, and is not shown again over the view that came instead.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, launchApp, screenshotDir } from './support/app.mjs';
import { dragOntoWindow, pause, towardsWindow } from './support/window-actions.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
let app;
let book;

before(async () => {
  const home = freshHome();
  book = join(home.root, 'Tooltip book.pdf');
  const pages = await textPages([1, 2, 3].map((n) => ({ lines: [{ text: `Page ${n}`, x: 60, y: 720, size: 30, font: 'TimesRoman' }] })));
  writeFileSync(book, pages);
  writeFileSync(join(home.root, 'Dropped book.pdf'), pages);
  app = await launchApp({ home });
});
after(async () => {
  await app?.quit();
});

// The toolkit's tooltip is a window of its own named after the program, on
// the screen (the toolkit keeps a small one mapped outside it).
function tooltipShown() {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^pagora$'], { encoding: 'utf8' });
  return found.stdout.split(/\s+/).filter(Boolean).some((id) => {
    // The search ignores case, and the library's window is titled "Pagora".
    if (xdotool('getwindowname', id).trim() !== 'pagora') return false;
    const geometry = xdotool('getwindowgeometry', id);
    const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(geometry) ?? [];
    const [, width] = /Geometry: (\d+)x(\d+)/.exec(geometry) ?? [];
    return Number(x) >= 0 && Number(y) >= 0 && Number(width) > 20;
  });
}

async function waitUntil(check, what, timeout = limit(8000)) {
  const deadline = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(what);
    await pause(100);
  }
}

/** Where the middle of the first element matching `selector` is on the screen. */
const middleOf = (selector) =>
  app.driver.executeScript(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(box.x + box.width / 2 + window.screenX), Math.round(box.y + box.height / 2 + window.screenY)];`,
    selector,
  );

/** Rests the pointer on an element until its tooltip shows; answers where it rests. */
async function hover(selector) {
  const [x, y] = await middleOf(selector);
  xdotool('mousemove', x - 4, y);
  await pause(150);
  xdotool('mousemove', x, y);
  await waitUntil(tooltipShown, `the tooltip of ${selector} did not show`);
  return [x, y];
}

/**
 * After the view changed: whether a tooltip shows while the pointer keeps
 * still, and once it has moved a little within the old element's place.
 */
async function tooltipsAfter([x, y], name) {
  const look = (suffix) => {
    // The whole screen: the toolkit's tooltip is not part of the page.
    mkdirSync(screenshotDir, { recursive: true });
    execFileSync('import', ['-window', 'root', join(screenshotDir, `${name}-${suffix}.png`)]);
    return tooltipShown();
  };
  await pause(1500);
  const still = look('still');
  xdotool('mousemove', x + 1, y);
  await pause(400);
  xdotool('mousemove', x + 2, y + 1);
  await pause(1500);
  return { still, moved: look('moved') };
}

const readerReady = () => app.driver.executeScript("return !!document.querySelector('.reader.ready')");
const libraryShown = () => app.driver.executeScript("return !!document.querySelector('.library .add-tile')");

test('Add Book\'s tooltip goes when its dialog opens a book, and shows nowhere over the reader', async () => {
  await waitUntil(libraryShown, 'the library did not show', limit(20000));
  const at = await hover('.add-tile');
  xdotool('click', 1);
  let dialog = '';
  await waitUntil(() => {
    dialog = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Choose a PDF'], { encoding: 'utf8' }).stdout.trim();
    return dialog !== '';
  }, 'the open panel did not show');
  // Without a window manager the panel is given the focus by hand.
  xdotool('windowfocus', '--sync', dialog.split(/\s+/)[0]);
  xdotool('key', 'ctrl+l');
  await pause(300);
  xdotool('type', book);
  await pause(300);
  xdotool('key', 'Return');
  await waitUntil(readerReady, 'the book did not open', limit(30000));
  assert.deepEqual(await tooltipsAfter(at, 'tooltip-after-open-panel'), { still: false, moved: false });
});

test('"Back to Library" goes with its button, clicked or by its key', async () => {
  for (const how of ['click', 'key']) {
    if (!(await readerReady())) await app.driver.executeScript("document.querySelector('.library .book-cover[data-open]')?.click()");
    await waitUntil(readerReady, 'the book did not open', limit(30000));
    const at = await hover('[data-action="library"]');
    if (how === 'click') xdotool('click', 1);
    else xdotool('key', 'ctrl+bracketleft');
    await waitUntil(libraryShown, 'the library did not show');
    assert.deepEqual(await tooltipsAfter(at, `tooltip-after-library-${how}`), { still: false, moved: false }, how);
  }
});

test('a tooltip from before a drop shows nowhere over the book the drop opened', async () => {
  if (await readerReady()) await app.driver.executeScript("document.querySelector('[data-action=\"library\"]').click()");
  await waitUntil(libraryShown, 'the library did not show');
  await hover('.add-tile');
  await dragOntoWindow(book.replace('Tooltip book', 'Dropped book'));
  await waitUntil(readerReady, 'the dropped book did not open', limit(30000));
  assert.deepEqual(await tooltipsAfter(towardsWindow.at(-1), 'tooltip-after-drop'), { still: false, moved: false });
});
