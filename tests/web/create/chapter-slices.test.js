// A long chapter is read in slices that are each a document of their own:
// cut between the body's elements, within an element or a long text only when
// a slice would grow far past its size, never inside a drawing; together they
// hold the chapter's text in order, and the book is laid out slice by slice,
// each slice converted in smaller pieces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { chapterSlices, sliceMarkup, turnMarkup } from '../../../web/src/create/chapter-slices.js';
import { epubToPDF } from '../../../web/src/create/epub-to-pdf.js';
import { renderPdf } from '../../../web/src/create/pdf-layout-client.js';
import { loadHtmlToPdfmake } from '../../../web/src/create/pdfmake-kit.js';
import { pageTexts } from '../support/node-pdf.js';
import { bookEntries, nodeDecodeImage, xhtml, zipOf } from '../support/epub-fixture.js';

const { window } = new JSDOM('');
const parse = (text) => new window.DOMParser().parseFromString(text, 'application/xhtml+xml');
const bodyText = (text) => parse(text).getElementsByTagName('body')[0].textContent;

test('slices are whole documents that hold the chapter in order, cut between elements where they can be, never in a word', () => {
  const paragraphs = Array.from({ length: 60 }, (_, i) => `<p id="p${i}">Line ${i} &amp; more &#233;</p>`).join('');
  const long = `<div id="wrap" class="c"><p>${'word '.repeat(400)}</p><svg xmlns="http://www.w3.org/2000/svg"><text>${'x'.repeat(900)}</text></svg><p>end</p></div>`;
  const cases = [
    ['paragraphs in the body', xhtml(paragraphs), 400, (slices) => slices.every((slice) => !/<div|<\/p><\/body>.*<p/.test(slice))],
    ['one element around everything', xhtml(long), 200, (slices) => slices.slice(1).every((slice) => slice.includes('<div class="c">'))],
    ['short texts in one element around everything', xhtml(`<section>${'<p>alpha beta gamma </p>'.repeat(400)}</section>`), 400,
      (slices) => slices.every((slice) => bodyText(slice).split(/\s+/).every((word) => ['', 'alpha', 'beta', 'gamma'].includes(word)))],
    ['a short chapter', xhtml('<p>Short.</p>'), 400, (slices) => slices.length === 1],
    ['no body', '<p>only a paragraph</p>', 4, (slices) => slices.length === 1],
  ];
  for (const [label, chapter, size, shape] of cases) {
    const slices = [...chapterSlices(chapter, size)];
    assert.ok(shape(slices), label);
    if (slices.length === 1) {
      assert.equal(slices[0], chapter, label);
      continue;
    }
    for (const slice of slices) {
      assert.equal(parse(slice).getElementsByTagName('parsererror').length, 0, `${label}: ${slice}`);
      assert.ok(slice.length <= size * 4 + 1200, `${label}: ${slice.length}`);
    }
    assert.equal(slices.map(bodyText).join(''), bodyText(chapter), label);
    const ids = slices.flatMap((slice) => [...slice.matchAll(/ id="([^"]+)"/g)].map((m) => m[1]));
    assert.equal(new Set(ids).size, ids.length, `${label}: an id given twice`);
    const drawings = slices.filter((slice) => slice.includes('<svg'));
    assert.ok(drawings.every((slice) => slice.includes('</svg>')), `${label}: a drawing cut`);
  }
});

test('slices are made as they are asked for', () => {
  const chapter = xhtml('<p>A paragraph of the chapter.</p>'.repeat(200_000));
  const slices = chapterSlices(chapter);
  const started = performance.now();
  const firstSlice = slices.next().value;
  assert.ok(performance.now() - started < 1000);
  assert.ok(firstSlice.length < sliceMarkup + 1024 && firstSlice.length >= sliceMarkup, String(firstSlice.length));
});

test('a long chapter is laid out slice by slice, its text whole and its progress reported as it is read', async () => {
  const count = 15_000;
  const chapter = xhtml(Array.from({ length: count }, (_, i) => `<p>Paragraph ${i + 1} of the long chapter.</p>`).join(''));
  assert.ok(chapter.length > 4 * sliceMarkup);
  const entries = bookEntries({
    items: [['c1', 'one.xhtml', 'application/xhtml+xml'], ['c2', 'two.xhtml', 'application/xhtml+xml']],
    spine: ['c1', 'c2'],
    files: { 'one.xhtml': chapter, 'two.xhtml': xhtml('<p>The short chapter after it.</p>') },
  });
  const progress = [];
  const htmlToPdfmake = await loadHtmlToPdfmake();
  const { pdf } = await epubToPDF(await zipOf(entries), { window, decodeImage: nodeDecodeImage, htmlToPdfmake, renderPdf, progress: (p) => progress.push(p) });
  assert.ok(progress.filter((p) => p > 0 && p < 0.3).length >= 4, progress.join(' '));
  const texts = await pageTexts(pdf);
  const numbers = texts.join(' ').match(/Paragraph \d+ of/g).map((m) => Number(m.split(' ')[1]));
  assert.deepEqual(numbers, Array.from({ length: count }, (_, i) => i + 1));
  assert.match(texts.at(-1), /^The short chapter after it\.$/);
});

test('a long chapter is converted in pieces of about a quarter of a slice, a turn of the interface after each, as the same content', async () => {
  const chapter = xhtml(Array.from({ length: 6000 }, (_, i) => `<p>Paragraph ${i + 1} of the long chapter.</p>\n`).join(''));
  const entries = bookEntries({ items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: ['c1'], files: { 'one.xhtml': chapter } });
  const convert = await loadHtmlToPdfmake();
  let turned = true;
  const conversions = [];
  const htmlToPdfmake = (markup, options) => {
    conversions.push({ length: markup.length, turned });
    turned = false;
    setTimeout(() => {
      turned = true;
    }, 0);
    return convert(markup, options);
  };
  const definitions = [];
  await epubToPDF(await zipOf(entries), { window, decodeImage: nodeDecodeImage, htmlToPdfmake, renderPdf: async (definition) => definitions.push(definition) && new Uint8Array(), joinPdfs: async () => new Uint8Array() });
  assert.ok(conversions.length >= chapter.length / turnMarkup - 1, `${conversions.length} conversions`);
  assert.ok(conversions.every(({ length }) => length < turnMarkup + 1024), JSON.stringify(conversions.map(({ length }) => length)));
  assert.deepEqual(conversions.filter(({ turned: fresh }) => !fresh), []);
  // The pieces of a slice are one node of the part, as the slice was.
  const paragraphs = definitions.flatMap((definition) => definition.content.flatMap((node) => node.stack));
  assert.equal(definitions.reduce((sum, definition) => sum + definition.content.length, 0), [...chapterSlices(chapter)].length);
  assert.deepEqual(paragraphs.map((node) => node.text).filter((text) => text.trim()), Array.from({ length: 6000 }, (_, i) => `Paragraph ${i + 1} of the long chapter.`));
});

test('cut only between the body\'s own elements, a chapter held in one element is one slice', () => {
  const inner = '<p>A paragraph of a chapter held in a section.</p>'.repeat(3000);
  const wrapped = xhtml(`<section>${inner}</section>`);
  assert.ok(chapterSlices(wrapped, 16 * 1024).next().value.length < wrapped.length);
  const whole = [...chapterSlices(wrapped, 16 * 1024, { deep: false })];
  assert.equal(whole.length, 1);
  assert.equal(bodyText(whole[0]), bodyText(wrapped));
  const flat = xhtml(inner);
  const slices = [...chapterSlices(flat, 16 * 1024, { deep: false })];
  assert.ok(slices.length >= 8 && slices.every((slice) => slice.endsWith('</p></body></html>')), String(slices.length));
});
