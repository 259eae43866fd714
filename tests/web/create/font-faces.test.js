import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fontFaces } from '../../../web/src/create/font-faces.js';
import { loadPdfMake } from '../../../web/src/create/libraries.js';

const codes = (text) => [...text].map((character) => character.codePointAt(0));

test('a single font gives one face with its PostScript name and its character map', async () => {
  const pdfMake = await loadPdfMake();
  const [roboto, ...more] = fontFaces(new Uint8Array(pdfMake.sharedVirtualfs.readFileSync('Roboto-Regular.ttf')));
  assert.equal(more.length, 0);
  assert.equal(roboto.postscriptName, 'Roboto-Regular');
  for (const code of codes('Aé€ΩЖ“…\u0301')) assert.equal(roboto.covers(code), true, code.toString(16));
  for (const code of codes('אا日→①\u0e01')) assert.equal(roboto.covers(code), false, code.toString(16));
  const [arabic] = fontFaces(readFileSync('/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf'));
  assert.equal(arabic.postscriptName, 'NotoSansArabic-Regular');
  assert.deepEqual(codes('ا،\u064b0A').map(arabic.covers), [true, true, true, true, false]);
});

test('a collection gives every face, each read by name, beyond the Basic Multilingual Plane too', () => {
  const faces = fontFaces(readFileSync('/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc'));
  assert.deepEqual(faces.map((face) => face.index), [...faces.keys()]);
  assert.deepEqual(faces.slice(0, 4).map((face) => face.postscriptName), [
    'NotoSansCJKjp-Regular', 'NotoSansCJKkr-Regular', 'NotoSansCJKsc-Regular', 'NotoSansCJKtc-Regular',
  ]);
  for (const code of codes('日本、カ한字\u{20b9f}')) assert.equal(faces[0].covers(code), true, code.toString(16));
  assert.equal(faces[0].covers(0x0627), false);
});

test('what is no font, or a damaged one, has no faces', () => {
  const truncated = readFileSync('/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf').subarray(0, 40);
  for (const bytes of [new Uint8Array(), new Uint8Array([1, 2, 3]), new TextEncoder().encode('not a font at all, just words'), truncated]) {
    assert.deepEqual(fontFaces(bytes), []);
  }
});
