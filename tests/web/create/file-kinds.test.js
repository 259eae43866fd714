import { test } from 'node:test';
import assert from 'node:assert/strict';
import { creatableExtensions, fileKind, unsupportedNotice } from '../../../web/src/create/file-kinds.js';
import { bookTitle } from '../../../web/src/create/book-title.js';

test('fileKind follows the extension, without regard to case', () => {
  const cases = [
    ['/b/Book.pdf', 'pdf'],
    ['/b/Book.PDF', 'pdf'],
    ['C:\\b\\novel.Epub', 'ebook'],
    ['/b/issue.cbz', 'comic'],
    ['/b/p.HEIC', 'image'],
    ['/b/p.tiff', 'image'],
    ['/b/sheet.csv', 'spreadsheet'],
    ['/b/sheet.xlsx', 'spreadsheet'],
    ['/b/notes.markdown', 'document'],
    ['/b/page.htm', 'document'],
    ['/b/old.xls', null],
    ['/b/old.doc', null],
    ['/b/.pdf', null],
    ['/b/pdf', null],
    ['/b/trailing.', null],
    ['/b/archive.zip', null],
  ];
  for (const [path, kind] of cases) assert.equal(fileKind(path), kind, path);
});

test('the New Book filter lists pdf, then ebooks, comics, images, documents and spreadsheets', () => {
  assert.deepEqual(creatableExtensions.slice(0, 4), ['pdf', 'epub', 'cbz', 'jpg']);
  assert.deepEqual(creatableExtensions.slice(-9), ['docx', 'txt', 'text', 'md', 'markdown', 'html', 'htm', 'xlsx', 'csv']);
});

test('unsupportedNotice advises what to do with old formats', () => {
  assert.equal(unsupportedNotice(['x.zip']), 'Not supported: x.zip.');
  assert.equal(
    unsupportedNotice(['a.doc', 'B.XLS']),
    'Not supported: a.doc, B.XLS. Open old Excel files (.xls) in your spreadsheet app and save them as .xlsx.',
  );
  for (const name of ['r.RTF', 'o.odt', 'p.pages', 'd.doc']) {
    assert.equal(unsupportedNotice([name, 'z.zip']), `Not supported: ${name}, z.zip. Save the document as .docx or PDF first.`);
  }
});

test('bookTitle cleans EPUB titles, names photo sets by date and otherwise uses the first file', () => {
  const day = new Date(2025, 2, 5, 12);
  assert.equal(bookTitle(['/p/a.jpg', '/p/b.png'], null, day), 'Photos Mar 5, 2025');
  assert.equal(bookTitle(['/p/a.jpg'], null, day), 'a');
  assert.equal(bookTitle(['/p/Report.final.pdf', '/p/b.jpg'], null, day), 'Report.final');
  assert.equal(bookTitle(['/p/a.epub'], 'War:and//Peace?  ', day), 'War and Peace');
  assert.equal(bookTitle(['/p/a.epub'], '<>|', day), '');
  assert.equal(bookTitle(['/p/a.epub'], 'x'.repeat(130), day).length, 120);
  assert.equal(bookTitle(['/p/a.epub'], '', day), 'a');
});
