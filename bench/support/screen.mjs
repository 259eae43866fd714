// What the benchmarks that look at the screen share: an X server of their own
// (Xvfb, 1280×800, white root, so that no program of another engineer draws
// on it), the watcher that grabs it every few milliseconds (screen_watch.c),
// the one rule by which a screen shows a page, the launch of each side (this
// program, evince, the build's page in Debian's Chromium), the memory of a
// process tree and the eviction of files from the page cache for cold runs.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { homeEnvironment } from '../../tests/e2e/support/app.mjs';
import { descendants } from './process-memory.mjs';
import { repoRoot } from './sides.mjs';

export const screenSize = { width: 1280, height: 800 };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

/** Compiles the watcher into build/bench-tools when its source is newer. */
function watcherProgram() {
  const source = join(repoRoot, 'bench', 'support', 'screen_watch.c');
  const folder = join(repoRoot, 'build', 'bench-tools');
  const program = join(folder, 'screen_watch');
  if (!existsSync(program) || statSync(program).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(folder, { recursive: true });
    execFileSync('cc', ['-O2', '-o', program, source, '-lX11', '-lXext', '-lXtst']);
  }
  return program;
}

/** Starts an Xvfb on a free display; answers its name and a close. */
export async function startScreen() {
  for (let number = 140 + (process.pid % 60); ; number += 1) {
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const server = spawn('Xvfb', [`:${number}`, '-screen', '0', `${screenSize.width}x${screenSize.height}x24`, '-wr', '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    const deadline = Date.now() + 10_000;
    while (!existsSync(`/tmp/.X11-unix/X${number}`) && server.exitCode === null && Date.now() < deadline) await sleep(50);
    if (server.exitCode !== null) continue;
    return {
      display: `:${number}`,
      close: async () => {
        server.kill();
        await new Promise((resolve) => (server.exitCode !== null ? resolve() : server.once('exit', resolve)));
      },
    };
  }
}

/**
 * Watches a display: every grab that differs from the one before is a frame
 * {time, ink, hash}; `press` sends a key through XTEST and answers its time.
 */
export function watchScreen(display, interval = 10) {
  const watcher = spawn(watcherProgram(), [String(interval)], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  const frames = [];
  const keys = [];
  const waiting = [];
  createInterface({ input: watcher.stdout }).on('line', (line) => {
    const [kind, time, ink, hash] = line.split(' ');
    if (kind === 'frame') frames.push({ time: Number(time), ink: Number(ink), hash });
    if (kind === 'key') keys.push(Number(time));
    for (const wake of waiting.splice(0)) wake();
  });
  const next = () => new Promise((resolve) => waiting.push(resolve));
  return {
    frames,
    keys,
    /** Presses a key; answers the time it was sent. */
    async press(name) {
      const count = keys.length;
      watcher.stdin.write(`key ${name}\n`);
      while (keys.length === count) await next();
      return keys[count];
    },
    /** Waits until the screen has not changed for `stillMs` and `ready(frames)` holds. */
    async settle({ stillMs = 1500, timeout = 120_000, ready = () => true } = {}) {
      const deadline = nowMs() + timeout;
      for (;;) {
        const last = frames.at(-1);
        if (last && nowMs() - last.time >= stillMs && ready(frames)) return last;
        if (nowMs() > deadline) throw new Error(`the screen did not settle within ${timeout} ms`);
        await Promise.race([next(), sleep(50)]);
      }
    },
    async close() {
      watcher.stdin.end('quit\n');
      await new Promise((resolve) => (watcher.exitCode !== null ? resolve() : watcher.once('exit', resolve)));
    },
  };
}

/**
 * The one rule by which a screen shows a page, the same for every side: of the
 * frames since `from`, the first whose ink (pixels darker than 96 in every
 * channel) reaches half the ink of the screen once it keeps still. A window's
 * own buttons and labels are far less ink than a page of text, and a side
 * panel of small pages that fills in later does not hide the page shown
 * before it.
 */
export function firstPageFrame(frames, from, settled) {
  return frames.find((frame) => frame.time >= from && frame.ink >= settled.ink * 0.5);
}

/** Proportional memory (PSS) of a process and all below it, in bytes. */
export function treeBytes(root) {
  let total = 0;
  for (const pid of [root, ...descendants(root)]) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (rollup) total += Number(rollup[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

/** Drops files (and every file below folders) from the page cache, as after a reboot. */
export function evict(paths) {
  const files = [];
  const walk = (path) => {
    try {
      const info = statSync(path);
      if (info.isDirectory()) for (const name of readdirSync(path)) walk(join(path, name));
      else if (info.isFile()) files.push(path);
    } catch {
      // unreadable: left cached
    }
  };
  paths.forEach(walk);
  const script = 'import os,sys\nfor p in sys.argv[1:]:\n  try:\n    f=os.open(p,os.O_RDONLY); os.posix_fadvise(f,0,0,os.POSIX_FADV_DONTNEED); os.close(f)\n  except OSError: pass';
  for (let i = 0; i < files.length; i += 500) spawnSync('python3', ['-c', script, ...files.slice(i, i + 500)]);
}

/** The shared libraries a program loads, for eviction. */
export function librariesOf(program) {
  const listed = spawnSync('ldd', [program], { encoding: 'utf8' }).stdout ?? '';
  return [...listed.matchAll(/=> (\/\S+)/g)].map((match) => match[1]);
}

/** Installs Debian's evince for the comparison when it is missing. */
export function ensureEvince() {
  if (spawnSync('sh', ['-c', 'command -v evince']).status === 0) return;
  console.error('installing evince from Debian for the comparison...');
  execFileSync('apt-get', ['install', '-y', '--no-install-recommends', 'evince'], {
    stdio: 'inherit',
    env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
  });
}

/** A fresh home for one launch of any side (own config, caches and runtime folder). */
export function sideHome() {
  const root = mkdtempSync(join(tmpdir(), 'pagora-screen-'));
  const dirs = { root, home: join(root, 'home') };
  dirs.data = join(dirs.home, '.local', 'share');
  dirs.state = join(dirs.home, '.local', 'state');
  dirs.cache = join(dirs.home, '.cache');
  dirs.config = join(dirs.home, '.config');
  dirs.runtime = join(root, 'runtime');
  for (const dir of [dirs.data, dirs.state, dirs.cache, dirs.config]) mkdirSync(dir, { recursive: true });
  mkdirSync(dirs.runtime, { mode: 0o700 });
  return dirs;
}

/**
 * Starts one side on `display` showing `file` (a path, or for Chromium the
 * URL path of the served book): answers the process.
 * @param {{kind: 'pagora'|'evince'|'chromium', program?: string, url?: string}} side
 */
export function launchSide(side, display, file, env = {}) {
  const home = sideHome();
  const environment = { ...homeEnvironment(home), DISPLAY: display, NO_AT_BRIDGE: '1', ...env };
  delete environment.WAYLAND_DISPLAY;
  const options = { env: environment, stdio: 'ignore', detached: true };
  if (side.kind === 'pagora') return { process: spawn(side.program, [file], options), home };
  if (side.kind === 'evince') return { process: spawn('evince', [file], options), home };
  const args = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--no-default-browser-check',
    '--password-store=basic',
    '--test-type',
    `--user-data-dir=${join(home.root, 'chromium')}`,
    // The program's window: 1180×760, centred on the screen.
    `--app=${side.url + file}`,
    '--window-size=1180,760',
    '--window-position=50,20',
  ];
  return { process: spawn('/usr/bin/chromium', args, options), home };
}

/** Ends a launched side and everything below it. */
export async function endSide(launched) {
  const child = launched.process;
  if (child.exitCode === null) {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      child.kill();
    }
    const gone = new Promise((resolve) => child.once('exit', resolve));
    if ((await Promise.race([gone.then(() => true), sleep(5000).then(() => false)])) === false) {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
  }
  spawnSync('rm', ['-rf', launched.home.root]);
}

export { nowMs, sleep };
