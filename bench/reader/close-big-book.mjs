// Closing a big book in the real window: a book made in the window from an
// EPUB (`--epub <file>`, e.g. the 11 MB Devanagari one), or a generated PDF
// of many pages opened from the library (`--pages N`). The book is closed as
// a user would, by a later launch handing over another book, and for a
// minute after the close the benchmark reports, every half second, the web
// process's memory mappings (lines of /proc/PID/maps) and resident memory,
// and how long the page takes to answer a script (a frozen page answers
// late or never). While the book is made it notes the mappings and resident
// memory every 2 s (`makingTrace`, every tenth sample) and their peak, with
// when it came and how many script workers (layout workers) ran then, and
// every change of that number (`workerChanges`, with the mappings then).
//
// usage (after scripts/build.sh; BENCH_BEFORE compares a kept build, see
// bench/support/keep-build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" nice node bench/reader/close-big-book.mjs --pages 100000
//   xvfb-run -a -s "-screen 0 1280x800x24" nice node bench/reader/close-big-book.mjs --epub book.epub
// --side before (or after) runs one side only; --watch S watches S seconds;
// --smaps says where the mappings lie before the close and at their peak after it.
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { basename, join } from 'node:path';
import { spawn } from 'node:child_process';
import { freshHome, homeEnvironment, launchApp, removeHome } from '../../tests/e2e/support/app.mjs';
import { descendantsOf, isRunning, programPidOf } from '../../tests/e2e/support/processes.mjs';
import { repeatedPagePdf } from '../../tests/web/support/repeated-page-pdf.js';
import { textPages } from '../../tests/web/support/pdf-fixtures.js';
import { sleep } from '../support/drive.mjs';
import { benchSides } from '../support/sides.mjs';
import { mappingRuns, megabytes, residentBytes } from '../support/process-memory.mjs';
import { startStallMonitor } from '../support/stall-monitor.mjs';

const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : null;
};
const epub = option('--epub');
const pages = Number(option('--pages') ?? 0);
const watchSeconds = Number(option('--watch') ?? 60);
const breakdown = args.includes('--smaps');
if (!epub && !pages) throw new Error('name a book: --epub <file> or --pages N');
const answerCap = 5000;
// "library" (the reader's Library button) or "launch" (a later launch hands over another book).
const closeBy = option('--close') ?? (epub ? 'launch' : 'library');

const entry = (id, path, name, pageCount) => ({
  id, path, name, pageCount, lastPage: 0, lastOpened: '2026-01-01T00:00:00Z', coverAspect: 0.75, isFavorite: false, bookmarks: [], highlights: [],
});

const mappings = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n').length - 1;
  } catch {
    return 0;
  }
};

/** How many script workers run in the web process: its threads of that name. */
const workerThreads = (pid) => {
  try {
    return readdirSync(`/proc/${pid}/task`).filter((task) => readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').startsWith('WebCore: Worker')).length;
  } catch {
    return 0;
  }
};

function webProcessOf(driverPid, side) {
  const program = programPidOf(driverPid, side.program);
  const found = descendantsOf(program).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  return { program, web: found[0] };
}

/** A later launch of the side's program in `home`; answers its exit code. */
const launchAgain = (side, home, paths) =>
  new Promise((done) => {
    const later = spawn(side.program, paths, { env: homeEnvironment(home), stdio: 'ignore' });
    later.on('error', () => done('failed'));
    later.on('exit', (code) => done(code));
  });

async function runSide(side) {
  const home = freshHome();
  const other = join(home.root, 'Other.pdf');
  writeFileSync(other, await textPages([{ lines: [{ text: 'The next book.', x: 60, y: 700, size: 20 }] }]));
  const entries = [];
  if (pages) {
    const huge = join(home.root, 'Huge.pdf');
    writeFileSync(huge, repeatedPagePdf(pages));
    entries.push(entry('EH', huge, 'Huge', pages));
  }
  const data = join(home.data, 'app.pagora.desktop');
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'history.json'), JSON.stringify(entries));
  writeFileSync(join(data, 'collections.json'), '[]');
  const app = await launchApp({ home, program: side.program });
  let program = null;
  let web = null;
  const look = (script, timeout) => app.driver.wait(() => app.driver.executeScript(`return ${script}`).catch(() => false), timeout);
  const result = { side: side.name };
  try {
    ({ program, web } = webProcessOf(app.driverProcess.pid, side));
    await look(`!!document.querySelector('.library .add-tile')`, 60000);
    const opened = Date.now();
    if (pages) await app.driver.executeScript(`document.querySelector('.book-card[data-entry="EH"] [data-open]').click()`);
    else await launchAgain(side, home, [epub]);
    // While the book is made (or opened), the mappings every 2 s.
    let making = true;
    const madeTrace = [];
    const workerChanges = [];
    let workersSeen = -1;
    result.mapsMakingPeak = 0;
    const watchMaking = (async () => {
      while (making) {
        const maps = mappings(web);
        const workers = workerThreads(web);
        const at = ((Date.now() - opened) / 1000).toFixed(0);
        if (workers !== workersSeen) workerChanges.push(`${at}s:${workers}w/${maps}`);
        workersSeen = workers;
        if (maps > result.mapsMakingPeak) {
          if (breakdown) result.smapsMaking = mappingRuns(web);
          result.mapsMakingPeakAt = `${at}s, ${workers} workers`;
        }
        result.mapsMakingPeak = Math.max(result.mapsMakingPeak, maps);
        madeTrace.push(`${at}s:${maps}/${megabytes(residentBytes(web)).toFixed(0)}M/${workers}w`);
        await sleep(2000);
      }
    })();
    await look(`!!document.querySelector('.reader.ready')`, 3600000);
    making = false;
    await watchMaking;
    result.makingTrace = madeTrace.filter((_, i) => i % 10 === 0).join(' ');
    result.workerChanges = workerChanges.join(' ');
    result.open = (Date.now() - opened) / 1000;
    result.pagesOpen = await app.driver.executeScript(`return document.querySelector('.reader')?.innerText.match(/of (\\d+)/)?.[1] ?? null`);
    await sleep(3000);
    result.mapsBefore = mappings(web);
    result.rssBefore = megabytes(residentBytes(web));
    if (breakdown) result.smapsBefore = mappingRuns(web);

    await app.driver.executeScript(`return ${startStallMonitor}`);
    const closed = Date.now();
    const handing = closeBy === 'launch'
      ? launchAgain(side, home, [other])
      : app.driver.executeScript(`document.querySelector('.reader-toolbar [data-action="library"]').click()`).then(() => 0);
    let peakMaps = result.mapsBefore;
    let peakRss = 0;
    let slowest = 0;
    let probe = null;
    const samples = [];
    while (Date.now() - closed < watchSeconds * 1000) {
      if (!probe) {
        const asked = Date.now();
        probe = { asked, done: false };
        const current = probe;
        app.driver.executeScript('return 1').then(
          () => { current.done = true; slowest = Math.max(slowest, Date.now() - current.asked); },
          () => { current.done = true; },
        );
      }
      await sleep(500);
      const waited = Date.now() - probe.asked;
      if (probe.done) probe = null;
      else slowest = Math.max(slowest, waited);
      const maps = mappings(web);
      const rss = megabytes(residentBytes(web));
      if (breakdown && maps > peakMaps) result.smapsPeak = mappingRuns(web);
      peakMaps = Math.max(peakMaps, maps);
      peakRss = Math.max(peakRss, rss);
      samples.push(`${((Date.now() - closed) / 1000).toFixed(1)}s:${maps}`);
    }
    result.mapsPeak = peakMaps;
    result.mapsEnd = mappings(web);
    result.rssPeak = peakRss;
    result.rssEnd = megabytes(residentBytes(web));
    result.slowestAnswerMs = slowest;
    result.answering = probe === null;
    result.closedBy = closeBy;
    result.title = await Promise.race([
      app.driver.executeScript(`return document.title`).catch(() => null),
      sleep(answerCap).then(() => null),
    ]);
    result.longestStallMs = await Promise.race([
      app.driver.executeScript(`clearInterval(window.stallMonitor.timer); return Math.round(window.stallMonitor.longest)`).catch(() => null),
      sleep(answerCap).then(() => null),
    ]);
    result.releases = await Promise.race([
      app.driver.executeScript(`return window.__PAGORA_MEMORY__?.releases?.() ?? null`).catch(() => null),
      sleep(answerCap).then(() => null),
    ]);
    result.handedOver = await Promise.race([handing, sleep(answerCap).then(() => 'waiting')]);
    result.trace = samples.filter((_, i) => i % 10 === 9).join(' ');
  } finally {
    await Promise.race([app.quit().catch(() => {}), sleep(15000)]);
    // A frozen page keeps the program (and its web process) from ending: end
    // this launch's own processes.
    for (const pid of [program, web]) {
      if (pid && isRunning(pid)) {
        result.leftRunning = (result.leftRunning ?? '') + ` ${pid}`;
        try { process.kill(pid, 'SIGKILL'); } catch {}
      }
    }
    app.driverProcess.kill();
    removeHome(home);
  }
  return result;
}

console.log(`closing ${epub ? `the book made of ${basename(epub)}` : `a ${pages}-page PDF`}; load average ${loadavg().map((v) => v.toFixed(1)).join(' ')}`);
const only = option('--side');
for (const side of benchSides().filter((side) => !only || side.name === only)) {
  const result = await runSide(side);
  console.log(JSON.stringify(result));
}
console.log(`load average ${loadavg().map((v) => v.toFixed(1)).join(' ')}`);
