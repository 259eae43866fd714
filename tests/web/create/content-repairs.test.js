// One detail the layout cannot honour must not cost the whole book: a font
// family it has no file for, or a table whose cells do not line up.
import '../support/document-dom.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { tableIsSound, tablesAsParagraphs } from '../../../web/src/create/content-repairs.js';
import { layoutPdf } from '../../../web/src/create/pdf-layout.js';
import { bookEntries, xhtml, zipOf } from '../support/epub-fixture.js';
import { systemFonts } from '../support/system-fonts.js';

const encode = (text) => new TextEncoder().encode(text);
const plainText = (pdf) => execFileSync('pdftotext', ['-enc', 'UTF-8', '-', '-'], { input: pdf }).toString();

/** The book of one file, with the machine's fonts. */
async function bookOf(path, bytes) {
  const out = {};
  const io = { ...systemFonts, readFile: async (asked) => (asked === path ? bytes : systemFonts.readFile(asked)) };
  return { pdf: await filesToPDF([path], () => {}, out, io), out };
}

const epubOf = (body) => zipOf(bookEntries({
  items: [['c1', 'one.xhtml', 'application/xhtml+xml'], ['c2', 'two.xhtml', 'application/xhtml+xml']],
  spine: ['c1', 'c2'],
  files: { 'one.xhtml': xhtml(body), 'two.xhtml': xhtml('<p>The second chapter stays.</p>') },
}));
const htmlOf = (body) => encode(`<!doctype html><html><body>${body}</body></html>`);

test('a font family the layout does not know gives way to the book\'s font for its script', async () => {
  const body = '<p style="font-family: \'Foobar\', serif">Named in an unknown font: 日本語の文</p><p style="font-family: Roboto">Named in the built-in one.</p>';
  for (const [path, bytes] of [['/t/Fonts.epub', await epubOf(body)], ['/t/Fonts.html', htmlOf(body)]]) {
    const { pdf, out } = await bookOf(path, bytes);
    assert.equal(out.missingCharacters, undefined, path);
    const text = plainText(pdf);
    assert.match(text, /Named in an unknown font: 日本語の文/, path);
    assert.match(text, /Named in the built-in one\./, path);
    assert.match(execFileSync('pdffonts', ['-'], { input: pdf }).toString(), /CJK|Droid|Gothic|Han/, path);
  }
});

test('a table the layout cannot take is set as paragraphs, and the rest of the book is kept', async () => {
  const cases = [
    ['rows of different lengths', '<table><tr><td>Warnings</td></tr><tr><td>First cell</td><td>Second cell</td><td>Third cell</td></tr></table>'],
    ['a cell spanning columns past the table', '<table><tr><td colspan="4">Spanning cell</td><td>Second cell</td></tr><tr><td>First cell</td><td>Third cell</td></tr></table>'],
    ['a cell spanning rows past the table', '<table><tr><td rowspan="6">Spanning cell</td><td>First cell</td></tr><tr><td>Second cell</td></tr></table>'],
  ];
  for (const [label, table] of cases) {
    const body = `<p>Before the table.</p>${table}<p>After the table.</p>`;
    for (const [path, bytes] of [['/t/Table.epub', await epubOf(body)], ['/t/Table.html', htmlOf(body)]]) {
      const { pdf } = await bookOf(path, bytes);
      const text = plainText(pdf);
      const cells = table.match(/>([^<>]+)<\/td>/g).map((cell) => cell.slice(1, -5));
      for (const words of ['Before the table.', ...cells, 'After the table.']) assert.ok(text.includes(words), `${label}, ${path}: ${words} in ${text}`);
      if (path.endsWith('.epub')) assert.match(text, /The second chapter stays\./, label);
    }
  }
});

test('tables are judged by their rows; one set as paragraphs keeps its cells in reading order', () => {
  const cases = [
    [{ body: [['a', 'b'], ['c', 'd']] }, true],
    [{ body: [['a', 'b'], ['c', 'd']], widths: ['*', '*'] }, true],
    [{ body: [['a', 'b'], ['c', 'd']], widths: ['*'] }, false],
    [{ body: [['a'], ['b', 'c']] }, false],
    [{ body: [[]] }, false],
    [{ body: [] }, false],
    [{ body: 'rows' }, false],
  ];
  for (const [table, sound] of cases) assert.equal(tableIsSound(table), sound, JSON.stringify(table));

  const content = [
    { text: 'kept' },
    { table: { body: [[{ text: 'Head', colSpan: 2, fillColor: '#eee' }, {}], ['a', { text: 'b', bold: true }], ['c']] }, margin: [0, 4, 0, 4], layout: 'sheetGrid' },
    { table: { body: [['x', 'y']] } },
  ];
  assert.equal(tablesAsParagraphs(content, (table) => !tableIsSound(table)), 1);
  assert.deepEqual(content, [
    { text: 'kept' },
    { margin: [0, 4, 0, 4], stack: [{ text: 'Head' }, { text: 'a' }, { text: 'b', bold: true }, { text: 'c' }] },
    { table: { body: [['x', 'y']] } },
  ]);
});

test('when the layout fails over a table whose rows line up, the tables are set as paragraphs and the layout tried again', async () => {
  const definition = {
    content: [
      { text: 'Before the table.' },
      { table: { body: [[{ text: 'Spanning cell', rowSpan: 5 }, 'First cell'], [{}, 'Second cell']] } },
      { table: { body: [['Sound cell', 'Other cell']] } },
      { text: 'After the table.' },
    ],
  };
  const { pdf } = await layoutPdf(definition, systemFonts);
  const text = plainText(pdf);
  for (const words of ['Before the table.', 'Spanning cell', 'First cell', 'Second cell', 'Sound cell', 'After the table.']) assert.ok(text.includes(words), words);
  // A failure that no table explains still fails.
  await assert.rejects(layoutPdf({ content: [{ image: 'data:image/png;base64,AAAA' }] }, systemFonts));
});
