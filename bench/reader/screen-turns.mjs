// Page turns as the screen shows them: each side runs alone in an X server of
// its own, a watcher grabs the whole screen every 10 ms and sends the keys
// through XTEST, and a turn is read off the grabs alone: key → first change on
// the screen, the frames (grabs that differ from the one before) until the
// next key, their frame times, frames per second, and the frames with less
// than half the ink of the settled page (blank or half-drawn ones).
//
// Sides: this program (and the kept build when BENCH_BEFORE names one, see
// bench/support/keep-build.sh), and this build's page in Debian's Chromium,
// headed, with --disable-gpu, in the same kind of X server. The sides take
// turns, the order swapped every round (BENCH_ROUNDS, 1 by default).
//
// usage (after scripts/build.sh; no xvfb-run needed, each side gets its own):
//   nice node bench/reader/screen-turns.mjs [pagora] [chromium]
// BENCH_ENV="NAME=value,..." adds variables to the program's environment.
import { mkdtempSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveStatic } from '../../tests/preview/support/harness.mjs';
import { alternate, benchSides, percentile } from '../support/sides.mjs';
import { endSide, launchSide, sleep, startScreen, watchScreen } from '../support/screen.mjs';
import { turnCount, writeBenchBook } from './book-fixture.mjs';

/** How long each turn gets before the next key: the curl and its settling. */
const pause = 1400;

/**
 * Reads turns off the grabs: for each key, the frames after it and before
 * the next key (or `pause` after the last).
 * @param {{time: number, ink: number}[]} frames
 * @param {number[]} keys
 * @param {number} settledInk the ink of the page at rest
 */
export function screenTurns(frames, keys, settledInk) {
  return keys.flatMap((key, index) => {
    const until = keys[index + 1] ?? key + pause;
    const shown = frames.filter((frame) => frame.time > key && frame.time < until);
    if (shown.length === 0) return [];
    const frameTimes = shown.slice(1).map((frame, i) => frame.time - shown[i].time);
    const length = shown.at(-1).time - shown[0].time;
    return [
      {
        latency: shown[0].time - key,
        frames: shown.length,
        frameTimes,
        fps: length > 0 ? ((shown.length - 1) * 1000) / length : 0,
        blank: shown.filter((frame) => frame.ink < settledInk / 2).length,
      },
    ];
  });
}

/** The figures of one side's turns in one direction. */
export function turnFigures(turns) {
  const times = turns.flatMap((turn) => turn.frameTimes);
  const median = (values) => percentile(values, 0.5);
  return {
    turns: turns.length,
    medianFrame: median(times),
    p95Frame: percentile(times, 0.95),
    fps: median(turns.map((turn) => turn.fps)),
    framesPerTurn: median(turns.map((turn) => turn.frames)),
    keyToChange: median(turns.map((turn) => turn.latency)),
    blank: turns.reduce((sum, turn) => sum + turn.blank, 0),
  };
}

export async function measure(side, book, served) {
  const screen = await startScreen();
  const watch = watchScreen(screen.display);
  const env = Object.fromEntries((process.env.BENCH_ENV ?? '').split(',').filter(Boolean).map((pair) => pair.split('=')));
  const launched =
    side.kind === 'chromium'
      ? launchSide({ kind: 'chromium', url: served.origin }, screen.display, '/index.html?open=' + encodeURIComponent('/samples/Bench.pdf'))
      : launchSide(side, screen.display, book, side.kind === 'pagora' ? env : {});
  try {
    const settled = await watch.settle({ stillMs: 2500, ready: (frames) => frames.at(-1).ink > 5000 });
    const keys = [];
    for (const key of ['Right', 'Left']) {
      const pressed = [];
      for (let i = 0; i < turnCount; i++) {
        pressed.push(await watch.press(key));
        await sleep(pause);
      }
      keys.push(pressed);
    }
    const [forward, back] = keys.map((pressed) => screenTurns(watch.frames, pressed, settled.ink));
    return { forward, back };
  } finally {
    await endSide(launched);
    await watch.close();
    await screen.close();
  }
}

const row = (name, figures) =>
  `| ${name} | ${figures.turns} | ${figures.medianFrame.toFixed(1)} | ${figures.p95Frame.toFixed(1)} | ${figures.fps.toFixed(1)} | ${figures.framesPerTurn} | ${figures.keyToChange.toFixed(1)} | ${figures.blank} |`;

export async function main(kinds) {
  const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
  const builds = benchSides();
  const samples = mkdtempSync(join(tmpdir(), 'pagora-screen-book-'));
  const book = join(samples, 'Bench.pdf');
  await writeBenchBook(book);
  const own = builds.at(-1);
  const served = await serveStatic({ '/': own.dist, '/samples/': samples });
  const sides = [
    ...(kinds.includes('pagora') ? builds.map((build) => ({ kind: 'pagora', name: `window (${build.name})`, program: build.program })) : []),
    ...(kinds.includes('chromium') ? [{ kind: 'chromium', name: `Chromium, --disable-gpu (${own.name})` }] : []),
  ];
  const collected = new Map(sides.map((side) => [side.name, { forward: [], back: [] }]));
  try {
    for (const { side } of alternate(sides, rounds)) {
      const turns = await measure(side, book, served);
      collected.get(side.name).forward.push(...turns.forward);
      collected.get(side.name).back.push(...turns.back);
      console.error(`measured ${side.name}`);
    }
  } finally {
    await served.close();
  }
  console.log(`load average ${loadavg().map((value) => value.toFixed(2)).join(' ')}; screen grabbed every 10 ms`);
  console.log('| side, direction | turns | median frame (ms) | p95 frame (ms) | fps | frames a turn | key → first change (ms) | blank frames |');
  console.log('|---|---|---|---|---|---|---|---|');
  const figures = new Map();
  for (const [name, { forward, back }] of collected) {
    for (const [direction, turns] of [['forward', forward], ['back', back]]) {
      const result = turnFigures(turns);
      figures.set(`${name}|${direction}`, result);
      console.log(row(`${name}, ${direction}`, result));
    }
  }
  const peer = sides.find((side) => side.kind === 'chromium');
  if (peer) {
    console.log('\nratios to Chromium (fps: window / Chromium; times: window / Chromium)');
    for (const side of sides.filter((s) => s.kind === 'pagora')) {
      for (const direction of ['forward', 'back']) {
        const mine = figures.get(`${side.name}|${direction}`);
        const theirs = figures.get(`${peer.name}|${direction}`);
        console.log(
          `  ${side.name}, ${direction}: fps ${(mine.fps / theirs.fps).toFixed(2)}, median frame ${(mine.medianFrame / theirs.medianFrame).toFixed(2)}, p95 ${(mine.p95Frame / theirs.p95Frame).toFixed(2)}, key → first change ${(mine.keyToChange / theirs.keyToChange).toFixed(2)}`,
        );
      }
    }
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const asked = process.argv.slice(2).filter((name) => ['pagora', 'chromium'].includes(name));
  await main(asked.length ? asked : ['pagora', 'chromium']);
}
