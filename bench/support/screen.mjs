// What the benchmarks that look at the screen share: an X server of their own
// (Xvfb, 1280×800, white root, so that no program of another engineer draws
// on it), the watcher that grabs it every few milliseconds
// (tests/support/screen-watch.mjs), the one rule by which a screen shows a page, the launch of each side (this
// program, evince, the build's page in Debian's Chromium), the memory of a
// process tree and the eviction of files from the page cache for cold runs.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { homeEnvironment } from '../../tests/e2e/support/app.mjs';
import { nowMs, watchScreen } from '../../tests/support/screen-watch.mjs';
import { descendants } from './process-memory.mjs';

export const screenSize = { width: 1280, height: 800 };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
 * The one rule by which a screen shows a page, the same for every side: of the
 * frames since `from`, the first whose ink (pixels darker than 96 in every
 * channel) reaches half the ink of the screen once it keeps still, and from
 * which on it stays there. A window's own buttons and labels are far less ink
 * than a page of text, a side panel of small pages that fills in later does
 * not hide the page shown before it, and a screen shown before the page (a
 * library, for a book whose page holds little ink) does not count as it.
 */
export function firstPageFrame(frames, from, settled) {
  const half = settled.ink * 0.5;
  let first;
  for (const frame of frames) {
    if (frame.time < from) continue;
    if (frame.ink < half) first = undefined;
    else first ??= frame;
  }
  return first;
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

/** Removes a home made by sideHome. */
export function dropHome(home) {
  spawnSync('rm', ['-rf', home.root]);
}

/**
 * Starts one side on `display` showing `file` (a path, or for Chromium the
 * URL path of the served book): answers the process. Without `shared` the
 * launch gets a fresh home that endSide removes; with one (a second launch
 * by the same user, its caches kept) the caller removes it with dropHome.
 * @param {{kind: 'pagora'|'evince'|'chromium', program?: string, url?: string}} side
 */
export function launchSide(side, display, file, env = {}, shared = undefined) {
  const home = shared ?? sideHome();
  const environment = { ...homeEnvironment(home), DISPLAY: display, NO_AT_BRIDGE: '1', ...env };
  delete environment.WAYLAND_DISPLAY;
  const options = { env: environment, stdio: 'ignore', detached: true };
  const owned = shared === undefined;
  if (side.kind === 'pagora') return { process: spawn(side.program, [file], options), home, owned };
  if (side.kind === 'evince') return { process: spawn('evince', [file], options), home, owned };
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
  return { process: spawn('/usr/bin/chromium', args, options), home, owned };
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
  if (launched.owned) dropHome(launched.home);
}

export { nowMs, sleep, watchScreen };
