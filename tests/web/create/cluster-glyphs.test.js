// Shaped words read back as the letters they were made from, by poppler and
// by the reader's own words (PDF.js): Devanagari vowel signs drawn before
// their consonant (कि), a reph drawn after the letters it precedes (धर्म),
// conjuncts and half forms (क्ष, ष्ण), and marks pulled back over their
// letter (कृ, ङ्क), which cut a word in two where the writer moved the text
// position for them, or at a mark that ends a word before a comma.
import '../support/document-dom.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { shapedClusters, splitBeforeMarks } from '../../../web/src/create/cluster-glyphs.js';
import { openPdf } from '../support/node-pdf.js';
import { bookEntries, xhtml, zipOf } from '../support/epub-fixture.js';
import { systemFonts } from '../support/system-fonts.js';

const codes = (text) => Array.from(text, (character) => character.codePointAt(0));
const glyph = (text) => ({ codePoints: codes(text) });
const still = { xAdvance: 500, xOffset: 0, yOffset: 0 };
const pulledBack = { xAdvance: 0, xOffset: -221, yOffset: 0 };
const over = { xAdvance: 0, xOffset: 0, yOffset: 0 };

test('a shaped word is cut into the shortest runs of glyphs that stand for runs of its letters', () => {
  const cases = [
    // [word, glyphs in drawing order, their places, clusters as [glyph range, letter range]]
    ['कि', ['ि', 'क'], [still, still], [[[0, 2], [0, 2]]]],
    ['धर्म', ['ध', 'म', 'र्'], [still, still, still], [[[0, 1], [0, 1]], [[1, 3], [1, 4]]]],
    ['क्षत्रिय', ['क्ष', 'ि', 'त्र', 'य'], [still, still, still, still], [[[0, 1], [0, 3]], [[1, 3], [3, 7]], [[3, 4], [7, 8]]]],
    // A mark moved over the letter before it goes with that letter.
    ['कृष', ['क', 'ृ', 'ष'], [still, pulledBack, still], [[[0, 2], [0, 2]], [[2, 3], [2, 3]]]],
    // So does a mark of no advance, drawn over the letter before it.
    ['तं', ['त', 'ं'], [still, over], [[[0, 2], [0, 2]]]],
    // A glyph that stands for no letter goes with the glyphs before it.
    ['ab', ['a', '', 'b'], [still, still, still], [[[0, 2], [0, 1]], [[2, 3], [1, 2]]]],
    ['off ', ['o', 'ff', ' '], [still, still, still], [[[0, 1], [0, 1]], [[1, 2], [1, 3]], [[2, 3], [3, 4]]]],
  ];
  for (const [word, glyphs, positions, expected] of cases) {
    const clusters = shapedClusters(codes(word), glyphs.map(glyph), positions);
    assert.deepEqual(clusters?.map((cluster) => [cluster.glyphs, cluster.letters]), expected, word);
  }
  // Glyphs that stand for other letters than the word's, or for fewer or more of them.
  for (const [word, glyphs] of [['\u0958', ['क', '\u093c']], ['ab', ['a']], ['a', ['a', 'b']], ['ab', ['b', 'c']]]) {
    assert.equal(shapedClusters(codes(word), glyphs.map(glyph), glyphs.map(() => still)), null, word);
  }
  // A cluster longer than allowed leaves the word as it was.
  assert.equal(shapedClusters(codes('abc'), ['c', 'b', 'a'].map(glyph), [still, still, still], 2), null);
});

test("a cluster's letters are cut before its first nonspacing mark, not before its first letter", () => {
  const cases = [
    ['कि', 'कि', ''],
    ['क्ष', 'क', '्ष'],
    ['त्रि', 'त', '्रि'],
    ['कृ', 'क', 'ृ'],
    ['ं', 'ं', ''],
    ['abc', 'abc', ''],
  ];
  for (const [letters, shown, marks] of cases) {
    const text = (list) => String.fromCodePoint(...list);
    assert.deepEqual(splitBeforeMarks(codes(letters)).map(text), [shown, marks], letters);
  }
});

const verses = [
  ['१', 'धर्मक्षेत्रे कुरुक्षेत्रे समवेता युयुत्सवः'],
  ['२', 'मामकाः पाण्डवाश्चैव किमकुर्वत सञ्जय'],
  ['३', 'श्रीकृष्ण अर्जुन दृष्ट्वा उत्तङ्क क्षत्रिय स्त्री'],
  // A word that ends in a mark, before a sign of another font.
  ['४', 'तस्मिन भरातॄणां विग्रहे देव गुह्ये; तदा नाशंसे विजयाय संजय'],
];
const devanagariWord = /^[\u0900-\u097f]+[;,]?$/u;

test('Devanagari verses of an EPUB read back as their letters, word by word, in poppler and in the reader', async () => {
  const body = verses.map(([number, line]) => `<span class="num" id="ln${number}">${number}</span><span class="lin">${line}</span><br/>`).join('');
  const epub = await zipOf(bookEntries({
    items: [['c1', 'one.xhtml', 'application/xhtml+xml'], ['css', 'book.css', 'text/css']],
    spine: ['c1'],
    files: {
      'one.xhtml': xhtml(body, '<link rel="stylesheet" href="book.css"/>'),
      // The verse number is set apart from the verse by a margin.
      'book.css': 'span.num { margin-left: 2em; margin-right: 1em; }',
    },
  }));
  const io = { ...systemFonts, readFile: async (path) => (path === '/t/Gita.epub' ? epub : systemFonts.readFile(path)) };
  const pdf = await filesToPDF(['/t/Gita.epub'], () => {}, {}, io);

  const expected = verses.flatMap(([, line]) => line.split(' '));
  const poppler = execFileSync('pdftotext', ['-enc', 'UTF-8', '-', '-'], { input: pdf }).toString().split(/\s+/).filter(Boolean);
  assert.deepEqual(poppler.filter((word) => devanagariWord.test(word) && !/^[०-९]+$/.test(word)), expected);
  const book = await openPdf(pdf);
  try {
    const words = (await book.words(0)).map((word) => word[4]);
    assert.deepEqual(words.filter((word) => !/^[०-९]+$/.test(word)), expected);
    // The verse number stands apart from the verse's first word, as on the EPUB's page.
    for (const [number, line] of verses) assert.equal(words[words.indexOf(number) + 1], line.split(' ')[0], number);
  } finally {
    book.destroy();
  }
});
