// A book of one long chapter of short paragraphs dropped on the real window
// (WebKitGTK under Xvfb) and made into a book the way a user makes it: read,
// converted, laid out in parts, joined, saved and opened. While it is made a
// timer of the page ticks every 10 ms and notes every hold of its thread over
// 100 ms, with the progress shown then and the commands to the program in
// flight; the driver asks the page a script every 100 ms. Reported per run:
// the longest hold and when it came, the slowest script answer, the time to
// the open book, the web process's peak memory, the book's size and the load.
//
// usage (after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/create/long-chapter-window.mjs [--mb 20] [--runs N] [--limit seconds]
// `--program path` runs that program alone; with BENCH_BEFORE=<folder kept by
// bench/support/keep-build.sh> the kept program runs too, in turn with this one.
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { freshHome, launchApp, removeHome } from '../../tests/e2e/support/app.mjs';
import { dragOntoWindow, pause } from '../../tests/e2e/support/window-actions.mjs';
import { longChapterEpub } from '../../tests/web/support/epub-fixture.js';
import { descendants, residentBytes } from '../support/process-memory.mjs';
import { alternate, benchSides } from '../support/sides.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const runs = Number(option('--runs', 1));
const megabytes = Number(option('--mb', 20));
const limitSeconds = Number(option('--limit', 900));

const load = () => loadavg().map((value) => value.toFixed(1)).join(' ');

const startWatch = `(() => {
  const watch = { holds: [], last: performance.now(), started: performance.now() };
  const shown = () => (document.querySelector('.library')?.innerText.match(/Creating… \\d+%/)?.[0] ?? '') + (document.querySelector('.reader') ? ' reader' : '');
  watch.timer = setInterval(() => {
    const now = performance.now();
    const held = now - watch.last;
    if (held > 100) watch.holds.push([watch.last - watch.started, held, shown()]);
    watch.last = now;
  }, 10);
  // The calls that the web view runs on this thread in one piece, timed: a
  // hold that none of them covers is the converter's own script (or the engine's collector).
  watch.calls = [];
  const timing = (call, label) =>
    function (...rest) {
      const from = performance.now();
      try {
        return call.apply(this, rest);
      } finally {
        const to = performance.now();
        if (to - from > 20) watch.calls.push([label, from - watch.started, to - watch.started]);
      }
    };
  const timed = (owner, name, label) => {
    owner.prototype[name] = timing(owner.prototype[name], label);
  };
  timed(DOMParser, 'parseFromString', 'parse');
  timed(XMLSerializer, 'serializeToString', 'serialise');
  timed(Worker, 'postMessage', 'post to a worker');
  timed(Response, 'arrayBuffer', 'answer bytes');
  const accessor = (owner, name, label, part) => {
    const described = Object.getOwnPropertyDescriptor(owner.prototype, name);
    Object.defineProperty(owner.prototype, name, { ...described, [part]: timing(described[part], label) });
  };
  accessor(MessageEvent, 'data', 'message from a worker', 'get');
  accessor(Element, 'innerHTML', 'markup set', 'set');
  performance.setResourceTimingBufferSize(100000);
  performance.clearResourceTimings();
  window.__holds = watch;
  return true;
})()`;
// The holds and the program's commands (with when they ran), in ms since the drop.
const stopWatch = `(() => {
  const watch = window.__holds;
  clearInterval(watch.timer);
  const commands = performance.getEntriesByType('resource').filter((entry) => entry.startTime >= watch.started && !/\\/assets\\//.test(entry.name))
    .map((entry) => [decodeURIComponent(entry.name.split('/').pop()), entry.startTime - watch.started, entry.responseEnd - watch.started]);
  return { holds: watch.holds, commands: [...commands, ...watch.calls] };
})()`;
const state = `return { reader: !!document.querySelector('.reader iframe'), toast: document.querySelector('#app-toast.visible')?.textContent ?? null };`;

/** The pages of a PDF as poppler counts them, to tell that two builds made the same book. */
function pageCount(path) {
  try {
    return /^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8' }))[1];
  } catch {
    return '?';
  }
}

async function measure(program, path) {
  const home = freshHome();
  const app = await launchApp({ home, program });
  const web = () => descendants(app.driverProcess.pid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  try {
    const { driver } = app;
    await driver.wait(() => driver.executeScript("return !!document.querySelector('.library .add-tile');"), 30000);
    await pause(1500);
    const loadBefore = load();
    await driver.executeScript(`return ${startWatch}`);
    await dragOntoWindow(path);
    const started = Date.now();
    let peak = 0;
    const sampler = setInterval(() => {
      for (const pid of web()) peak = Math.max(peak, residentBytes(pid));
    }, 250);
    let slowest = [0, 0];
    let last = null;
    try {
      while (Date.now() - started < limitSeconds * 1000) {
        const asked = Date.now();
        last = await driver.executeScript(state);
        const took = Date.now() - asked;
        if (took > slowest[0]) slowest = [took, (asked - started) / 1000];
        if (last.reader || last.toast) break;
        await pause(100);
      }
    } finally {
      clearInterval(sampler);
    }
    const seconds = (Date.now() - started) / 1000;
    const { holds, commands } = await driver.executeScript(`return ${stopWatch}`);
    const saved = join(home.home, 'Documents', 'Pagora');
    const books = (() => {
      try {
        return readdirSync(saved).map((name) => `${name} ${(statSync(join(saved, name)).size / 1e6).toFixed(1)} MB, ${pageCount(join(saved, name))} pages`);
      } catch {
        return [];
      }
    })();
    const longest = holds.reduce((best, hold) => (hold[1] > (best?.[1] ?? 0) ? hold : best), null);
    const during = (hold) => commands.filter(([, from, to]) => from <= hold[0] + hold[1] && to >= hold[0]).map(([name, from, to]) => `${name} ${(to - from).toFixed(0)} ms`).join(', ');
    const lines = [`${last?.reader ? 'opened' : last?.toast ? `message "${last.toast}"` : 'not finished'} after ${seconds.toFixed(1)} s, ${books.join(', ') || 'no book saved'}; web process peak ${(peak / 2 ** 20).toFixed(0)} MB; load ${loadBefore} → ${load()}`];
    lines.push(`  longest hold ${longest ? `${longest[1].toFixed(0)} ms at ${(longest[0] / 1000).toFixed(1)} s, "${longest[2]}"${during(longest) ? `, during ${during(longest)}` : ''}` : 'none over 100 ms'}; slowest script answer ${slowest[0]} ms at ${slowest[1].toFixed(1)} s`);
    const large = holds.filter((hold) => hold[1] >= 250).sort((a, b) => b[1] - a[1]).slice(0, 8);
    for (const hold of large) lines.push(`    ${hold[1].toFixed(0)} ms at ${(hold[0] / 1000).toFixed(1)} s "${hold[2]}"${during(hold) ? ` during ${during(hold)}` : ''}`);
    lines.push(`  holds over 100 ms: ${holds.length}; commands: ${commands.filter(([name]) => !['files_exist', 'parse', 'serialise', 'post to a worker', 'answer bytes', 'message from a worker', 'markup set'].includes(name)).map(([name, from, to]) => `${name} ${(from / 1000).toFixed(1)}–${(to / 1000).toFixed(1)} s`).slice(-6).join(', ')}`);
    return lines.join('\n');
  } finally {
    await app.quit().catch(() => {});
    removeHome(home);
  }
}

const folder = freshHome();
const path = join(folder.root, 'One Long Chapter.epub');
writeFileSync(path, await longChapterEpub(megabytes * 1024 * 1024));
console.log(`${megabytes} MB chapter, EPUB of ${(statSync(path).size / 1e3).toFixed(0)} KB`);
const programs = args.includes('--program') ? [{ name: option('--program'), program: option('--program') }] : benchSides();
try {
  for (const { round, side } of alternate(programs, runs)) console.log(`run ${round + 1}, ${side.name}: ${await measure(side.program, path)}`);
} finally {
  removeHome(folder);
}
