// Books in every script: a text file in each script becomes a PDF whose text
// layer holds the text and whose page shows its glyphs. A page drawn without
// fonts (every character an empty box) is the measure: the same text drawn
// with the platform's fonts must share almost no ink with it.
import '../support/document-dom.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { openPdf } from '../support/node-pdf.js';
import { bookEntries, xhtml, zipOf } from '../support/epub-fixture.js';
import { makeDocx, paragraph } from '../support/office-fixtures.js';
import { inkCount, inkOf, inkOverlap, noFonts, systemFonts } from '../support/system-fonts.js';

const samples = [
  ['Japanese', 'むかしむかし、あるところにおじいさんとおばあさんが住んでいました。'],
  ['Chinese', '从前有一座山，山里有一座庙。'],
  ['Korean', '옛날 옛적에 한 마을에 사람이 살았습니다.'],
  ['Arabic', 'مرحبا بالعالم الجميل'],
  ['Hebrew', 'שלום עולם יפה'],
  ['Thai', 'สวัสดีชาวโลก ยินดีต้อนรับ'],
  ['Devanagari', 'नमस्ते दुनिया, यह हिंदी में एक वाक्य है।'],
];

const encode = (text) => new TextEncoder().encode(text);
const bidiControls = /[\u200b\u200e\u200f\u202a-\u202e\u2066-\u2069\f]/g;

async function book(text, platform) {
  const out = {};
  const io = { ...platform, readFile: async (path) => (path === '/t/sample.txt' ? encode(text) : platform.readFile(path)) };
  const pdf = await filesToPDF(['/t/sample.txt'], () => {}, out, io);
  return { pdf, out };
}

/** The page's text as poppler reads it, and its words as the reader's engine reads them. */
async function textLayer(pdf) {
  const poppler = execFileSync('pdftotext', ['-enc', 'UTF-8', '-', '-'], { input: pdf }).toString().replace(bidiControls, '').trim();
  const document = await openPdf(pdf);
  try {
    return { poppler, words: (await document.words(0)).map((word) => word[4].replace(bidiControls, '')) };
  } finally {
    document.destroy();
  }
}

for (const [script, text] of samples) {
  test(`${script} text keeps its characters and shows glyphs, not boxes`, async () => {
    const { pdf, out } = await book(text, systemFonts);
    assert.equal(out.missingCharacters, undefined);
    const { poppler, words } = await textLayer(pdf);
    assert.equal(words.join(/[\u0e00-\u0e7f\u3000-\u9fff]/.test(text) ? '' : ' ').replace(/ ([.。])/g, '$1').replace(/\s/g, ''), text.replace(/\s/g, ''));
    if (script !== 'Thai') assert.equal(poppler, text);
    const drawn = inkOf(pdf);
    const boxes = inkOf((await book(text, noFonts)).pdf);
    assert.ok(inkCount(drawn) > 200, `${script} shows ink`);
    assert.ok(inkOverlap(drawn, boxes) < 0.2, `${script} glyphs differ from the empty boxes`);
    assert.equal(inkOverlap(boxes, inkOf((await book(text, noFonts)).pdf)), 1, 'boxes are drawn the same each time');
  });
}

/** The words poppler finds on the first page, each {text, x0, x1, y} in points, by lines from the top. */
function drawnLines(pdf) {
  const xhtml = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', '-enc', 'UTF-8', '-', '-'], { input: pdf }).toString();
  const lines = new Map();
  for (const [, x0, y0, x1, y1, text] of xhtml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)) {
    const y = Math.round((Number(y0) + Number(y1)) / 2 / 4);
    if (!lines.has(y)) lines.set(y, []);
    lines.get(y).push({ text, x0: Number(x0), x1: Number(x1) });
  }
  return [...lines.entries()].sort((a, b) => a[0] - b[0]).map(([, words]) => words.sort((a, b) => a.x0 - b.x0));
}

const hebrewWord = /[\u0590-\u05ff]+/g;
const hebrewLetter = /[\u0590-\u05ff]/;
const arabicWord = /[\u0600-\u06ff]+/g;

test('right-to-left words stand in reading order with their spaces, in their own paragraphs and among other words', async () => {
  const hebrew = 'שלום עולם יפה מאוד, זהו טקסט בעברית שממשיך הלאה אל השורה הבאה בלי סוף. '.repeat(3).trim();
  const { pdf } = await book(`${hebrew}\nGo to تل أبيب today, then 2 more.`, systemFonts);
  const lines = drawnLines(pdf);
  const hebrewLines = lines.filter((words) => words.some((word) => hebrewLetter.test(word.text)));
  assert.ok(hebrewLines.length >= 3, 'the paragraph runs over lines');
  // Read from right to left, line after line, the words come in their order.
  const read = [];
  for (const words of hebrewLines) {
    const line = words.filter((word) => word.text.match(hebrewWord)).reverse();
    line.forEach((word, i) => i > 0 && assert.ok(line[i - 1].x0 - word.x1 > 1.5, `a space before ${word.text}`));
    read.push(...line.map((word) => word.text.match(hebrewWord)[0]));
    // Set flush right: each line ends at the right margin.
    assert.ok(Math.abs(words[words.length - 1].x1 - (595 - 48)) < 1, String(words[words.length - 1].x1));
  }
  assert.deepEqual(read.map((word) => [...word].reverse().join('')), hebrew.match(hebrewWord));
  // Among left-to-right words, the Arabic words stand in their place, read from right to left.
  const mixed = lines.find((words) => words.some((word) => word.text === 'Go'));
  const texts = mixed.map((word) => word.text.match(arabicWord)?.[0] ?? word.text);
  assert.deepEqual(texts.slice(0, 2), ['Go', 'to']);
  assert.deepEqual(texts.slice(2, 4).map((word) => [...word].reverse().join('')), ['أبيب', 'تل']);
  assert.deepEqual(texts.slice(4), ['today,', 'then', '2', 'more.']);
});

test('characters no font has leave the book made, with a note of them', async () => {
  const { pdf, out } = await book('Plain words and \ue000\ue001 and 日本', noFonts);
  assert.deepEqual(out.missingCharacters, ['\ue000', '\ue001', '日', '本']);
  assert.match(execFileSync('pdftotext', ['-enc', 'UTF-8', '-', '-'], { input: pdf }).toString(), /^Plain words and/);
  const { out: withFonts } = await book('日本 \ue000', systemFonts);
  assert.deepEqual(withFonts.missingCharacters, ['\ue000']);
});

test('EPUB chapters, HTML pages and Word documents get a font for every character of every paragraph', async () => {
  // The Japanese after the first line break is what went without a font.
  const lines = ['auto:', 'そこは湖のほとりで木々が輝いていた。', 'その景色に、美しいなぁと思わずつぶやいた。'];
  const markup = `<p lang="ja">${lines.join('<br/>')}</p>`;
  const files = {
    '/t/Lake.epub': await zipOf(bookEntries({
      items: [['c1', 'one.xhtml', 'application/xhtml+xml']],
      spine: ['c1'],
      files: { 'one.xhtml': xhtml(markup) },
    })),
    '/t/Lake.html': encode(`<!doctype html><html><body>${markup}</body></html>`),
    '/t/Lake.docx': await makeDocx(`<w:p><w:r><w:t>${lines[0]}</w:t><w:br/><w:t>${lines[1]}</w:t><w:br/><w:t>${lines[2]}</w:t></w:r></w:p>`),
  };
  for (const [path, bytes] of Object.entries(files)) {
    const made = async (platform) => {
      const out = {};
      const io = { ...platform, readFile: async (asked) => (asked === path ? bytes : platform.readFile(asked)) };
      return { pdf: await filesToPDF([path], () => {}, out, io), out };
    };
    const { pdf, out } = await made(systemFonts);
    assert.equal(out.missingCharacters, undefined, path);
    const text = execFileSync('pdftotext', ['-enc', 'UTF-8', '-', '-'], { input: pdf }).toString().replace(/\s/g, '');
    assert.ok(text.includes(lines.join('')), `${path}: ${text}`);
    const fonts = execFileSync('pdffonts', ['-'], { input: pdf }).toString();
    assert.match(fonts, /CJK|Droid|Gothic|Mincho|Han/, path);
    // Without fonts every Japanese character is named in the notice, the last line's too.
    const bare = await made(noFonts);
    for (const character of '景色美思') assert.ok(bare.out.missingCharacters?.includes(character), `${path}: ${character}`);
  }
});
