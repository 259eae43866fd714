import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nodeCanvasKit, nodeDocumentOptions, openPdf } from '../support/node-pdf.js';
import { encryptedPage } from '../support/encrypted-pdfs.js';
import { writePdf } from '../support/hostile-pdfs.js';
import { writePackedPdf } from '../support/packed-pdfs.js';
import { pageObjects, withRebuiltPageTree } from '../../../web/src/pdf/page-tree-repair.js';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const font = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>';
const says = (word) => ({ dict: '', stream: Buffer.from(`BT /F1 24 Tf 20 100 Td (${word}) Tj ET`, 'latin1') });
const page = (contents, size = '300 200', parent = 2) =>
  `<< /Type /Page /Parent ${parent} 0 R /MediaBox [0 0 ${size}] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`;

/** Replaces the offsets of a file's cross-reference table with nonsense. */
function scrambledTable(bytes) {
  const text = latin1(bytes);
  const table = text.lastIndexOf('xref\n');
  return new Uint8Array(Buffer.from(text.slice(0, table) + text.slice(table).replace(/\d{10} 00000 n/g, '0000000007 00000 n'), 'latin1'));
}

// Each file holds its pages intact while the tree above them is broken.
const brokenTrees = [
  ['the catalog names a page as the root of the tree', () =>
    writePdf(['<< /Type /Catalog /Pages 4 0 R >>', '<< /Type /Pages /Kids [4 0 R] /Count 1 >>', font, page(5), says('Alone')]),
    ['Alone'], { width: 300, height: 200 }],
  ['the root of the tree is lost', () =>
    writePdf(['<< /Type /Catalog /Pages 9 0 R >>', '<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>', font, page(5), says('First'), page(7, '200 300'), says('Second')]),
    ['First', 'Second'], { width: 300, height: 200 }],
  ['the kids are a reference, not a list', () =>
    writePdf(['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids 4 0 R /Count 1 >>', font, page(5), says('Kid')]),
    ['Kid'], { width: 300, height: 200 }],
  ['the root is lost and the table points nowhere', () =>
    scrambledTable(writePdf(['<< /Type /Catalog /Pages 9 0 R >>', '<< /Type /Pages /Kids [4 0 R] /Count 1 >>', font, page(5), says('Found')])),
    ['Found'], { width: 300, height: 200 }],
  ['the root is lost and the pages are packed in an object stream', () =>
    writePackedPdf(['<< /Type /Catalog /Pages 9 0 R >>', '<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>', font, page(5), says('Packed'), page(7, '200 300'), says('Stream')], [1, 2, 3, 4, 6]),
    ['Packed', 'Stream'], { width: 300, height: 200 }],
];

test('a file whose pages are packed in an object stream opens as written', async () => {
  const book = await openPdf(writePackedPdf(['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R] /Count 1 >>', font, page(5), says('Whole')], [1, 2, 3, 4]));
  assert.deepEqual((await book.words(0)).map((box) => box[4]), ['Whole']);
  book.destroy();
});

test('a file whose page tree is broken opens with the pages it holds, in their order', async () => {
  for (const [name, make, words, pageSize] of brokenTrees) {
    const book = await openPdf(make());
    assert.equal(book.pageCount, words.length, name);
    assert.deepEqual(book.pageSize, pageSize, name);
    for (const [index, word] of words.entries()) {
      assert.deepEqual((await book.words(index)).map((box) => box[4]), [word], `${name}: page ${index + 1}`);
    }
    book.destroy();
  }
});

test('a file with no page object in it is still refused', async () => {
  const pageless = writePdf(['<< /Type /Catalog /Pages 9 0 R >>', '<< /Type /Pages /Kids [9 0 R] /Count 1 >>', font]);
  assert.equal(await withRebuiltPageTree(pageless), null);
  await assert.rejects(openPdf(pageless), { message: 'This file is not a valid PDF or is damaged.' });
});

test('page objects: dictionaries of the page type, the last definition of each, in file order', () => {
  const text = [
    '%PDF-1.7',
    '4 0 obj << /Type /Page /MediaBox [0 0 1 1] >> endobj',
    '2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj',
    '5 0 obj << /Type/Page/Contents 6 0 R >> endobj',
    '6 0 obj << /Length 12 >> stream\n/Type /Page\nendstream endobj',
    '7 0 obj << /Type /PageLabel >> endobj',
    '8 1 obj << /Type /Page >> endobj',
    '4 0 obj << /Type /Page /MediaBox [0 0 2 2] >> endobj',
  ].join('\n');
  const found = pageObjects(text);
  assert.deepEqual(found.map(({ number, generation }) => [number, generation]), [[5, 0], [8, 1], [4, 0]]);
  for (const { number, generation, at } of found) assert.ok(text.startsWith(`${number} ${generation} obj`, at));
});

test('the rebuilt file keeps every earlier byte and the encryption of its trailer', async () => {
  const cases = [
    ['by reference', '/Encrypt 8 0 R /ID [<00ff> <00ff>] ', ['/Encrypt 8 0 R', '/ID [<00ff> <00ff>]']],
    ['a dictionary written in the trailer', '/Encrypt << /Filter /Standard /V 2 >> /ID [<00ff> <00ff>] ', ['/Encrypt << /Filter /Standard /V 2 >>', '/ID [<00ff> <00ff>]']],
    ['an identifier whose strings hold "]"', '/Encrypt 8 0 R /ID [(a]b) (c]d)] ', ['/Encrypt 8 0 R', '/ID [(a]b) (c]d)]']],
  ];
  for (const [name, trailer, kept] of cases) {
    const file = writePdf(['<< /Type /Catalog /Pages 4 0 R >>', '<< /Type /Pages /Kids [4 0 R] /Count 1 >>', font, page(5), says('Kept')], trailer);
    const repaired = await withRebuiltPageTree(file);
    assert.deepEqual(repaired.subarray(0, file.length), file, name);
    const update = latin1(repaired.subarray(file.length));
    const newTrailer = /\ntrailer\n([\s\S]*)startxref/.exec(update)[1];
    assert.match(newTrailer, /\/Root 7 0 R/, name);
    for (const entry of kept) assert.ok(newTrailer.includes(entry), `${name}: ${entry}`);
    const startxref = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(update)[1]);
    assert.ok(latin1(repaired).startsWith('xref\n', startxref), name);
  }
});

test('the file is read again only when its first try to open fails', async () => {
  const { openDocument } = await import('../../../web/src/pdf/document-pages.js');
  const good = writePdf(['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R] /Count 1 >>', font, page(5), says('Good')]);
  const broken = writePdf(['<< /Type /Catalog /Pages 9 0 R >>', '<< /Type /Pages /Kids [4 0 R] /Count 1 >>', font, page(5), says('Mended')]);
  const cases = [
    ['a good file', good, 0],
    ['a broken page tree', broken, 1],
    ['a file whose owner password is empty', encryptedPage({ revision: 3, user: 'secret', owner: '', word: 'Unlocked' }), 1],
    ['an AES-256 file whose owner password is empty, given the empty password before the first try', encryptedPage({ revision: 6, user: 'secret', owner: '', word: 'Unlocked' }), 0],
  ];
  for (const [name, file, reads] of cases) {
    let asked = 0;
    const data = file.slice();
    const fileAgain = async () => {
      asked += 1;
      return file.slice();
    };
    const pages = await openDocument(data, nodeCanvasKit, nodeDocumentOptions, fileAgain);
    assert.equal(asked, reads, name);
    assert.equal(data.byteLength, 0, `${name}: PDF.js took the bytes over rather than a copy of them`);
    assert.equal((await pages.words(0)).length, 1, name);
    await pages.destroy();
  }
  await assert.rejects(openDocument(broken.slice(), nodeCanvasKit, nodeDocumentOptions), { message: 'This file is not a valid PDF or is damaged.' }, 'no second try without the file');
});
