// The measure that holds the reader's drawings against poppler's, with the
// threshold between a right drawing and a wrong one shown on both sides; and
// pages whose images need PDF.js's WebAssembly decoders, drawn by the engine
// under node as poppler draws them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPdf } from '../support/node-pdf.js';
import { likeness, likenessThreshold, pagePlace, picturePixels, popplerPage, shownPageSizes } from '../../support/page-likeness.mjs';
import { comparedSide, tableFolder } from '../../support/fidelity-table.mjs';

const pageFile = (name) => join(tableFolder, 'pages', `${name}.pdf`);

async function nodeDrawing(name) {
  const book = await openPdf(readFileSync(pageFile(name)));
  try {
    const place = pagePlace(shownPageSizes(pageFile(name))[0], book.pageSize, comparedSide);
    const drawn = await picturePixels(new Uint8Array(await (await book.pageImage(0, comparedSide)).arrayBuffer()));
    return { drawn, place };
  } finally {
    book.destroy();
  }
}

test('the likeness threshold lies between a right drawing and wrong ones', async () => {
  // Right: the engine's drawing of a page of shapes and a picture, a JPEG
  // made by another rasteriser than poppler's.
  const { drawn, place } = await nodeDrawing('image-ccitt');
  const poppler = await popplerPage(pageFile('image-ccitt'), 0, place);
  const right = likeness(drawn, poppler);
  assert.ok(right >= likenessThreshold + 0.03, `right drawing: ${right}`);

  // Wrong: the same page 5 pixels off, a page of text 5 pixels off (small
  // text keeps much of its ink where it was), a blank page, and a page that
  // lost a layer (its soft mask turned the other way).
  const text = pageFile('helvetica-text');
  const textPlace = pagePlace(shownPageSizes(text)[0], { width: 200, height: 200 }, comparedSide);
  const blank = { ...poppler, data: new Uint8ClampedArray(poppler.data.length).fill(255) };
  const maskPlace = pagePlace({ width: 200, height: 200 }, { width: 200, height: 200 }, comparedSide);
  const wrong = {
    shifted: likeness(await popplerPage(pageFile('image-ccitt'), 0, { ...place, x: place.x + 5 }), poppler),
    'text shifted': likeness(await popplerPage(text, 0, { ...textPlace, x: textPlace.x - 5 }), await popplerPage(text, 0, textPlace)),
    blank: likeness(blank, poppler),
    'mask turned': likeness(await popplerPage(pageFile('smask-luminosity'), 0, maskPlace), await popplerPage(pageFile('smask-luminosity-transfer'), 0, maskPlace)),
  };
  for (const [name, score] of Object.entries(wrong)) assert.ok(score < likenessThreshold - 0.03, `${name}: ${score}`);
});

for (const name of ['image-jbig2', 'image-jpx']) {
  test(`the engine under node decodes ${name.slice(6).toUpperCase()} through PDF.js's WebAssembly decoder`, async () => {
    const { drawn, place } = await nodeDrawing(name);
    const score = likeness(drawn, await popplerPage(pageFile(name), 0, place));
    assert.ok(score >= likenessThreshold, `likeness ${score}`);
  });
}
