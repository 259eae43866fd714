// Page turns in the real window (WebKitGTK, driven by WebKitWebDriver): the
// time from a key press to the start of the curl and the animation frames per
// second of each turn.
//
// usage (from the checkout, after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/reader/page-turn-window.mjs
// BENCH_ENV="NAME=value,..." adds variables to the program's environment
// (for example WEBKIT_DISABLE_COMPOSITING_MODE=1 to compare the renderers).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import webdriver from 'selenium-webdriver';
import { freshHome, launchApp, removeHome } from '../../tests/e2e/support/app.mjs';
import { turnCount, writeBenchBook } from './book-fixture.mjs';
import { report, since, turnsOf } from './turn-stats.mjs';

// The probe as one expression after the comment lines, so that it can follow `return`.
const probe = readFileSync(new URL('./turn-probe.js', import.meta.url), 'utf8')
  .split('\n')
  .filter((line) => !line.startsWith('//'))
  .join('\n')
  .trim()
  .replace(/;$/, '');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const home = freshHome();
const book = join(home.root, 'Bench.pdf');
await writeBenchBook(book);
const env = Object.fromEntries((process.env.BENCH_ENV ?? '').split(',').filter(Boolean).map((pair) => pair.split('=')));
const app = await launchApp({ args: [book], home, env });
try {
  const deadline = Date.now() + 30000;
  while (!(await app.driver.executeScript('return !!document.querySelector(".reader.ready")'))) {
    if (Date.now() > deadline) throw new Error('the book did not open');
    await sleep(200);
  }
  await sleep(1500);
  if (!(await app.driver.executeScript(`return ${probe}`))) throw new Error('the book page has no book');
  await app.driver.executeScript('document.querySelector(".book-frame").focus()');
  const read = () => app.driver.executeScript('return document.querySelector(".book-frame").contentWindow.__turnBench');
  const turn = async (key) => {
    for (let i = 0; i < turnCount; i++) {
      await app.driver.actions().keyDown(key).keyUp(key).perform();
      await sleep(1400);
    }
  };
  await turn(webdriver.Key.ARROW_RIGHT);
  const forward = await read();
  console.log(report('WebKitGTK window under Xvfb, spreads, forward to new pages', turnsOf(forward)));
  await turn(webdriver.Key.ARROW_LEFT);
  console.log(report('back over pages already drawn', turnsOf(since(await read(), forward))));
} finally {
  await app.quit();
  removeHome(home);
}
