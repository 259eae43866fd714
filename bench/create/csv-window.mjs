// Frame gaps in the real window (WebKitGTK under Xvfb) while a 5000-line CSV
// becomes a book, measured two ways for each program given, in turn and in
// one run, so that builds can be compared side by side:
//   - the whole flow: the CSV dropped on the window is converted, laid out and
//     saved (the Add tile shows its spinner), then opened in the reader;
//   - the conversion alone: the page's spreadsheet conversion called on the
//     file's bytes, without the drop, the saving or the reader.
//
// usage (after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/create/csv-window.mjs [program ...] [--runs N]
// The programs default to build/pagora.
import { join } from 'node:path';
import { freshHome, launchApp, programPath, removeHome } from '../../tests/e2e/support/app.mjs';
import { dragOntoWindow, pause } from '../../tests/e2e/support/window-actions.mjs';
import { gapLine, gapReport, startProbe, stopProbe, writeLedgerCsv } from './frame-gaps.mjs';

const args = process.argv.slice(2);
const runsAt = args.indexOf('--runs');
const runs = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 2;
const programs = args.length ? args : [programPath];

// The conversion alone, in the page: the converter module is found through
// the page's own script, as each build names its files.
const convertAlone = `
  const done = arguments[arguments.length - 1];
  (async () => {
    const script = [...document.scripts].map((s) => s.src).find((src) => /\\/index-[^/]+\\.js$/.test(src));
    const name = (await (await fetch(script)).text()).match(/document-converter-[\\w-]+\\.js/)[0];
    const converter = await import('/assets/' + name);
    const bytes = new Uint8Array(await window.__PAGORA__.invoke('read_file', { path: arguments[0] }));
    ${startProbe};
    await new Promise((resolve) => setTimeout(resolve, 300));
    window.__frameGaps.phase = 'converting';
    await converter.spreadsheetToPDF('/bench/Ledger.csv', bytes);
    window.__frameGaps.phase = 'after';
    await new Promise((resolve) => setTimeout(resolve, 300));
    return ${stopProbe};
  })().then(done, (error) => done(String(error)));`;

async function measure(program) {
  const home = freshHome();
  const csv = join(home.root, 'Ledger.csv');
  writeLedgerCsv(csv);
  const app = await launchApp({ home, program });
  try {
    const { driver } = app;
    await driver.wait(() => driver.executeScript("return !!document.querySelector('.library .add-tile');"), 20000);
    await pause(1500);
    const alone = await driver.executeAsyncScript(convertAlone, csv);
    if (typeof alone === 'string') throw new Error(alone);
    await pause(1000);
    await driver.executeScript(`return ${startProbe}`);
    await dragOntoWindow([csv]);
    await driver.wait(() => driver.executeScript("return !!document.querySelector('.reader.ready');"), 180000);
    await pause(500);
    const flow = await driver.executeScript(`return ${stopProbe}`);
    return `${gapReport(program, flow)}\n${gapLine(alone, 'converting')}`;
  } finally {
    await app.quit().catch(() => {});
    removeHome(home);
  }
}

for (let run = 1; run <= runs; run++) {
  for (const program of programs) console.log(`run ${run}, ${await measure(program)}`);
}
