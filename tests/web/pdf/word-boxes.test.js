import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fontFlags, itemStyle, itemWordBoxes, splitWords } from '../../../web/src/pdf/word-boxes.js';

// A unit-width font: every character measures `size` pixels.
const monoMeasure = (text, size) => [...text].length * size;
const letterPage = { width: 612, height: 792, scale: 1, transform: [1, 0, 0, -1, 0, 792] };
const wholePage = { x: 0, y: 0, width: 1, height: 1 };

test('words are maximal runs between white space of every kind', () => {
  const cases = [
    ['  two  words ', [['two', 2], ['words', 7]]],
    ['a\u00a0b\u2003c\u3000d\ufeffe\u202ff', [['a', 0], ['b', 2], ['c', 4], ['d', 6], ['e', 8], ['f', 10]]],
    ['tab\there\nline', [['tab', 0], ['here', 4], ['line', 9]]],
    ['   ', []],
    ['', []],
    ['zero\u200bwidth', [['zero\u200bwidth', 0]]],
  ];
  for (const [text, expected] of cases) {
    assert.deepEqual(splitWords(text).map((w) => [w.word, w.offset]), expected, JSON.stringify(text));
  }
});

test('font flags from the font description', () => {
  const cases = [
    ['no description', undefined, null],
    ['bold by name', { name: 'ABCDEF+Inter-SemiBold' }, { bold: true, italic: false, serif: false, sans: false }],
    ['black flag', { name: 'X', black: true }, { bold: true, italic: false, serif: false, sans: false }],
    ['italic by name', { name: 'Times-Oblique' }, { bold: false, italic: true, serif: true, sans: false }],
    ['italic flag', { name: 'X', italic: true }, { bold: false, italic: true, serif: false, sans: false }],
    ['serif, not sans', { name: 'NotoSerif', fallbackName: 'serif' }, { bold: false, italic: false, serif: true, sans: false }],
    ['"sans" cancels serif', { name: 'PTSans-Roman' }, { bold: false, italic: false, serif: false, sans: true }],
    ['fallback name counts', { name: 'F1', fallbackName: 'Helvetica' }, { bold: false, italic: false, serif: false, sans: true }],
    ['Demi is bold', { name: 'FuturaDemi' }, { bold: true, italic: false, serif: false, sans: true }],
  ];
  for (const [name, font, expected] of cases) assert.deepEqual(fontFlags(font), expected, name);
});

test('the family of an item', () => {
  const flags = (over) => ({ bold: false, italic: false, serif: false, sans: false, ...over });
  const cases = [
    ['monospace from the styles wins', flags({ sans: true }), 'monospace', 'monospace'],
    ['sans flag before serif', flags({ sans: true, serif: true }), 'serif', 'sans-serif'],
    ['serif flag', flags({ serif: true }), 'sans-serif', 'serif'],
    ['serif from the styles', flags(), 'serif', 'serif'],
    ['nothing known', null, undefined, 'sans-serif'],
  ];
  for (const [name, fontFlagsValue, generic, expected] of cases) {
    assert.equal(itemStyle(fontFlagsValue, generic, 0.01).family, expected, name);
  }
  assert.deepEqual(itemStyle(null, 'serif', 0.012345), { size: 0.0123, family: 'serif', bold: false, italic: false });
});

test('an item of two words with spaces around gives two boxes sharing one style', () => {
  const item = { str: ' ab  cd ', transform: [10, 0, 0, 10, 100, 700], width: 80 };
  const boxes = itemWordBoxes(item, { viewport: letterPage, place: wholePage }, { flags: null, family: 'sans-serif' }, monoMeasure);
  assert.equal(boxes.length, 2);
  assert.deepEqual(boxes.map((b) => b[4]), ['ab', 'cd']);
  assert.equal(boxes[0][5], boxes[1][5]);
  // Characters measure 10 px and the item advances 80 px over 8 characters: k = 1.
  const [x, y, w, h] = boxes[0];
  assert.equal(x, 0.1797); // 110 / 612
  assert.equal(w, 0.0327); // 20 / 612
  assert.equal(y, 0.1058); // (92 − 8.2) / 792
  assert.equal(h, 0.0126); // 10 / 792
  assert.equal(boxes[1][0], 0.2451); // 150 / 612
});

test('items that give no boxes', () => {
  const place = { viewport: letterPage, place: wholePage };
  const font = { flags: null, family: 'serif' };
  const cases = [
    ['spaces only', { str: '   ', transform: [10, 0, 0, 10, 0, 0], width: 10 }],
    ['empty', { str: '', transform: [10, 0, 0, 10, 0, 0], width: 0 }],
    ['size 0', { str: 'word', transform: [0, 0, 0, 0, 10, 10], width: 10 }],
  ];
  for (const [name, item] of cases) assert.deepEqual(itemWordBoxes(item, place, font, monoMeasure), [], name);
});

test('measured widths are scaled to the real advance of the item', () => {
  // Measured 10 px per character but the item advances 40 px over 2 characters.
  const item = { str: 'ab', transform: [10, 0, 0, 10, 0, 700], width: 40 };
  const [box] = itemWordBoxes(item, { viewport: letterPage, place: wholePage }, { flags: null, family: 'serif' }, monoMeasure);
  assert.equal(box[2], 0.0654); // 40 / 612
  const noAdvance = { ...item, width: 0 };
  const [unscaled] = itemWordBoxes(noAdvance, { viewport: letterPage, place: wholePage }, { flags: null, family: 'serif' }, monoMeasure);
  assert.equal(unscaled[2], 0.0327); // 20 / 612
});

test('text rotated by 90 degrees gets the upright box of the rotated word: tall and narrow', () => {
  // Baseline going up the page: text space x runs towards the top.
  const item = { str: 'tall', transform: [0, 10, -10, 0, 300, 300], width: 40 };
  const [box] = itemWordBoxes(item, { viewport: letterPage, place: wholePage }, { flags: null, family: 'serif' }, monoMeasure);
  const widthPoints = box[2] * 612;
  const heightPoints = box[3] * 792;
  assert.ok(Math.abs(widthPoints - 10) < 0.1, `width ${widthPoints}`);
  assert.ok(Math.abs(heightPoints - 40) < 0.1, `height ${heightPoints}`);
  // The word rises from its origin (y = 792 - 300 from the top) upwards.
  assert.ok(Math.abs(box[1] * 792 - (492 - 40)) < 0.1);
});

test('boxes of a page fitted into a band lie inside that band', () => {
  const landscape = { width: 842, height: 595, scale: 1, transform: [1, 0, 0, -1, 0, 595] };
  const band = { x: 0, y: 0.25, width: 1, height: 0.5 };
  const item = { str: 'top bottom', transform: [20, 0, 0, 20, 0, 560], width: 200 };
  const boxes = itemWordBoxes(item, { viewport: landscape, place: band }, { flags: null, family: 'serif' }, monoMeasure);
  for (const [x, y, w, h] of boxes) {
    assert.ok(y >= 0.25 && y + h <= 0.75, `y ${y} h ${h}`);
    assert.ok(x >= 0 && x + w <= 1);
  }
  assert.equal(boxes[0][5].size, 0.0168); // 20 / 595 × 0.5
});
