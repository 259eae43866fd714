import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PDFDocument } from 'pdf-lib';
import JSZip from 'jszip';
import { readFileSync } from 'node:fs';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';

async function pdfWithPages(...sizes) {
  const document = await PDFDocument.create();
  for (const size of sizes) document.addPage(size);
  return document.save({ addDefaultPage: false });
}

function files(map) {
  return async (path) => {
    if (!(path in map)) throw 'No such file or directory (os error 2)';
    return map[path];
  };
}

test('PDFs and comic archives join into one book in the order given', async () => {
  const zip = new JSZip();
  const jpeg = new Uint8Array(readFileSync(new URL('../../fixtures/images/red-40x20.jpg', import.meta.url)));
  zip.file('2.jpg', jpeg);
  zip.file('1.jpg', jpeg);
  const read = files({
    '/b/a.pdf': await pdfWithPages([100, 200], [300, 400]),
    '/b/c.cbz': await zip.generateAsync({ type: 'uint8array' }),
    '/b/d.PDF': await pdfWithPages([500, 600]),
  });
  const progress = [];
  const bytes = await filesToPDF(['/b/a.pdf', '/b/c.cbz', '/b/d.PDF'], (p) => progress.push(p), {}, { readFile: read });
  const book = await PDFDocument.load(bytes);
  assert.deepEqual(book.getPages().map((p) => [p.getWidth(), p.getHeight()]), [
    [100, 200], [300, 400], [842, 421], [842, 421], [500, 600],
  ]);
  assert.deepEqual(progress.map((p) => Math.round(p * 600) / 600), [1 / 3, 1 / 3 + 1 / 6, 2 / 3, 2 / 3, 1].map((p) => Math.round(p * 600) / 600));
});

test('a file that is missing, damaged or empty stops the creation with its name', async () => {
  const cases = [
    [['/b/gone.pdf'], files({})],
    [['/b/broken.pdf'], files({ '/b/broken.pdf': new TextEncoder().encode('%PDF-1.7 nonsense') })],
    [['/b/zero.pdf'], files({ '/b/zero.pdf': await pdfWithPages() })],
    [['/b/fake.cbz'], files({ '/b/fake.cbz': new Uint8Array([1, 2, 3]) })],
    [['/b/book.epub'], files({ '/b/book.epub': new Uint8Array([1]) })],
    [['/b/notes.docx', '/b/x.pdf'], files({ '/b/notes.docx': new Uint8Array([1]) })],
  ];
  for (const [paths, read] of cases) {
    const name = paths[0].split('/').pop();
    await assert.rejects(filesToPDF(paths, () => {}, {}, { readFile: read }), {
      name: 'ConversionError',
      message: `\u201c${name}\u201d could not be read.`,
    }, name);
  }
});

test('no files give nothing to read', async () => {
  await assert.rejects(filesToPDF([], () => {}, {}, { readFile: files({}) }), { message: 'There is nothing to read.' });
});
