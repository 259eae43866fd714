// Watches an X display from outside every program on it, through
// screen_watch.c (built here with cc on first use): every grab (every 10 ms
// by default) that differs from the one before is a frame {time, ink, hash},
// timed by the clock of process.hrtime; keys go through XTEST and are timed
// by the same clock; `save` writes the latest grab as a PPM picture.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { repoRoot } from './local-server.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

/** Compiles the watcher into build/test-tools when its source is newer. */
function watcherProgram() {
  const source = join(repoRoot, 'tests', 'support', 'screen_watch.c');
  const folder = join(repoRoot, 'build', 'test-tools');
  const program = join(folder, 'screen_watch');
  if (!existsSync(program) || statSync(program).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(folder, { recursive: true });
    execFileSync('cc', ['-O2', '-o', program, source, '-lX11', '-lXext', '-lXtst']);
  }
  return program;
}

/**
 * @param {string} display e.g. ":99"
 * @param {{interval?: number, region?: {x: number, y: number, width: number, height: number}}} [options]
 */
export function watchScreen(display, { interval = 10, region } = {}) {
  const args = [String(interval), ...(region ? [region.x, region.y, region.width, region.height].map(String) : [])];
  const watcher = spawn(watcherProgram(), args, { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  const frames = [];
  const keys = [];
  const saves = [];
  const waiting = [];
  createInterface({ input: watcher.stdout }).on('line', (line) => {
    const [kind, time, ink, hash] = line.split(' ');
    if (kind === 'frame') frames.push({ time: Number(time), ink: Number(ink), hash });
    if (kind === 'key') keys.push(Number(time));
    if (kind === 'saved') saves.push(Number(time));
    for (const wake of waiting.splice(0)) wake();
  });
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const answer = async (list, command) => {
    const count = list.length;
    watcher.stdin.write(command + '\n');
    while (list.length === count) {
      if (watcher.exitCode !== null) throw new Error('the screen watcher ended');
      await next();
    }
    return list[count];
  };
  return {
    frames,
    /** Presses a key through XTEST; answers the time it was sent. */
    press: (name) => answer(keys, `key ${name}`),
    /** Writes the latest grab to `path` (PPM); answers the time of that grab. */
    save: (path) => answer(saves, `save ${path}`),
    /** Waits until `count` frames have been seen in all. */
    async frameCount(count, timeout) {
      const deadline = nowMs() + timeout;
      while (frames.length < count) {
        if (nowMs() > deadline) throw new Error(`the screen changed ${frames.length} times, not ${count}, within ${timeout} ms`);
        await Promise.race([next(), sleep(50)]);
      }
    },
    /** Waits until the screen has not changed for `stillMs` and `ready(frames)` holds. */
    async settle({ stillMs = 1500, timeout = 120_000, ready = () => true } = {}) {
      const deadline = nowMs() + timeout;
      const started = nowMs();
      for (;;) {
        const last = frames.at(-1);
        const stillSince = last ? last.time : started;
        if (last && nowMs() - stillSince >= stillMs && ready(frames)) return last;
        if (nowMs() > deadline) throw new Error(`the screen did not settle within ${timeout} ms`);
        await Promise.race([next(), sleep(50)]);
      }
    },
    async close() {
      if (watcher.exitCode === null) watcher.stdin.end('quit\n');
      await new Promise((resolve) => (watcher.exitCode !== null ? resolve() : watcher.once('exit', resolve)));
    },
  };
}
