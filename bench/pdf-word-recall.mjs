// Run by hand: node bench/pdf-word-recall.mjs FILE.pdf... [--tree ROOT]
// How many of the words pdftotext -raw reads from each file the engine reads
// too (word recall), comparing words after NFKC and without bidirectional
// controls. "exact" counts a reference word once per equal word of ours;
// "within" counts it when it lies inside a word of ours, for pages where
// pdftotext itself cuts words apart. `--tree` reads with another checkout's engine.
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const args = process.argv.slice(2);
const treeAt = args.indexOf('--tree');
const tree = treeAt >= 0 ? args.splice(treeAt, 2)[1] : fileURLToPath(new URL('..', import.meta.url));
const { openPdf } = await import(`${tree}/tests/web/support/node-pdf.js`);
const normal = (text) => text.replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu, '').normalize('NFKC');

for (const file of args) {
  const book = await openPdf(readFileSync(file));
  const reference = [];
  const ours = [];
  for (let page = 0; page < book.pageCount; page += 1) {
    const text = execFileSync('pdftotext', ['-raw', '-enc', 'UTF-8', '-f', String(page + 1), '-l', String(page + 1), file, '-'], { encoding: 'utf8' });
    reference.push(...normal(text).split(/\s+/u).filter(Boolean));
    ours.push(...(await book.words(page)).map((word) => normal(word[4])));
  }
  book.destroy();
  const left = new Map();
  for (const word of ours) left.set(word, (left.get(word) ?? 0) + 1);
  let exact = 0;
  for (const word of reference) {
    if ((left.get(word) ?? 0) > 0) {
      exact += 1;
      left.set(word, left.get(word) - 1);
    }
  }
  const within = reference.filter((word) => ours.some((our) => our.includes(word))).length;
  const share = (count) => `${(count / reference.length).toFixed(3)} (${count}/${reference.length})`;
  console.log(`${file}: exact ${share(exact)}, within ${share(within)}; ${ours.length} words of ours`);
}
