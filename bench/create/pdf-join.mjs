// The join of a long book's parts, in node: the parts of a generated book
// are laid out once as the EPUB converter lays them out, then joined in turn
// by the byte-for-byte join and by pdf-lib (the object model), several
// rounds. Reported per way: median time, the processor time of the process
// and the growth of its resident memory, with the load average.
//
// usage: node bench/create/pdf-join.mjs [--chapters N] [--rounds N]
// (260 chapters of the epic's kind make three parts, about 12 MB of PDF)
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { JSDOM } from 'jsdom';
import { PDFDocument } from 'pdf-lib';
import { epubToPDF } from '../../web/src/create/epub-to-pdf.js';
import { layoutPdf } from '../../web/src/create/pdf-layout.js';
import { joinPlainPdfs } from '../../web/src/create/pdf-join.js';
import { loadHtmlToPdfmake } from '../../web/src/create/pdfmake-kit.js';
import { nodeDecodeImage } from '../../tests/web/support/epub-fixture.js';
import { writeProseEpub } from './epub-books.mjs';
import { median } from '../support/sides.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const chapters = option('--chapters', 260);
const rounds = option('--rounds', 3);

async function objectModelJoin(pdfs) {
  const joined = await PDFDocument.create();
  for (const bytes of pdfs) {
    const source = await PDFDocument.load(bytes);
    for (const page of await joined.copyPages(source, source.getPageIndices())) joined.addPage(page);
  }
  return joined.save();
}

const folder = mkdtempSync(join(tmpdir(), 'pagora-join-'));
const parts = [];
try {
  const path = join(folder, 'book.epub');
  await writeProseEpub(path, { chapters, paragraphs: 36, pictures: 2, title: 'Parts' });
  const fonts = { platform: 'linux', filesExist: async (paths) => paths.map(() => false), readFile: async (file) => readFileSync(file) };
  await epubToPDF(new Uint8Array(readFileSync(path)), {
    window: new JSDOM('').window,
    decodeImage: nodeDecodeImage,
    htmlToPdfmake: await loadHtmlToPdfmake(),
    renderPdf: async (definition) => {
      const { pdf } = await layoutPdf(definition, fonts);
      parts.push(pdf);
      return pdf;
    },
    joinPdfs: async () => new Uint8Array(),
  });
} finally {
  rmSync(folder, { recursive: true, force: true });
}

const size = parts.reduce((sum, pdf) => sum + pdf.length, 0);
console.log(`${parts.length} parts, ${(size / 1e6).toFixed(1)} MB; load average ${loadavg().map((value) => value.toFixed(2)).join(' ')}`);
const ways = { 'byte join': (pdfs) => joinPlainPdfs(pdfs), 'pdf-lib': objectModelJoin };
const figures = Object.fromEntries(Object.keys(ways).map((name) => [name, { seconds: [], processor: [], memory: [] }]));
for (let round = 0; round < rounds; round++) {
  const order = round % 2 ? Object.keys(ways).reverse() : Object.keys(ways);
  for (const name of order) {
    globalThis.gc?.();
    const rss = process.memoryUsage().rss;
    let peak = rss;
    const sampler = setInterval(() => (peak = Math.max(peak, process.memoryUsage().rss)), 20);
    const cpu = process.cpuUsage();
    const started = performance.now();
    const joined = await ways[name](parts);
    figures[name].seconds.push((performance.now() - started) / 1000);
    figures[name].processor.push(process.cpuUsage(cpu).user / 1e6);
    clearInterval(sampler);
    figures[name].memory.push((Math.max(peak, process.memoryUsage().rss) - rss) / 1e6);
    if (!joined?.length) throw new Error(`${name} gave no PDF`);
  }
}
const base = median(figures['pdf-lib'].seconds);
for (const [name, { seconds, processor, memory }] of Object.entries(figures)) {
  console.log(`${name}: ${median(seconds).toFixed(2)} s (${(median(seconds) / base).toFixed(3)} of pdf-lib), processor ${median(processor).toFixed(2)} s, memory +${median(memory).toFixed(0)} MB`);
}
console.log(`load average after ${loadavg().map((value) => value.toFixed(2)).join(' ')}`);
