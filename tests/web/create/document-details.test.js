// No document is refused for a detail: each case below is a small document
// that once failed whole or came out wrong, checked in the book made of it
// (its text, and its page as poppler draws it).
import '../support/document-dom.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { JSDOM } from 'jsdom';
import { convertEpub } from '../../../web/src/create/epub-converter.js';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { bookEntries, nodeDecodeImage, xhtml, zipOf } from '../support/epub-fixture.js';
import { makeXlsx } from '../support/office-fixtures.js';
import { inkCount, inkOf, systemFonts } from '../support/system-fonts.js';

const encode = (text) => new TextEncoder().encode(text);
const { window } = new JSDOM('');
const pageText = (pdf) => execFileSync('pdftotext', ['-enc', 'UTF-8', '-layout', '-', '-'], { input: pdf }).toString();
const pageCount = (pdf) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', ['-'], { input: pdf }).toString())[1]);

/** An EPUB of XHTML chapters (file name → chapter file), made into a book. */
async function epubBook(chapters) {
  const names = Object.keys(chapters);
  const entries = bookEntries({ items: names.map((name, i) => [`c${i}`, name, 'application/xhtml+xml']), spine: names.map((_, i) => `c${i}`), files: chapters });
  const { pdf } = await convertEpub('/b/Book.epub', () => {}, await zipOf(entries), { window, decodeImage: nodeDecodeImage });
  return pdf;
}

/** A book of one document file, made as the creation flow makes it. */
function documentBook(path, bytes) {
  return filesToPDF([path], () => {}, {}, { ...systemFonts, readFile: async (wanted) => (wanted === path ? bytes : systemFonts.readFile(wanted)) });
}

/** Pixels of a page that are clearly blue, as links are drawn. */
function bluePixels(pdf) {
  const ppm = execFileSync('pdftoppm', ['-r', '50', '-f', '1', '-l', '1', '-'], { input: pdf, maxBuffer: 1 << 26 });
  const [header] = ppm.subarray(0, 40).toString('latin1').match(/^P6\s+\d+\s+\d+\s+\d+\s/);
  let count = 0;
  for (let at = header.length; at + 2 < ppm.length; at += 3) if (ppm[at + 2] > 150 && ppm[at] < 100 && ppm[at + 1] < 140) count++;
  return count;
}

test('chapters that share an id, and an HTML page that repeats one, are made whole', async () => {
  const pdf = await epubBook({
    'one.xhtml': xhtml('<h1 id="title">The First Chapter</h1><p id="p1">Words of the first.</p>'),
    'two.xhtml': xhtml('<h1 id="title">The Second Chapter</h1><p id="p1">Words of the second.</p><p><a href="#title">Back</a></p>'),
  });
  assert.match(pageText(pdf), /The First Chapter[^]*Words of the first\.[^]*The Second Chapter[^]*Words of the second\./);
  assert.equal(pageCount(pdf), 2);
  assert.ok(inkCount(inkOf(pdf, 2)) > 500);
  const page = await documentBook('/d/page.html', encode('<h1 id="a">Heading</h1><p id="a">Same id.</p><p id="a">And again.</p>'));
  assert.match(pageText(page), /Heading[^]*Same id\.[^]*And again\./);
});

test('a chapter without the XHTML namespace is read as XHTML: an empty anchor holds nothing', async () => {
  const chapter = '<?xml version="1.0" encoding="utf-8"?><html><head><title>t</title></head>' +
    '<body><p><a id="start"/>The first paragraph.</p><p>The second paragraph.</p><br/><p>The third.</p></body></html>';
  const pdf = await epubBook({ 'one.xhtml': chapter });
  assert.match(pageText(pdf), /The first paragraph\.\s+The second paragraph\.\s+The third\./);
  // Text swallowed by the anchor would be drawn as a blue link.
  assert.equal(bluePixels(pdf), 0);
  assert.ok(inkCount(inkOf(pdf)) > 300);
});

test('pictures that cannot be decoded or addressed are left out, and the chapter stays', async () => {
  const pdf = await epubBook({
    'one.xhtml': xhtml(
      '<p>Before the pictures.</p>' +
        '<p><img src="data:image/jp2;base64,AAAADGpQICANCocKAAAAFGZ0eXBqcDIg"/></p>' +
        '<p><img src="data:image/png;base64,bm90IGEgcGljdHVyZQ=="/></p>' +
        '<p><img src="../Images/bad%zzname.png"/></p>' +
        '<p>After the pictures.</p>',
    ),
  });
  assert.match(pageText(pdf), /Before the pictures\.\s+After the pictures\./);
  assert.equal(pageCount(pdf), 1);
});

test('a drawing without a size gets one, in a chapter and in an HTML page', async () => {
  const drawing = '<svg xmlns="http://www.w3.org/2000/svg"><rect x="0" y="0" width="300" height="150" fill="#000"/></svg>';
  const boxed = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 20"><rect width="40" height="20" fill="#000"/></svg>';
  const pdf = await epubBook({ 'one.xhtml': xhtml(`<p>A drawing:</p>${drawing}<p>A boxed one:</p>${boxed}<p>The end.</p>`) });
  assert.match(pageText(pdf), /A drawing:[^]*A boxed one:[^]*The end\./);
  const page = await documentBook('/d/page.html', encode(`<p>A drawing:</p>${drawing}<p>The end.</p>`));
  assert.match(pageText(page), /A drawing:[^]*The end\./);
  // The black rectangles are drawn: far more ink than the words alone.
  assert.ok(inkCount(inkOf(pdf)) > 20000);
  assert.ok(inkCount(inkOf(page)) > 20000);
});

test('every one of 40 columns fits the page, long cells wrapping inside them', async () => {
  const header = Array.from({ length: 40 }, (_, i) => `H${i + 1}`);
  const row = Array.from({ length: 40 }, (_, i) => (i === 39 ? 'a-rather-long-last-cell' : String(i * 1000)));
  const pdf = await documentBook('/s/Wide.csv', encode(`${header.join(',')}\n${row.join(',')}\n`));
  const bbox = execFileSync('pdftotext', ['-bbox', '-enc', 'UTF-8', '-', '-'], { input: pdf }).toString();
  const words = [...bbox.matchAll(/<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)].map(([, x0, x1, text]) => ({ x0: Number(x0), x1: Number(x1), text }));
  for (const name of header) {
    const word = words.find((each) => each.text === name);
    assert.ok(word, `${name} is shown`);
    assert.ok(word.x1 <= 842 - 40 + 0.5, `${name} ends inside the page at ${word.x1}`);
  }
  const right = Math.max(...words.map((word) => word.x1));
  assert.ok(right <= 842 - 40 + 0.5, `nothing runs off the page (${right})`);
  const drawn = inkOf(pdf);
  // The last column's words are drawn near the right margin.
  assert.ok(inkCount(drawn, [(842 - 60) / 842, 0, (842 - 40) / 842, 0.3]) > 20);
});

test('a cell leaves out its phonetic guide, in shared and in inline strings', async () => {
  const phonetic = (text, reading) => `<r><t>${text}</t></r><rPh sb="0" eb="2"><t>${reading}</t></rPh><phoneticPr fontId="1"/>`;
  const bytes = await makeXlsx({
    sheets: [['漢字', `<row><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is>${phonetic('東京', 'トウキョウ')}</is></c></row>`]],
    strings: [phonetic('漢字', 'カンジ')],
  });
  const pdf = await documentBook('/s/Words.xlsx', bytes);
  const text = pageText(pdf);
  assert.match(text, /漢字\s+東京/);
  assert.doesNotMatch(text, /カンジ|トウキョウ/);
  assert.ok(inkCount(inkOf(pdf)) > 200);
});
