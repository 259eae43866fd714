// Run by hand: node bench/pdf-words.mjs [tree] [rounds]
// Times reading the words of every page of a 40-page text PDF made here
// (40 lines a page in two fonts) with the engine of a checkout, by default
// this one; give another checkout's root (for example the main one) as
// `tree` to time its engine on the same file. Prints the word count, the
// median of the rounds and the load average.
import { loadavg } from 'node:os';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

const tree = process.argv[2] ?? fileURLToPath(new URL('..', import.meta.url));
const rounds = Number(process.argv[3] ?? 5);
const { openPdf } = await import(`${tree}/tests/web/support/node-pdf.js`);
const { textPages } = await import(`${tree}/tests/web/support/pdf-fixtures.js`);

const line = (page, index) => ({
  text: `Line ${index} of page ${page}: the quick brown fox jumps over the lazy dog.`,
  x: 40,
  y: 760 - index * 18,
  size: 11,
  font: index % 3 ? 'Helvetica' : 'TimesRoman',
});
const bytes = await textPages(Array.from({ length: 40 }, (_, page) => ({ lines: Array.from({ length: 40 }, (_, index) => line(page, index)) })));

const times = [];
let words = 0;
for (let round = 0; round < rounds; round += 1) {
  const book = await openPdf(bytes);
  const start = performance.now();
  words = 0;
  for (let page = 0; page < book.pageCount; page += 1) words += (await book.words(page)).length;
  times.push(performance.now() - start);
  book.destroy();
}
times.sort((a, b) => a - b);
console.log(`${tree}: ${words} words, median ${Math.round(times[Math.floor(times.length / 2)])} ms for 40 pages, load ${loadavg()[0].toFixed(1)}`);
