// Opens every PDF of a folder through the program in the real window, one
// after another, each followed by a plain book that must open as usual, and
// prints for each: whether it opened, whether its first page was drawn (or
// the page's error), the time to its first page, the error the reader
// showed, and the time the plain book after it took.
//
// usage (after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/reader/pdf-files-window.mjs <folder> [name ...]
// Screenshots of each first page go to build/e2e-screenshots/files-<name>.png.
import { copyFileSync, readdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { basename, join } from 'node:path';
import { freshHome, launchApp } from '../../tests/e2e/support/app.mjs';
import { textPages } from '../../tests/web/support/pdf-fixtures.js';

const [folder, ...only] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node bench/reader/pdf-files-window.mjs <folder> [name ...]');
  process.exit(2);
}
/** How long a file gets to open and draw its first page before it counts as not drawn. */
const patience = 60_000;

const files = readdirSync(folder)
  .filter((name) => name.toLowerCase().endsWith('.pdf'))
  .filter((name) => only.length === 0 || only.some((wanted) => name.includes(wanted)))
  .sort();

const home = freshHome();
const plain = join(home.root, 'Plain.pdf');
writeFileSync(plain, await textPages([{ lines: [{ text: 'A plain book after each file', x: 60, y: 600, size: 24 }] }]));
const app = await launchApp({ home });
await app.driver.manage().setTimeouts({ script: 120_000 });

// A book that cannot be opened is reported in a native dialog, which the
// page cannot read; the reason is also logged, and that is kept here.
const keepOpenErrors = `
  if (!window.openErrors) {
    window.openErrors = [];
    const log = console.error.bind(console);
    console.error = (...args) => {
      if (String(args[0]).startsWith('Could not open')) window.openErrors.push(args[1]?.message ?? String(args[1]));
      log(...args);
    };
  }
  window.openErrors.length = 0;`;

// What the window shows now: the open reader, its first page image, the
// toast, the reason of a failed open.
const windowState = `
  const doc = document.querySelector('.book-frame')?.contentDocument;
  const images = doc ? [...doc.querySelectorAll('.page img')] : [];
  const toast = document.getElementById('app-toast');
  return {
    reader: !!document.querySelector('.reader'),
    ready: !!document.querySelector('.reader.ready'),
    first: images.some((image) => Number(image.dataset.page) === 0 && image.complete && image.naturalWidth > 0),
    toast: toast?.classList.contains('visible') ? toast.textContent : '',
    openError: window.openErrors?.[0] ?? '',
  };`;

const state = () => app.driver.executeScript(windowState);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function toLibrary() {
  await app.driver.executeScript(`document.querySelector('[data-action="library"]')?.click()`);
  const deadline = Date.now() + 10_000;
  while ((await state()).reader && Date.now() < deadline) await sleep(100);
}

/** Opens a file as a later launch would; answers what happened and when. */
async function open(path) {
  await toLibrary();
  await app.driver.executeScript(keepOpenErrors);
  const started = Date.now();
  const launched = app.launchAgain([path]);
  let opened = false;
  for (;;) {
    const now = await state();
    const elapsed = Date.now() - started;
    if (now.ready) opened = true;
    if (now.first) return { opened: true, drawn: 'yes', time: elapsed, error: '' };
    if (now.openError) return { opened: false, drawn: 'no', time: elapsed, error: now.openError };
    if (now.toast && !now.ready) return { opened: false, drawn: 'no', time: elapsed, error: now.toast };
    if (elapsed > patience) break;
    await sleep(100);
  }
  await launched;
  // Still not drawn: ask the page image, which answers its error.
  const error = opened
    ? await app.driver.executeAsyncScript(
        `const done = arguments[0];
         window.flipHost.pageImage(0, 400).then(() => done('drawn late'), (reason) => done(reason.message));`,
      )
    : (await state()).toast || 'no answer';
  return { opened, drawn: 'no', time: Date.now() - started, error };
}

const rows = [];
for (const name of files) {
  const copy = join(home.root, name);
  copyFileSync(join(folder, name), copy);
  const result = await open(copy);
  if (result.opened) await app.screenshot(`files-${basename(name, '.pdf')}`);
  const after = await open(plain);
  rows.push({ file: name, ...result, next: after.drawn === 'yes' ? `${after.time} ms` : `NOT DRAWN (${after.error})` });
  console.log(JSON.stringify(rows.at(-1)));
}
await app.quit();

console.log(`\nload average ${loadavg().map((value) => value.toFixed(1)).join(' ')}`);
console.log('| file | opened | first page | time (ms) | error | plain book after |');
console.log('|---|---|---|---|---|---|');
for (const row of rows) console.log(`| ${row.file} | ${row.opened ? 'yes' : 'no'} | ${row.drawn} | ${row.time} | ${row.error} | ${row.next} |`);
