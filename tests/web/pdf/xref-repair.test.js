// Files whose table or stream framing is wrong: the page is drawn and read
// over a table PDF.js rebuilds, and what cannot be drawn fails with the
// engine's own texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { openPdf } from '../support/node-pdf.js';
import { writePdf } from '../support/hostile-pdfs.js';
import { tableEntries, withRebuiltXref } from '../../../web/src/pdf/xref-repair.js';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const bytesOf = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const font = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>';
const page = (contents) => `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`;
const says = (word) => ({ dict: '', stream: Buffer.from(`0 0 1 rg 0 0 300 40 re f 0 g BT /F1 24 Tf 20 100 Td (${word}) Tj ET`, 'latin1') });

/** A one-page file saying "Potato" over a blue band, changed by `damage` (its text in, its text out). */
function potato(damage) {
  const whole = latin1(writePdf(['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R] /Count 1 >>', font, page(5), says('Potato')]));
  return bytesOf(damage(whole));
}

/** Moves the table's entry of an object by a few bytes, off its header. */
function entryOff(text, number) {
  const table = text.lastIndexOf('\nxref\n') + 1;
  const lines = text.slice(table).split('\n');
  const line = 2 + number;
  lines[line] = `${String(Number(lines[line].slice(0, 10)) + 3).padStart(10, '0')}${lines[line].slice(10)}`;
  return text.slice(0, table) + lines.join('\n');
}

const damaged = [
  ['the header of the contents reads "x 0 obj"', (text) => text.replace('5 0 obj', 'x 0 obj')],
  ['the contents end with a misspelt "endstream"', (text) => text.replace('endstream', 'enxstream')],
  ["the table's entry of the contents points beside it", (text) => entryOff(text, 5)],
  ["the table's entry of the page points beside it", (text) => entryOff(text, 4)],
];

/** The colour at a point of a JPEG, as a fraction of its width and height. */
async function colourAt(blob, x, y) {
  const image = await loadImage(Buffer.from(await blob.arrayBuffer()));
  const context = createCanvas(image.width, image.height).getContext('2d');
  context.drawImage(image, 0, 0);
  return [...context.getImageData(Math.round(x * image.width), Math.round(y * image.height), 1, 1).data.subarray(0, 3)];
}

test('a page whose object the table misses or whose stream is framed wrongly is drawn and read', async () => {
  for (const [name, damage] of damaged) {
    const book = await openPdf(potato(damage));
    assert.deepEqual((await book.words(0)).map((word) => word[4]), ['Potato'], name);
    const [red, green, blue] = await colourAt(await book.pageImage(0, 300), 0.5, 0.95);
    assert.ok(blue > 200 && red < 60 && green < 60, `${name}: the blue band is drawn (${[red, green, blue]})`);
    book.destroy();
  }
});

test('a page that cannot be drawn even over a rebuilt table fails with the texts the user reads', async () => {
  // The contents never end, and their length is given nowhere.
  const lost = potato((text) => text.replace(/\/Length \d+ >>\nstream/, '/Length 9 0 R >>\nstream').replace('endstream', 'enxstream'));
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
  assert.match(added, /^\n5 0 obj\n\s*<< +\/Length \d+ >>\nstream\n.*\(Potato\) Tj ET\nendstream\nendobj\n/s);
  const ending = /startxref\n(\d+)\n%%EOF\n$/.exec(added);
  assert.equal(latin1(mended.subarray(Number(ending[1]))).slice(0, 7), 'trailer');
  assert.deepEqual([...tableEntries(latin1(file)).keys()], [1, 2, 3, 4, 5]);
});

/** A three-page file whose objects come before the contents of its pages, cut after `keep` contents. */
function cutShort(keep) {
  const pages = [4, 5, 6].map(() => page(0));
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>', font, ...pages.map((_, index) => page(7 + index)), says('One'), says('Two'), says('Three')];
  const text = latin1(writePdf(objects));
  const end = keep === 0 ? text.indexOf('7 0 obj') : text.indexOf(`${7 + keep} 0 obj`);
  return bytesOf(text.slice(0, end));
}

test('a file cut short with no table opens only when a page it kept draws something', async () => {
  await assert.rejects(openPdf(cutShort(0)), { name: 'DamagedFileError', message: 'This file is not a valid PDF or is damaged.' });
  const book = await openPdf(cutShort(1));
  assert.equal(book.pageCount, 3);
  assert.deepEqual((await book.words(0)).map((word) => word[4]), ['One']);
  book.destroy();
});
