import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { PDFDocument } from 'pdf-lib';
import { addComicPages, comicPageNames, readEntryBounded } from '../../../web/src/create/comic-pages.js';

const fixture = (name) => new Uint8Array(readFileSync(new URL(`../../fixtures/images/${name}`, import.meta.url)));
const jpeg = fixture('red-40x20.jpg');
const png = fixture('blue-20x40-alpha.png');

async function archive(entries) {
  const zip = new JSZip();
  for (const [name, data] of Object.entries(entries)) {
    if (data === null) zip.folder(name);
    else zip.file(name, data);
  }
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

test('pages are image files outside hidden and __MACOSX folders, in natural order', () => {
  const entries = [
    '10.jpg', '2.jpg', '1.jpg', '__MACOSX/1.jpg', '.cover.png', 'ch/.hidden/3.jpg', 'Ch2/A 9.PNG', 'ch2/a 10.png',
    'notes.txt', 'folder.jpg/',
  ].map((name) => ({ name, dir: name.endsWith('/') }));
  assert.deepEqual(comicPageNames(entries), ['1.jpg', '2.jpg', '10.jpg', 'Ch2/A 9.PNG', 'ch2/a 10.png']);
});

test('JPEG and PNG pages are embedded unchanged with the long side at 842 points', async () => {
  const bytes = await archive({ '10.jpg': jpeg, '2.png': png, '1.jpg': jpeg, '__MACOSX/': null, '__MACOSX/1.jpg': jpeg, '.cover.png': png });
  const document = await PDFDocument.create();
  const progress = [];
  await addComicPages(document, bytes, (p) => progress.push(p));
  const sizes = document.getPages().map((page) => [page.getWidth(), page.getHeight()]);
  assert.deepEqual(sizes, [[842, 421], [421, 842], [842, 421]]);
  assert.deepEqual(progress, [1 / 3, 2 / 3, 1]);
});

test('an archive without pictures has no pages', async () => {
  const document = await PDFDocument.create();
  await assert.rejects(addComicPages(document, await archive({ 'a.txt': 'x', 'b/c.md': 'y' })), {
    message: 'There are no pages in this comic book archive.',
  });
});

test('an entry that expands beyond what it claims is refused while it is read', async () => {
  const zip = await JSZip.loadAsync(await archive({ 'big.jpg': new Uint8Array(4 * 1024 * 1024) }));
  const entry = zip.files['big.jpg'];
  entry._data.uncompressedSize = 1000; // what a hostile archive may claim
  await assert.rejects(readEntryBounded(entry), /larger than it claims/);
  const honest = await JSZip.loadAsync(await archive({ 'a.jpg': jpeg }));
  assert.deepEqual(await readEntryBounded(honest.files['a.jpg']), jpeg);
});

test('names with .. and deep folders are only read in memory', async (t) => {
  const deep = Array.from({ length: 60 }, (_, i) => `d${i}`).join('/');
  const bytes = await archive({ '../../escape/1.jpg': jpeg, [`${deep}/2.png`]: png });
  // Run two folders down in a scratch folder, so that a page written by its
  // name, ".." and all, would land inside it.
  const scratch = mkdtempSync(join(tmpdir(), 'pagora-comic-'));
  const inner = join(scratch, 'a', 'b');
  mkdirSync(inner, { recursive: true });
  const cwd = process.cwd();
  process.chdir(inner);
  t.after(() => {
    process.chdir(cwd);
    rmSync(scratch, { recursive: true, force: true });
  });
  const document = await PDFDocument.create();
  await addComicPages(document, bytes);
  // The archive names them "escape/1.jpg" and "d0/…/d59/2.png": the deep PNG
  // (tall) comes first in natural order, then the JPEG (wide).
  assert.deepEqual(document.getPages().map((page) => [page.getWidth(), page.getHeight()]), [[421, 842], [842, 421]]);
  assert.deepEqual(readdirSync(scratch, { recursive: true }).sort(), ['a', join('a', 'b')]);
});
