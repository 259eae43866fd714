import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  canvasSize,
  coverLongSide,
  dominantPageSize,
  fitRect,
  round4,
  thumbnailLongSide,
} from '../../../web/src/pdf/page-geometry.js';

const repeat = (count, size) => Array.from({ length: count }, () => size);
const a4 = { width: 595, height: 842 };
const letter = { width: 612, height: 792 };
const a4Landscape = { width: 842, height: 595 };

test('the book page size is the most common page shape', () => {
  const cases = [
    ['20 A4 then 4 Letter', [...repeat(20, a4), ...repeat(4, letter)], a4],
    ['4 Letter then 20 A4', [...repeat(4, letter), ...repeat(20, a4)], a4],
    ['nearly equal ratios share the first page size', [a4, { width: 600, height: 842 }, letter], a4],
    ['equal counts: the shape met first wins', [...repeat(12, a4), ...repeat(12, a4Landscape)], a4],
    ['equal counts, landscape first', [...repeat(12, a4Landscape), ...repeat(12, a4)], a4Landscape],
    ['one page', [letter], letter],
  ];
  for (const [name, sizes, expected] of cases) assert.deepEqual(dominantPageSize(sizes), expected, name);
});

test('a ratio difference of 0.02 or more opens a new group', () => {
  // 0.70 and 0.72 differ by exactly 0.02: two groups, the later one larger.
  const sizes = [{ width: 70, height: 100 }, { width: 72, height: 100 }, { width: 72, height: 100 }];
  assert.deepEqual(dominantPageSize(sizes), { width: 72, height: 100 });
});

test('fitRect centres a page in a box', () => {
  const cases = [
    ['same shape fills the box', a4, a4, { x: 0, y: 0, width: 1, height: 1 }],
    ['landscape in portrait leaves bands above and below', a4Landscape, a4, { x: 0, y: (1 - 0.5) / 2, width: 1, height: 0.5 }],
    ['portrait in landscape leaves bands left and right', { width: 50, height: 100 }, { width: 100, height: 100 }, { x: 0.25, y: 0, width: 0.5, height: 1 }],
  ];
  for (const [name, page, box, expected] of cases) {
    const got = fitRect(page, box);
    for (const key of Object.keys(expected)) assert.ok(Math.abs(got[key] - expected[key]) < 0.01, `${name}: ${key} ${got[key]}`);
  }
  const band = fitRect(a4Landscape, a4);
  assert.ok(Math.abs(band.height - (595 / 842) * (595 / 842)) < 1e-9);
});

test('pixel sizes of page images, thumbnails and covers', () => {
  const cases = [
    ['page image of an A4 book', canvasSize(a4, 2000), { width: 1413, height: 2000 }],
    ['thumbnail of a Letter page', canvasSize(letter, thumbnailLongSide(letter, 240)), { width: 240, height: 311 }],
    ['thumbnail of a landscape page', canvasSize(a4Landscape, thumbnailLongSide(a4Landscape, 240)), { width: 240, height: 170 }],
    ['cover of a landscape book', canvasSize(a4Landscape, coverLongSide(a4Landscape, 420)), { width: 420, height: 297 }],
    ['cover of a portrait book', canvasSize(a4, coverLongSide(a4, 420)), { width: 420, height: 594 }],
  ];
  for (const [name, got, expected] of cases) assert.deepEqual(got, expected, name);
});

test('round4 rounds to 4 decimals, halves upwards', () => {
  const cases = [
    [0.12345, 0.1235],
    [0.12344, 0.1234],
    [0.99995, 1],
    [0.00005, 0.0001],
    [-0.00005, 0],
    [0.5, 0.5],
  ];
  for (const [value, expected] of cases) assert.equal(round4(value), expected, String(value));
});
