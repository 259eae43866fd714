// Conversion of long EPUB books in the real window (WebKitGTK under Xvfb):
// a generated novel as long as a 1.6 MB edition and an epic as long as an
// 11 MB one (bench/create/epub-books.mjs), each converted by the page's own
// EPUB converter on the file's bytes, while a probe records the page's
// animation frames. Reported per book and program: the conversion's time,
// when the last chapter was read, the gaps between frames (the window's main
// thread busy), how often the progress moved, the PDF's size and the load average.
//
// usage (after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/create/epub-window.mjs [--books novel,epic] [--runs N] [--limit seconds]
// `--files a.epub,b.epub` converts those files instead of the generated books;
// `--program path` runs that program alone.
// With BENCH_BEFORE=<folder kept by bench/support/keep-build.sh> the kept
// program runs too, in turn with this one.
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { freshHome, launchApp, removeHome } from '../../tests/e2e/support/app.mjs';
import { pause } from '../../tests/e2e/support/window-actions.mjs';
import { alternate, benchSides } from '../support/sides.mjs';
import { benchBooks, writeProseEpub } from './epub-books.mjs';
import { gapLine, startProbe, stopProbe } from './frame-gaps.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const runs = Number(option('--runs', 1));
const books = option('--books', 'novel,epic').split(',');
const limitSeconds = Number(option('--limit', 600));
const files = option('--files', null)?.split(',') ?? null;

// The page's EPUB converter, found through the page's scripts as each build
// names its files; then one conversion of the file's bytes, timed.
const convertInPage = `
  const done = arguments[arguments.length - 1];
  const [path, limit] = [arguments[0], arguments[1]];
  (async () => {
    const seen = new Set();
    const queue = [...document.scripts].map((s) => s.src).filter(Boolean);
    let name = null;
    while (queue.length && !name) {
      const src = queue.shift();
      if (seen.has(src)) continue;
      seen.add(src);
      const text = await (await fetch(src)).text();
      name = text.match(/epub-converter-[\\w-]+\\.js/)?.[0] ?? null;
      for (const chunk of text.matchAll(/[\\w-]+-[\\w-]{8}\\.js/g)) queue.push('/assets/' + chunk[0]);
    }
    if (!name) throw new Error('no EPUB converter among the page scripts');
    const converter = await import('/assets/' + name);
    const bytes = new Uint8Array(await window.__PAGORA__.invoke('read_file', { path }));
    ${startProbe};
    await new Promise((resolve) => setTimeout(resolve, 300));
    window.__frameGaps.phase = 'converting';
    const moves = [];
    const started = performance.now();
    const timeout = new Promise((resolve) => setTimeout(() => resolve(null), limit * 1000));
    const result = await Promise.race([converter.convertEpub(path, (p) => moves.push([p, performance.now()]), bytes), timeout]);
    const seconds = (performance.now() - started) / 1000;
    window.__frameGaps.phase = 'after';
    await new Promise((resolve) => setTimeout(resolve, 300));
    const frames = ${stopProbe};
    const read = moves.find(([p]) => p >= 0.6 - 1e-9);
    return { seconds, finished: result !== null, pdfBytes: result?.pdf?.length ?? 0, readSeconds: read ? (read[1] - started) / 1000 : null, moves: moves.length, last: moves.at(-1)?.[0] ?? 0, frames, started, moves };
  })().then(done, (error) => done(String(error?.stack ?? error)));`;

/** When the largest gap of the conversion began, and the progress then: which step held the thread. */
function largestGap({ frames, started, moves }) {
  let at = -1;
  for (let i = 0; i + 1 < frames.length; i++) {
    if (frames[i][1] === 'converting' && (at < 0 || frames[i + 1][0] - frames[i][0] > frames[at + 1][0] - frames[at][0])) at = i;
  }
  if (at < 0) return '  no frames while converting';
  const progress = moves.filter(([, time]) => time <= frames[at][0]).at(-1)?.[0] ?? 0;
  return `  largest gap ${(frames[at + 1][0] - frames[at][0]).toFixed(0)} ms from ${((frames[at][0] - started) / 1000).toFixed(1)} s, progress then ${progress.toFixed(3)}`;
}

async function measure(program, book) {
  const home = freshHome();
  const path = files ? book : join(home.root, `${book}.epub`);
  const size = files ? statSync(path).size : await writeProseEpub(path, benchBooks[book]);
  const app = await launchApp({ home, program });
  try {
    const { driver } = app;
    await driver.wait(() => driver.executeScript("return !!document.querySelector('.library .add-tile');"), 30000);
    await pause(1500);
    await driver.manage().setTimeouts({ script: (limitSeconds + 60) * 1000 });
    const load = loadavg().map((value) => value.toFixed(2)).join(' ');
    const result = await driver.executeAsyncScript(convertInPage, path, limitSeconds);
    if (typeof result === 'string') throw new Error(result);
    const state = result.finished ? `${result.seconds.toFixed(1)} s (chapters read after ${result.readSeconds?.toFixed(1)} s), ${(result.pdfBytes / 1e6).toFixed(1)} MB PDF` : `not finished after ${limitSeconds} s (progress ${result.last.toFixed(2)})`;
    return `${book} (${(size / 1e6).toFixed(1)} MB EPUB): ${state}, progress moved ${result.moves.length} times; load average before ${load}, after ${loadavg().map((value) => value.toFixed(2)).join(' ')}\n${gapLine(result.frames, 'converting')}\n${largestGap(result)}`;
  } finally {
    await app.quit().catch(() => {});
    removeHome(home);
  }
}

const programs = args.includes('--program') ? [{ name: option('--program'), program: option('--program') }] : benchSides();
for (const { round, side } of alternate(programs, runs)) {
  for (const book of files ?? books) console.log(`run ${round + 1}, ${side.name}: ${await measure(side.program, book)}`);
}
