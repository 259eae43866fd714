// Run by hand: node bench/reader/pdf-first-pages.mjs [file.pdf | folder …] [--rounds N] [--limit seconds] [--before <checkout>]
// The engine's first page of each PDF under node against poppler's
// `pdftoppm -r 150 -f 1 -l 1`. Without files it takes the one-page PDFs of
// the repository's test fixtures; a folder given stands for all its PDFs.
//
// Each run is a process of its own. The engine's process imports PDF.js,
// the engine and the canvases before its clock starts, as the reader has
// them loaded when a book opens, then times reading the file, opening it with
// the limits the reader's engine worker sets PDF.js, and its first page image
// as the reader asks for it (2000 px on the long side, encoded as JPEG), or
// the failure the reader shows in its place, named after the time.
// pdftoppm is timed from its start to its end (PPM out).
// The sides take turns file by file, the order swapped every round; the
// medians are reported with the load average before and after each file.
// `--before` adds the engine of another checkout's sources (a worktree of
// an older commit, with its node_modules) as a third side.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { basename, join, relative, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { alternate, median, repoRoot } from '../support/sides.mjs';

const load = () => loadavg()[0].toFixed(1);

if (process.argv[2] === '--side') {
  // One engine run, opened with the limits the reader's engine worker gives
  // PDF.js: answers the milliseconds to its first page image, or to the
  // failure the reader shows in its place, as JSON.
  const [, , , root, file] = process.argv;
  const { nodeCanvasKit, nodeDocumentOptions } = await import(join(root, 'tests/web/support/node-pdf.js'));
  const [{ loadPdf }, { pdfjsLimits }] = await Promise.all([import(join(root, 'web/src/pdf/pdf-book.js')), import(join(root, 'web/src/pdf/page-limits.js'))]);
  await Promise.all([import(join(root, 'node_modules/pdfjs-dist/legacy/build/pdf.mjs')), import(join(root, 'web/src/pdf/document-pages.js'))]);
  const start = performance.now();
  let failure = null;
  try {
    const book = await loadPdf(new Uint8Array(readFileSync(file)), { canvasKit: nodeCanvasKit, documentOptions: { ...nodeDocumentOptions, ...pdfjsLimits } });
    await book.pageURL(0).catch((error) => (failure = error));
  } catch (error) {
    failure = error;
  }
  process.stdout.write(JSON.stringify({ ms: performance.now() - start, failure: failure && (failure.name ?? String(failure)) }));
  process.exit(0);
}

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const [value] = args.splice(at, 2).slice(1);
  return value;
};
const rounds = Number(option('--rounds', 3));
const limit = Number(option('--limit', 120)) * 1000;
const before = option('--before', null);

const pdfsIn = (folder) =>
  readdirSync(folder, { recursive: true })
    .map(String)
    .filter((name) => name.toLowerCase().endsWith('.pdf'))
    .sort()
    .map((name) => join(folder, name));

function pageCount(file) {
  const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' });
  const pages = /^Pages:\s+(\d+)/m.exec(info.stdout ?? '')?.[1];
  return pages ? Number(pages) : null;
}

const files = args.length
  ? args.flatMap((path) => (statSync(path).isDirectory() ? pdfsIn(path) : [resolve(path)]))
  : pdfsIn(join(repoRoot, 'tests/fixtures')).filter((file) => pageCount(file) === 1);

/**
 * Runs a command to its end or the limit.
 * @returns {Promise<{ms: number, outcome: string}>} the engine's own figure, else the wall time; the outcome is
 *   "drawn", "limit", "failed" or the name of the engine's failure the reader shows in the page's place
 */
function timed(command, commandArgs) {
  return new Promise((done) => {
    const start = performance.now();
    const child = spawn(command, commandArgs, { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    let killed = false;
    child.stdout.on('data', (chunk) => (out += chunk));
    const timer = setTimeout(() => {
      killed = true;
      child.kill('SIGKILL');
    }, limit);
    child.on('close', (code) => {
      clearTimeout(timer);
      const wall = performance.now() - start;
      if (killed) return done({ ms: limit, outcome: 'limit' });
      if (code !== 0) return done({ ms: wall, outcome: 'failed' });
      if (command !== process.execPath) return done({ ms: wall, outcome: 'drawn' });
      const { ms, failure } = JSON.parse(out);
      done({ ms, outcome: failure ?? 'drawn' });
    });
  });
}

const folder = mkdtempSync(join(tmpdir(), 'pagora-first-pages-'));
const self = fileURLToPath(import.meta.url);
const engineSide = (name, root) => ({ name, run: (file) => timed(process.execPath, [self, '--side', root, file]) });
const sides = [
  ...(before ? [engineSide('before', resolve(before))] : []),
  engineSide(before ? 'after' : 'engine', repoRoot),
  { name: 'pdftoppm', run: (file) => timed('pdftoppm', ['-r', '150', '-f', '1', '-l', '1', file, join(folder, 'page')]) },
];

/** The median of a side's runs: past the limit when any run was; a failure the engine shows is named. */
function summary(runs) {
  if (runs.some((run) => run.outcome === 'limit')) return { text: `>${limit / 1000} s`, ms: null };
  const answered = runs.filter((run) => run.outcome !== 'failed');
  if (answered.length === 0) return { text: 'failed', ms: null };
  const ms = median(answered.map((run) => run.ms));
  const shown = [...new Set(answered.map((run) => run.outcome).filter((outcome) => outcome !== 'drawn'))];
  const notes = [...shown, ...(answered.length < runs.length ? ['some failed'] : [])];
  return { text: `${(ms / 1000).toFixed(2)} s${notes.length ? ` (${notes.join(', ')})` : ''}`, ms };
}

console.log(`${files.length} files, ${rounds} rounds, medians; limit ${limit / 1000} s a run`);
console.log(['file', 'pages', ...sides.map((side) => side.name), ...sides.slice(0, -1).map((side) => `${side.name} ÷ pdftoppm`), 'load'].join('\t'));
try {
  for (const file of files) {
    const loadBefore = load();
    const times = new Map(sides.map((side) => [side, []]));
    for (const { side } of alternate(sides, rounds)) times.get(side).push(await side.run(file));
    const medians = sides.map((side) => summary(times.get(side)));
    const poppler = medians.at(-1).ms;
    const ratios = medians.slice(0, -1).map(({ ms }) => (ms === null || !poppler ? '–' : (ms / poppler).toFixed(1)));
    const name = file.startsWith(repoRoot) ? relative(repoRoot, file) : basename(file);
    console.log([name, pageCount(file) ?? '?', ...medians.map(({ text }) => text), ...ratios, `${loadBefore} → ${load()}`].join('\t'));
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
