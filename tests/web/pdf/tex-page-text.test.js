// Page text of PDFs made by TeX (tests/fixtures/tex, remade by its script):
// the words read like pdftotext reads the PDF that has Unicode maps, also
// where the fonts have no Unicode map at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { openPdf } from '../support/node-pdf.js';
import { joinWords } from '../../../web/src/text/cjk-text.js';

const fixture = (name) => fileURLToPath(new URL(`../../fixtures/tex/${name}`, import.meta.url));

/**
 * pdftotext's text in one line. It writes the solidus of ≠ before the "="
 * ("̸="); Unicode puts a combining mark after its base, which makes one "≠".
 */
function referenceText(file) {
  const text = execFileSync('pdftotext', ['-raw', '-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
  return text
    .replace(/(\p{M}+)(\P{M})/gu, (whole, mark, base, at) => (at === 0 || /\s/u.test(text[at - 1]) ? base + mark : whole))
    .normalize('NFC')
    .split(/\s+/u)
    .filter(Boolean)
    .join(' ');
}

async function pageWords(file) {
  const book = await openPdf(readFileSync(file));
  try {
    return await book.words(0);
  } finally {
    book.destroy();
  }
}

const reference = referenceText(fixture('tex-text.pdf'));

test('the reference reading holds the composed names, the signs and the quotes', () => {
  for (const part of ['Timothée Bröker', 'François', 'Zoë', 'Škoda', 'Dvořák', 'Erdős', 'Ångström', 'Émile', 'a ≠ b', 'x ≮ y', '“the sum', 'here’.', 'Chapter one . . .']) {
    assert.ok(reference.includes(part), part);
  }
});

const variants = [
  ['with Unicode maps', 'tex-text.pdf'],
  ['without Unicode maps: names of the fonts’ own encodings', 'tex-text-builtin.pdf'],
  ['through dvips: encodings of their own in the document', 'tex-text-dvips.pdf'],
];

for (const [name, file] of variants) {
  test(`TeX page text reads like pdftotext: ${name}`, async () => {
    const words = await pageWords(fixture(file));
    assert.equal(joinWords(words.map((word) => word[4])), reference);
  });
}

test('a composed word has one box from its first letter to its last', async () => {
  const words = await pageWords(fixture('tex-text.pdf'));
  const find = (text) => words.find((word) => word[4] === text);
  const [timothee, broker, not] = [find('Timothée'), find('Bröker'), find('≠')];
  assert.ok(timothee && broker && not);
  // Timothée ends where Bröker's word space begins, and the sign has a box of its own.
  assert.ok(timothee[0] + timothee[2] < broker[0] && broker[0] - (timothee[0] + timothee[2]) < 0.02);
  assert.ok(timothee[2] > 0.06 && timothee[2] < 0.1, `width ${timothee[2]}`);
  assert.ok(not[2] > 0 && not[3] > 0);
});
