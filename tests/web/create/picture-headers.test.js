// Pictures are measured by their headers before anything decodes them, and a
// JPEG is kept up to its end: the sizes of the five formats, the pixel bound
// in every converter, and JPEG ends past segments, stuffed bytes and restarts.
import '../support/document-dom.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';
import JSZip from 'jszip';
import { createCanvas } from '@napi-rs/canvas';
import { PDFDocument } from 'pdf-lib';
import { heavierThanPixels, jpegLength, maxPicturePixels, pictureSize, tooManyPixels } from '../../../web/src/create/picture-headers.js';
import { keptInlinePicture } from '../../../web/src/create/inline-pictures.js';
import { addComicPages } from '../../../web/src/create/comic-pages.js';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { convertEpub } from '../../../web/src/create/epub-converter.js';
import { documentDefinition } from '../../../web/src/create/document-converter.js';
import { bookEntries, nodeDecodeImage, xhtml, zipOf } from '../support/epub-fixture.js';
import { greyPng, withTrailingZeros } from '../support/picture-bombs.js';

const fixture = (name) => new Uint8Array(readFileSync(new URL(`../../fixtures/images/${name}`, import.meta.url)));
const jpeg = fixture('red-40x20.jpg');
const u16le = (n) => [n & 0xff, n >> 8];
const u32le = (n) => [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, (n >>> 24) & 0xff];
const bytes = (...parts) => new Uint8Array(parts.flat());
const ascii = (text) => [...Buffer.from(text, 'latin1')];
const { window } = new JSDOM('');

function encoded(format, width, height) {
  const canvas = createCanvas(width, height);
  canvas.getContext('2d').fillRect(0, 0, width, height);
  return new Uint8Array(canvas.encodeSync(format));
}

/** A GIF of a 4 × 3 screen holding one frame at (10, 2) of 30 × 20. */
const gifWithLargeFrame = bytes(ascii('GIF89a'), u16le(4), u16le(3), 0, 0, 0, 0x21, 0xf9, 4, 0, 0, 0, 0, 0, 0x2c, u16le(10), u16le(2), u16le(30), u16le(20), 0, 2, 1, 0, 0, 0x3b);

test('headers give the pixel size of PNG, JPEG, GIF, WebP and BMP pictures without decoding them', () => {
  const cases = [
    ['PNG', encoded('png', 37, 23), { format: 'png', width: 37, height: 23 }],
    ['JPEG', encoded('jpeg', 37, 23), { format: 'jpeg', width: 37, height: 23 }],
    ['lossy WebP', encoded('webp', 37, 23), { format: 'webp', width: 37, height: 23 }],
    ['lossless WebP', bytes(ascii('RIFF'), u32le(30), ascii('WEBPVP8L'), u32le(10), 0x2f, u32le(((9999 - 1) | ((7001 - 1) << 14)) >>> 0), 0, 0, 0, 0, 0), { format: 'webp', width: 9999, height: 7001 }],
    ['extended WebP', bytes(ascii('RIFF'), u32le(30), ascii('WEBPVP8X'), u32le(10), 0, 0, 0, 0, [0x1f, 0x4e, 0], [0x1f, 0x4e, 0], 0, 0), { format: 'webp', width: 20000, height: 20000 }],
    ['GIF grown to its frames', gifWithLargeFrame, { format: 'gif', width: 40, height: 22 }],
    ['BMP, bottom-up', bytes(ascii('BM'), u32le(0), u32le(0), u32le(54), u32le(40), u32le(30000), u32le(20000), 0, 0), { format: 'bmp', width: 30000, height: 20000 }],
    ['BMP, top-down', bytes(ascii('BM'), u32le(0), u32le(0), u32le(54), u32le(40), u32le(300), u32le(-200 >>> 0), 0, 0), { format: 'bmp', width: 300, height: 200 }],
    ['BMP, old header', bytes(ascii('BM'), u32le(0), u32le(0), u32le(26), u32le(12), u16le(640), u16le(480), 0, 0, 0, 0), { format: 'bmp', width: 640, height: 480 }],
    ['grey PNG bomb', greyPng(8000, 8000).subarray(0, 40), { format: 'png', width: 8000, height: 8000 }],
    ['JPEG cut before its frame', jpeg.subarray(0, 20), null],
    ['PNG without its header', bytes(0x89, ascii('PNG\r\n\x1a\n'), 0, 0, 0, 0), null],
    ['text', bytes(ascii('plain words, no picture')), null],
  ];
  for (const [label, picture, size] of cases) assert.deepEqual(pictureSize(picture), size, label);
  assert.equal(tooManyPixels(greyPng(8000, 8000)), true);
  assert.equal(tooManyPixels(encoded('png', 7000, 7000)), false);
  assert.equal(tooManyPixels(bytes(ascii('plain'))), false);
  assert.equal(maxPicturePixels, 50e6);
});

test('a JPEG ends at its end-of-image marker, not at one inside a segment or before its scan ends', () => {
  const real = encoded('jpeg', 64, 48);
  // A comment segment holding FF D9, spliced in after the start-of-image marker.
  const comment = bytes(0xff, 0xfe, 0, 6, 0xff, 0xd9, 0xff, 0xd9);
  const withComment = bytes([...real.subarray(0, 2)], [...comment], [...real.subarray(2)]);
  // A hand-made scan with a stuffed FF 00 and a restart marker inside it.
  const scan = bytes(0xff, 0xd8, 0xff, 0xda, 0, 2, 1, 2, 0xff, 0, 3, 0xff, 0xd0, 4, 0xff, 0xff, 0xd9);
  const cases = [
    ['a whole picture', real, real.length],
    ['trailing zeros', withTrailingZeros(real, 5000), real.length],
    ['a marker inside a comment', withComment, withComment.length],
    ['stuffed bytes, a restart and fill', withTrailingZeros(scan, 9), scan.length],
    ['no end marker', real.subarray(0, real.length - 2), real.length - 2],
  ];
  for (const [label, picture, length] of cases) assert.equal(jpegLength(picture), length, label);
  assert.equal(heavierThanPixels(new Uint8Array(1024 * 1024 + 40 * 20 * 4 + 1), 40, 20), true);
  assert.equal(heavierThanPixels(real, 64, 48), false);
  const inline = `data:image/jpeg;base64,${Buffer.from(withTrailingZeros(real, 3000)).toString('base64')}`;
  assert.deepEqual(Buffer.from(keptInlinePicture(inline).split(',')[1], 'base64'), Buffer.from(real));
  assert.equal(keptInlinePicture(`data:image/png;base64,${Buffer.from(greyPng(8000, 8000)).toString('base64')}`), null);
  // 40 application segments of 64 KB each before the picture: far more than 64 × 48 pixels need.
  const segment = [0xff, 0xef, 0xff, 0xff, ...new Uint8Array(65533)];
  const stuffed = bytes([...real.subarray(0, 2)], ...Array(40).fill(segment), [...real.subarray(2)]);
  assert.equal(jpegLength(stuffed), stuffed.length);
  assert.equal(keptInlinePicture(`data:image/jpeg;base64,${Buffer.from(stuffed).toString('base64')}`), null);
});

async function comic(entries) {
  const zip = new JSZip();
  for (const [name, data] of Object.entries(entries)) zip.file(name, data);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

test('a comic page, an image or a document picture beyond the pixel bound is refused before decoding', async () => {
  const bomb = greyPng(8000, 8000);
  const readFile = async (path) => (path.endsWith('.cbz') ? comic({ '1.png': bomb }) : bomb);
  for (const path of ['/c/Bomb.cbz', '/c/Bomb.png']) {
    await assert.rejects(filesToPDF([path], () => {}, {}, { readFile }), { message: `“${path.slice(3)}” could not be read.` }, path);
  }
  const html = `<p>Words</p><img src="data:image/png;base64,${Buffer.from(bomb).toString('base64')}"><img src="data:image/jpeg;base64,${Buffer.from(jpeg).toString('base64')}">`;
  const { content } = await documentDefinition('/d/page.html', new TextEncoder().encode(html));
  const images = JSON.stringify(content).match(/data:image\/\w+/g);
  assert.deepEqual(images, ['data:image/jpeg']);
});

test('an EPUB picture beyond the pixel bound is dropped without being decoded', async () => {
  const decoded = [];
  const decodeImage = (data) => {
    decoded.push(data.length);
    return nodeDecodeImage(data);
  };
  const entries = bookEntries({
    items: [['c1', 'one.xhtml', 'application/xhtml+xml'], ['big', 'big.png', 'image/png'], ['small', 'small.jpg', 'image/jpeg']],
    spine: ['c1'],
    files: { 'one.xhtml': xhtml('<p>Text.</p><img src="big.png"/><img src="small.jpg"/>'), 'big.png': greyPng(8000, 8000), 'small.jpg': jpeg },
  });
  const { pdf } = await convertEpub('/b/Book.epub', () => {}, await zipOf(entries), { window, decodeImage });
  assert.deepEqual(decoded, [jpeg.length]);
  assert.equal((await PDFDocument.load(pdf)).getPageCount(), 1);
});

test('JPEG pages and pictures keep no bytes past their end', async () => {
  const padded = withTrailingZeros(jpeg, 4 * 1024 * 1024);
  const document = await PDFDocument.create();
  await addComicPages(document, await comic({ '1.jpg': padded, '2.jpg': padded }));
  const book = await document.save();
  assert.ok(book.length < 2 * jpeg.length + 4096, `${book.length} bytes`);

  const entries = bookEntries({
    items: [['c1', 'one.xhtml', 'application/xhtml+xml'], ['p', 'p.jpg', 'image/jpeg']],
    spine: ['c1'],
    files: { 'one.xhtml': xhtml('<p>Text.</p><img src="p.jpg"/>'), 'p.jpg': padded },
  });
  const { pdf } = await convertEpub('/b/Book.epub', () => {}, await zipOf(entries), { window, decodeImage: nodeDecodeImage });
  assert.ok(pdf.length < 200 * 1024, `${pdf.length} bytes`);
});
