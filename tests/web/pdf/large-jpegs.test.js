import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { nodeDocumentOptions, openPdf } from '../support/node-pdf.js';
import { cmykJpegPage, jpegMasks } from '../support/pdf-fixtures.js';
import { writePdf } from '../support/hostile-pdfs.js';
import { limit } from '../../support/time-limits.mjs';
import { imageDetail, withSmallerJpegs } from '../../../web/src/pdf/large-jpegs.js';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const imageDictionary = (file) => /\/Subtype\s*\/Image[^]*?stream/.exec(latin1(file))?.[0] ?? '';
/** The widths of a file's images, in the order they are written. */
const imageWidths = (file) => [...latin1(file).matchAll(/\/Width (\d+)/g)].map((entry) => Number(entry[1]));
const jpegImage = (entries) => ({ dict: `/Type /XObject /Subtype /Image ${entries} /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode`, stream: Buffer.from('') });
const onePage = (image, ...more) =>
  writePdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R >>',
    image,
    { dict: '', stream: Buffer.from('q 100 0 0 100 0 0 cm /Im Do Q') },
    ...more,
  ]);
const greyImage = (entries) => ({ dict: `/Type /XObject /Subtype /Image ${entries} /BitsPerComponent 8 /ColorSpace /DeviceGray`, stream: Buffer.from('') });

test('a JPEG far larger than a page shows is handed over smaller, in the same bytes; others are left as they are', async () => {
  const smaller = withSmallerJpegs(await cmykJpegPage());
  assert.ok(smaller, 'the wide CMYK image is made smaller');
  assert.equal(smaller.length, (await cmykJpegPage()).length);
  assert.match(imageDictionary(smaller), new RegExp(`/Width ${imageDetail}\\b`));
  assert.match(imageDictionary(smaller), /\/Height 64\b/);

  const both = withSmallerJpegs(onePage(jpegImage('/Width 20000 /Height 10000')));
  assert.match(imageDictionary(both), new RegExp(`/Width ${imageDetail} +/Height ${imageDetail}\\b`));

  const unchanged = [
    ['a JPEG a page can show whole', onePage(jpegImage('/Width 4000 /Height 4000'))],
    ['a JPEG with a soft mask of its own size', await cmykJpegPage({ mask: 'full soft mask' })],
    ['a JPEG soft mask of an image drawn at its full size', await cmykJpegPage({ mask: 'JPEG soft mask', widthByReference: true })],
    ['a JPEG soft mask of an image that is no JPEG', onePage(greyImage('/Width 9000 /Height 64 /Filter /FlateDecode /SMask 6 0 R'), greyImage('/Width 9000 /Height 64 /Filter /DCTDecode'))],
    ['a JPEG whose mask is larger than the size it would be given', onePage(jpegImage('/Width 9000 /Height 64 /SMask 6 0 R'), greyImage('/Width 4000 /Height 64 /Filter /FlateDecode'))],
    ['a JPEG whose mask cannot be found', onePage(jpegImage('/Width 9000 /Height 64 /SMask 9 0 R'))],
    ['a size given by reference', onePage(jpegImage('/Width 9000 0 R /Height 64'))],
    ['a large image that is no JPEG', onePage({ ...jpegImage('/Width 9000 /Height 9000'), dict: '/Type /XObject /Subtype /Image /Width 9000 /Height 9000 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode' })],
    ['such words inside a stream\'s data', onePage({ dict: '', stream: Buffer.from('% /Subtype /Image /Width 9000 /Height 9000 /Filter /DCTDecode') })],
  ];
  for (const [name, file] of unchanged) assert.equal(withSmallerJpegs(file), null, name);
});

test('a JPEG with a mask is made smaller where its mask is drawn no larger than the new size', async () => {
  // The widths of the mask (written first) and of the image as they are handed over.
  const cases = [
    ['small soft mask', [4, imageDetail]],
    ['JPEG soft mask', [imageDetail, imageDetail]],
    ['stencil', [4, imageDetail]],
    ['colour key', [imageDetail]],
  ];
  for (const [mask, widths] of cases) {
    const file = await cmykJpegPage({ mask });
    const smaller = withSmallerJpegs(file);
    assert.ok(smaller, mask);
    assert.equal(smaller.length, file.length, mask);
    assert.deepEqual(imageWidths(smaller), widths, mask);
  }
});

/** The page as PDF.js draws the file as it is, `width` pixels wide, on white. */
async function drawnAsGiven(file, width) {
  const doc = await pdfjs.getDocument({ data: file.slice(), ...nodeDocumentOptions, isEvalSupported: false }).promise;
  try {
    const page = await doc.getPage(1);
    const viewport = page.getViewport({ scale: width / page.getViewport({ scale: 1 }).width });
    const canvas = createCanvas(Math.round(viewport.width), Math.round(viewport.height));
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    await page.render({ canvas: null, canvasContext: context, viewport }).promise;
    return context.getImageData(0, 0, canvas.width, canvas.height);
  } finally {
    await doc.destroy();
  }
}

async function pixelsOf(bytes) {
  const image = await loadImage(Buffer.from(bytes));
  const context = createCanvas(image.width, image.height).getContext('2d');
  context.drawImage(image, 0, 0);
  return context.getImageData(0, 0, image.width, image.height);
}

/** The mean difference of two drawings of one size over their colour channels, out of 255. */
function meanDifference(one, other) {
  assert.deepEqual([one.width, one.height], [other.width, other.height]);
  let sum = 0;
  for (let at = 0; at < one.data.length; at += 1) if (at % 4 !== 3) sum += Math.abs(one.data[at] - other.data[at]);
  return sum / ((one.data.length / 4) * 3);
}

test('a JPEG made smaller through its mask is drawn as PDF.js draws the file as it is, and as poppler does', { timeout: limit(60_000) }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'pagora-masked-jpeg-'));
  try {
    for (const mask of [null, ...jpegMasks]) {
      const file = await cmykJpegPage({ mask });
      const book = await openPdf(file);
      let drawn;
      try {
        drawn = await pixelsOf(await (await book.pageImage(0, 300)).arrayBuffer());
      } finally {
        book.destroy();
      }
      // The page image is a JPEG: its own artefacts stay under a point.
      const asGiven = meanDifference(drawn, await drawnAsGiven(file, drawn.width));
      assert.ok(asGiven < 1.5, `${mask}: ${asGiven.toFixed(2)} from PDF.js's drawing of the file as it is`);
      writeFileSync(join(folder, 'page.pdf'), file);
      execFileSync('pdftoppm', ['-r', String((drawn.width / 96) * 72), '-png', '-singlefile', join(folder, 'page.pdf'), join(folder, 'page')]);
      // poppler converts CMYK a little otherwise (up to ~20 a channel); a mask drawn elsewhere would differ by far more.
      const fromPoppler = meanDifference(drawn, await pixelsOf(readFileSync(join(folder, 'page.png'))));
      assert.ok(fromPoppler < 14, `${mask}: ${fromPoppler.toFixed(2)} from poppler's drawing`);
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a CMYK JPEG read through an inverting Decode array is drawn in its colours, made smaller or not', { timeout: limit(60_000) }, async () => {
  // The colours poppler draws the two halves in, to within the difference
  // between its CMYK conversion and PDF.js's.
  const halves = [
    { x: 0.25, rgb: [211, 65, 42] },
    { x: 0.75, rgb: [78, 178, 197] },
  ];
  for (const masked of [false, true]) {
    const book = await openPdf(await cmykJpegPage({ mask: masked ? 'full soft mask' : null }));
    try {
      const image = await loadImage(Buffer.from(await (await book.pageImage(0, 300)).arrayBuffer()));
      const context = createCanvas(image.width, image.height).getContext('2d');
      context.drawImage(image, 0, 0);
      for (const { x, rgb } of halves) {
        const drawn = [...context.getImageData(Math.round(x * image.width), Math.round(image.height / 2), 1, 1).data.slice(0, 3)];
        assert.ok(
          drawn.every((value, channel) => Math.abs(value - rgb[channel]) <= 24),
          `${masked ? 'masked' : 'made smaller'}: drawn ${drawn} where poppler draws ${rgb}`,
        );
      }
    } finally {
      book.destroy();
    }
  }
});
