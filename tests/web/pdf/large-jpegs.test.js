import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { openPdf } from '../support/node-pdf.js';
import { cmykJpegPage } from '../support/pdf-fixtures.js';
import { writePdf } from '../support/hostile-pdfs.js';
import { limit } from '../../support/time-limits.mjs';
import { imageDetail, withSmallerJpegs } from '../../../web/src/pdf/large-jpegs.js';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const imageDictionary = (file) => /\/Subtype\s*\/Image[^]*?stream/.exec(latin1(file))?.[0] ?? '';
const jpegImage = (entries) => ({ dict: `/Type /XObject /Subtype /Image ${entries} /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode`, stream: Buffer.from('') });
const onePage = (image) =>
  writePdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R >>',
    image,
    { dict: '', stream: Buffer.from('q 100 0 0 100 0 0 cm /Im Do Q') },
  ]);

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
    ['a JPEG with a soft mask of its own size', await cmykJpegPage({ masked: true })],
    ['a size given by reference', onePage(jpegImage('/Width 9000 0 R /Height 64'))],
    ['a large image that is no JPEG', onePage({ ...jpegImage('/Width 9000 /Height 9000'), dict: '/Type /XObject /Subtype /Image /Width 9000 /Height 9000 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode' })],
    ['such words inside a stream\'s data', onePage({ dict: '', stream: Buffer.from('% /Subtype /Image /Width 9000 /Height 9000 /Filter /DCTDecode') })],
  ];
  for (const [name, file] of unchanged) assert.equal(withSmallerJpegs(file), null, name);
});

test('a CMYK JPEG read through an inverting Decode array is drawn in its colours, made smaller or not', { timeout: limit(60_000) }, async () => {
  // The colours poppler draws the two halves in, to within the difference
  // between its CMYK conversion and PDF.js's.
  const halves = [
    { x: 0.25, rgb: [211, 65, 42] },
    { x: 0.75, rgb: [78, 178, 197] },
  ];
  for (const masked of [false, true]) {
    const book = await openPdf(await cmykJpegPage({ masked }));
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
