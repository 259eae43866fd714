// Files whose table or stream framing is wrong: the page is drawn and read
// over a table PDF.js rebuilds, and what cannot be drawn fails with the
// engine's own texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { openPdf } from '../support/node-pdf.js';
import { cutShort, damagedPotatoes, lostPotato, potato, potatoWords } from '../support/damaged-pdfs.js';
import { tableEntries, withRebuiltXref } from '../../../web/src/pdf/xref-repair.js';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

/** The colour at a point of a JPEG, as a fraction of its width and height. */
async function colourAt(blob, x, y) {
  const image = await loadImage(Buffer.from(await blob.arrayBuffer()));
  const context = createCanvas(image.width, image.height).getContext('2d');
  context.drawImage(image, 0, 0);
  return [...context.getImageData(Math.round(x * image.width), Math.round(y * image.height), 1, 1).data.subarray(0, 3)];
}

test('a page whose object the table misses or whose stream is framed wrongly is drawn and read', async () => {
  for (const [name, damage] of damagedPotatoes) {
    const book = await openPdf(potato(damage));
    assert.deepEqual((await book.words(0)).map((word) => word[4]), potatoWords, name);
    const [red, green, blue] = await colourAt(await book.pageImage(0, 300), 0.5, 0.95);
    assert.ok(blue > 200 && red < 60 && green < 60, `${name}: the blue band is drawn (${[red, green, blue]})`);
    book.destroy();
  }
});

test('a page that cannot be drawn even over a rebuilt table fails with the texts the user reads', async () => {
  const lost = lostPotato();
  const book = await openPdf(lost);
  await assert.rejects(book.pageImage(0, 300), { name: 'PageUndrawableError', message: 'This page could not be drawn.' });
  await assert.rejects(book.words(0), { name: 'WordsUnreadableError', message: 'The text on this page could not be read.' });
  book.destroy();
});

test('the mended file keeps the bytes of the file and ends where PDF.js must rebuild its table', () => {
  const file = potato((text) => text.replace('5 0 obj', 'x 0 obj').replace('endstream', 'enxstream'));
  const mended = withRebuiltXref(file);
  assert.deepEqual(mended.subarray(0, file.length), file);
  const added = latin1(mended.subarray(file.length));
  assert.match(added, /^\n5 0 obj\n\s*<< +\/Length \d+ >>\nstream\n.*\(Potato salad with beans and fresh herbs\) Tj ET\nendstream\nendobj\n/s);
  const ending = /startxref\n(\d+)\n%%EOF\n$/.exec(added);
  assert.equal(latin1(mended.subarray(Number(ending[1]))).slice(0, 7), 'trailer');
  assert.deepEqual([...tableEntries(latin1(file)).keys()], [1, 2, 3, 4, 5]);
});

test('a file cut short with no table opens only when a page it kept draws something', async () => {
  await assert.rejects(openPdf(cutShort(0)), { name: 'DamagedFileError', message: 'This file is not a valid PDF or is damaged.' });
  const book = await openPdf(cutShort(1));
  assert.equal(book.pageCount, 3);
  assert.deepEqual((await book.words(0)).map((word) => word[4]), ['One']);
  book.destroy();
});
