import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { openPdf } from '../support/node-pdf.js';
import { hugelyMaskedPage, writePdf } from '../support/hostile-pdfs.js';
import { limit } from '../../support/time-limits.mjs';
import { imageDetail } from '../../../web/src/pdf/large-jpegs.js';
import { withSmallerMasks } from '../../../web/src/pdf/large-masks.js';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

/** The dictionary and samples of the mask the update at the end of `file` defines, after `original`. */
function updatedMask(file, original) {
  const update = latin1(file.subarray(original.length));
  const found = /6 0 obj\n(<<[^]*?>>)\nstream\n/.exec(update);
  assert.ok(found, 'the mask is defined again in an update');
  const dataStart = found.index + found[0].length;
  const length = Number(/\/Length (\d+)/.exec(found[1])[1]);
  const samples = inflateSync(Buffer.from(update.slice(dataStart, dataStart + length), 'latin1'));
  return { dict: found[1], samples };
}

test('a soft mask far larger than a page shows is handed over smaller, averaged into grey levels, in an update', async () => {
  const original = hugelyMaskedPage({ width: 40000, height: 2000, draws: 1 });
  const file = await withSmallerMasks(original);
  assert.ok(file, 'the mask is made smaller');
  assert.deepEqual(file.subarray(0, original.length), original, 'the file itself is kept');
  const { dict, samples } = updatedMask(file, original);
  const width = imageDetail;
  const height = Math.round((2000 * imageDetail) / 40000);
  assert.match(dict, new RegExp(`/Width ${width} /Height ${height} /BitsPerComponent 8 /Filter /FlateDecode`));
  assert.match(dict, /\/Subtype \/Image/);
  assert.equal(samples.length, width * height);
  // One row: opaque, then the pattern of every other pixel at half, then clear.
  const at = (x) => samples[Math.round(x * width)];
  assert.deepEqual([at(0.1), at(0.375), at(0.7)], [255, 128, 0]);

  const small = [
    ['a mask a page can show whole', hugelyMaskedPage({ width: 4000, height: 400, draws: 1 })],
    ['a file with no soft mask', writePdf(['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [] /Count 0 >>'])],
  ];
  for (const [name, bytes] of small) assert.equal(await withSmallerMasks(bytes), null, name);
});

test('a page drawing a small image under a huge soft mask many times is drawn in the mask\'s shades, in seconds', { timeout: limit(60_000) }, async () => {
  // Drawn 200 times, each of which had PDF.js build and scale an image of
  // 80 million pixels. The shades are the ones poppler draws: black, the
  // grey of half the pixels, the white page.
  const book = await openPdf(hugelyMaskedPage());
  try {
    const image = await loadImage(Buffer.from(await (await book.pageImage(0, 300)).arrayBuffer()));
    const context = createCanvas(image.width, image.height).getContext('2d');
    context.drawImage(image, 0, 0);
    const grey = (x) => context.getImageData(Math.round((x / 300) * image.width), Math.round(image.height / 2), 1, 1).data[0];
    const shades = [grey(75), grey(125), grey(200)];
    assert.ok(shades[0] < 40 && Math.abs(shades[1] - 128) < 40 && shades[2] > 215, `drawn ${shades}`);
  } finally {
    book.destroy();
  }
});
