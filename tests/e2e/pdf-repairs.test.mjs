// A file mended before PDF.js draws it, in the real window: the web view's
// decoder named "latin1" reads windows-1252, so a pattern written again to
// break a loop of resources must keep the bytes 80-9F of its compressed
// stream for its cells to be drawn.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { launchWithBook } from './support/app.mjs';
import { writePdf } from '../web/support/hostile-pdfs.js';
import { limit } from '../support/time-limits.mjs';

let app;

/** Bytes that windows-1252 reads as characters beyond Latin-1. */
const changedByWindows1252 = (byte) => byte >= 0x80 && byte <= 0x9f && ![0x81, 0x8d, 0x8f, 0x90, 0x9d].includes(byte);

/** A red cell that draws the form holding its pattern again, deflated into bytes some of which windows-1252 changes. */
function redCell() {
  for (let pad = 0; ; pad += 1) {
    const data = deflateSync(Buffer.from(`1 0 0 rg 0 0 50 50 re f\n/Again Do\n% ${'padding '.repeat(pad)}${pad}\n`));
    if (data.some(changedByWindows1252)) return data;
  }
}

/** A page with a black square, then a form filled with a tiling pattern of red cells, each drawing that form again. */
function loopOfRedCells() {
  const tiling = '/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50';
  const stream = (dict, data) => ({ dict, stream: Buffer.from(data) });
  return writePdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /XObject << /Outer 5 0 R >> >> /Contents 4 0 R >>',
    stream('', '0 0 0 rg 20 20 60 60 re f\nq /Outer Do Q'),
    stream('/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Pattern << /Cells 6 0 R >> >>', '/Pattern cs /Cells scn 100 100 150 150 re f'),
    stream(`/Type /Pattern ${tiling} /Filter /FlateDecode /Resources << /XObject << /Again 5 0 R >> >>`, redCell()),
  ]);
}

before(async () => {
  app = await launchWithBook('Loop.pdf', loopOfRedCells());
  await app.driver.wait(() => app.driver.executeScript('return !!document.querySelector(".reader.ready") && !!window.flipHost'), limit(60_000));
});
after(async () => {
  await app?.quit();
});

test('a page whose pattern draws its own form again shows the pattern\'s cells once round', async () => {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.flipHost.pageImage(0, 300).then(async (blob) => {
       let text = '';
       for (const byte of new Uint8Array(await blob.arrayBuffer())) text += String.fromCharCode(byte);
       done({ image: btoa(text) });
     }, (error) => done({ error: String(error?.message ?? error) }));`,
  );
  assert.equal(answer.error, undefined);
  const image = await loadImage(Buffer.from(answer.image, 'base64'));
  const context = createCanvas(image.width, image.height).getContext('2d');
  context.drawImage(image, 0, 0);
  const pixel = (x, y) => [...context.getImageData(Math.round((x / 300) * image.width), Math.round(((300 - y) / 300) * image.height), 1, 1).data.subarray(0, 3)];
  const [red, green, blue] = pixel(175, 175);
  assert.ok(red > 200 && green < 60 && blue < 60, `a red cell: ${[red, green, blue]}`);
  assert.ok(pixel(50, 50).every((value) => value < 60), 'the black square outside the loop');
  await app.screenshot('pdf-repairs-loop');
});
