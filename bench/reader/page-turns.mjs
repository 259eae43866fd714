// Page turns in headless Chromium (preview mode) and in the real window
// (WebKitGTK under WebKitWebDriver), each build of the run on each host, as
// the page itself sees them: the time from a key press to the curl's first
// style change (not to the first change on the screen, which comes after the
// paint: bench/reader/screen-turns.mjs times that from the screen), the frame
// callbacks of the turns and the frames in which a page on show had no
// picture.
//
// usage (after scripts/build.sh; BENCH_BEFORE compares a kept build, see
// bench/support/keep-build.sh; BENCH_ROUNDS repeats the rounds, sides and
// hosts taking turns):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/reader/page-turns.mjs [chromium] [window]
// BENCH_ENV="NAME=value,..." adds variables to the program's environment
// (for example WEBKIT_DISABLE_COMPOSITING_MODE=1 to compare the renderers).
// BENCH_STILL_FIRST=1 turns forward and back over the book, then keeps still
// for a few seconds before the measured turns, so that they follow the
// release the web process makes after many turns and a still moment.
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshHome } from '../../tests/e2e/support/app.mjs';
import { driveChromium, driveWindow, sleep } from '../support/drive.mjs';
import { alternate, benchSides } from '../support/sides.mjs';
import { turnCount, writeBenchBook } from './book-fixture.mjs';
import { report, since, turnsOf } from './turn-stats.mjs';

const probe = readFileSync(new URL('./turn-probe.js', import.meta.url), 'utf8')
  .split('\n')
  .filter((line) => !line.startsWith('//'))
  .join('\n')
  .trim()
  .replace(/;$/, '');

async function open(host, side) {
  if (host === 'chromium') {
    const samples = mkdtempSync(join(tmpdir(), 'pagora-turn-bench-'));
    await writeBenchBook(join(samples, 'Bench.pdf'));
    return driveChromium(side, { path: '/index.html?open=' + encodeURIComponent('/samples/Bench.pdf'), mounts: { '/samples/': samples } });
  }
  const home = freshHome();
  const book = join(home.root, 'Bench.pdf');
  await writeBenchBook(book);
  const env = Object.fromEntries((process.env.BENCH_ENV ?? '').split(',').filter(Boolean).map((pair) => pair.split('=')));
  return driveWindow(side, { args: [book], home, env });
}

/** Turns forward over new pages, then back over them, and answers both records. */
export async function measureTurns(host, side) {
  const driven = await open(host, side);
  try {
    await driven.waitFor(`document.querySelector('.reader.ready')`);
    await sleep(1500);
    const turn = async (key, pause = 1400) => {
      for (let i = 0; i < turnCount; i++) {
        await driven.press(key);
        await sleep(pause);
      }
    };
    if (process.env.BENCH_STILL_FIRST === '1') {
      await driven.evaluate(`document.querySelector('.book-frame').focus()`);
      await turn('ArrowRight', 1000);
      await turn('ArrowLeft', 1000);
      await sleep(5000);
    }
    if (!(await driven.evaluate(probe))) throw new Error('the book page has no book');
    await driven.evaluate(`document.querySelector('.book-frame').focus()`);
    const read = () => driven.evaluate(`document.querySelector('.book-frame').contentWindow.__turnBench`);
    await turn('ArrowRight');
    const forward = await read();
    await turn('ArrowLeft');
    return { forward: turnsOf(forward), back: turnsOf(since(await read(), forward)) };
  } finally {
    await driven.close();
  }
}

const hostNames = { chromium: 'Chromium headless, 1280×800', window: 'WebKitGTK window under Xvfb' };

export async function main(hosts) {
  const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
  const collected = new Map();
  for (const { side } of alternate(benchSides(), rounds)) {
    for (const host of hosts) {
      const key = `${host}|${side.name}`;
      const turns = await measureTurns(host, side);
      const kept = collected.get(key) ?? { forward: [], back: [] };
      kept.forward.push(...turns.forward);
      kept.back.push(...turns.back);
      collected.set(key, kept);
    }
  }
  for (const [key, { forward, back }] of collected) {
    const [host, side] = key.split('|');
    console.log(report(`${hostNames[host]} (${side}), spreads, forward to new pages`, forward));
    console.log(report(`${hostNames[host]} (${side}), back over pages already drawn`, back));
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const asked = process.argv.slice(2).filter((name) => name in hostNames);
  await main(asked.length ? asked : ['chromium', 'window']);
}
