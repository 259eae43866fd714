// Page turns in headless Chromium (preview mode): the time from a key press
// to the start of the curl and the animation frames per second of each turn.
//
// usage (from the checkout, after npm run build):
//   node bench/reader/page-turn-chromium.mjs
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPreview } from '../../tests/preview/support/harness.mjs';
import { turnCount, writeBenchBook } from './book-fixture.mjs';
import { report, since, turnsOf } from './turn-stats.mjs';

const probe = readFileSync(new URL('./turn-probe.js', import.meta.url), 'utf8');
const samples = mkdtempSync(join(tmpdir(), 'pagora-turn-bench-'));
await writeBenchBook(join(samples, 'Bench.pdf'));

const preview = await startPreview({ mounts: { '/samples/': samples } });
try {
  const { page } = await preview.openPage('/index.html?open=' + encodeURIComponent('/samples/Bench.pdf'), {
    viewport: { width: 1280, height: 800 },
  });
  await page.waitForSelector('.reader.ready', { timeout: 30000 });
  await page.waitForTimeout(1500);
  if (!(await page.evaluate(probe))) throw new Error('the book page has no book');
  const read = () => page.evaluate(() => document.querySelector('.book-frame').contentWindow.__turnBench);
  const turn = async (key) => {
    for (let i = 0; i < turnCount; i++) {
      await page.keyboard.press(key);
      await page.waitForTimeout(1400);
    }
  };
  await turn('ArrowRight');
  const forward = await read();
  console.log(report('Chromium headless, 1280×800, spreads, forward to new pages', turnsOf(forward)));
  await turn('ArrowLeft');
  console.log(report('back over pages already drawn', turnsOf(since(await read(), forward))));
} finally {
  await preview.close();
}
