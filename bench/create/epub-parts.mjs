// The stages of making a book of an EPUB, in node on one thread: reading the
// archive and its chapters (jsdom's parsers, slower than the web view's), the
// layout of each part with the processor time it took, and the join. The
// parts are laid out one after the other with the font files kept from one to
// the next, as one layout worker does; in the window several workers share
// them. Reported with the load average.
//
// usage (needs the fonts of scripts/install-deps.sh):
//   node bench/create/epub-parts.mjs [--part-markup characters] file.epub
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { loadavg } from 'node:os';
import { JSDOM } from 'jsdom';
import { epubToPDF, partMarkup } from '../../web/src/create/epub-to-pdf.js';
import { joinPdfs, layoutPdf } from '../../web/src/create/pdf-layout.js';
import { loadHtmlToPdfmake } from '../../web/src/create/pdfmake-kit.js';
import { systemFonts } from '../../tests/web/support/system-fonts.js';
import { nodeDecodeImage } from '../../tests/web/support/epub-fixture.js';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const markup = Number(option('--part-markup', partMarkup));
const [file] = args;
if (!file) throw new Error('usage: node bench/create/epub-parts.mjs [--part-markup characters] file.epub');

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;
const cpuSeconds = (used) => `${((used.user + used.system) / 1e6).toFixed(1)} s`;
const { window } = new JSDOM('');
const htmlToPdfmake = await loadHtmlToPdfmake();
const fontCache = new Map();
const started = performance.now();
let readAt = null;
let layoutMs = 0;
let parts = 0;
const loadBefore = loadavg().map((value) => value.toFixed(2)).join(' ');
const { pdf } = await epubToPDF(new Uint8Array(readFileSync(file)), {
  window,
  decodeImage: nodeDecodeImage,
  htmlToPdfmake,
  limits: { partMarkup: markup },
  progress: (progress) => {
    if (readAt === null && progress >= 0.6 - 1e-9) readAt = performance.now();
  },
  renderPdf: async (definition) => {
    parts += 1;
    const number = parts;
    const chapters = definition.content.length;
    const cpu = process.cpuUsage();
    const from = performance.now();
    const { pdf: part } = await layoutPdf(definition, systemFonts, fontCache);
    const ms = performance.now() - from;
    layoutMs += ms;
    console.log(`part ${number}: ${chapters} chapters, ${seconds(ms)} (processor ${cpuSeconds(process.cpuUsage(cpu))}), ${(part.length / 1e6).toFixed(2)} MB`);
    return part;
  },
  joinPdfs: async (pdfs) => {
    const from = performance.now();
    const joined = await joinPdfs(pdfs);
    console.log(`join of ${pdfs.length} parts: ${seconds(performance.now() - from)}`);
    return joined;
  },
});
const total = performance.now() - started;
console.log(`${basename(file)}: ${seconds(total)} in all, of which layout ${seconds(layoutMs)} and the rest (archive, chapters, join) ${seconds(total - layoutMs)}; chapters read after ${readAt === null ? '-' : seconds(readAt - started)}; ${(pdf.length / 1e6).toFixed(1)} MB PDF; load average before ${loadBefore}, after ${loadavg().map((value) => value.toFixed(2)).join(' ')}`);
