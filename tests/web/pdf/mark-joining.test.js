import { test } from 'node:test';
import assert from 'node:assert/strict';
import { joinMarks } from '../../../web/src/pdf/mark-joining.js';
import { unmappedGlyphText } from '../../../web/src/pdf/glyph-names.js';

/** A text item of 10-point type at (x, y) advancing `width` points. */
const item = (str, x, width, { y = 700, size = 10 } = {}) => ({ str, transform: [size, 0, 0, size, x, y], width, fontName: 'f', hasEOL: false });
const texts = (items) => joinMarks(items).map((entry) => entry.str);

test('a spacing accent joins the letter it lies over, as one composed character', () => {
  const cases = [
    ['acute ending one item over the next item’s letter', [item('Timoth´', 100, 37.4), item('ee Br¨', 132.6, 28.4), item('oker', 156, 20)], ['Timothée Bröker']],
    ['cedilla keeps its place below', [item('Fran¸', 100, 23), item('cois', 118.5, 19)], ['François']],
    ['a dotless i takes a dot-free diaeresis: ï', [item('na¨', 100, 12), item('ıve', 107, 14)], ['naïve']],
    ['a raised accent item of its own over a capital', [item('´', 100.8, 5, { y: 702.5 }), item('Emile', 100, 26)], ['Émile']],
    ['an accent drawn after its letter', [item('Bro', 100, 14), item('¨ker', 109.5, 20)], ['Bröker']],
    ['a caron and a double acute', [item('ˇ', 100.5, 4), item('Skoda', 100, 25), item(' Erd˝', 125, 22), item('os', 142.5, 9)], ['Škoda', ' Erdős']],
  ];
  for (const [name, items, expected] of cases) assert.deepEqual(texts(items), expected, name);
});

test('an accent that does not lie over a letter stays as it is', () => {
  const cases = [
    ['a gap between the items', [item('caf´', 100, 17), item('e', 120, 4.4)], ['caf´', 'e']],
    ['no overlap: an apostrophe-like acute in running text', [item('don´', 100, 20), item('t', 120, 3)], ['don´', 't']],
    ['another line', [item('x´', 100, 10), item('e', 105, 4.4, { y: 688 })], ['x´', 'e']],
    ['a much smaller letter', [item('x´', 100, 10), item('e', 105, 2, { size: 6 })], ['x´', 'e']],
    ['a backtick before code that follows it', [item('`', 100, 5), item('code', 105, 20)], ['`', 'code']],
  ];
  for (const [name, items, expected] of cases) assert.deepEqual(texts(items), expected, name);
});

test('the joined item spans both and keeps the first one’s place', () => {
  const [joined] = joinMarks([item('Timoth´', 100, 37.4), { ...item('ee', 132.6, 8.8), hasEOL: true }]);
  assert.deepEqual(joined.transform, [10, 0, 0, 10, 100, 700]);
  assert.ok(Math.abs(joined.width - 41.4) < 1e-9);
  assert.equal(joined.hasEOL, true);
});

test('an overlay is kept with its base: the long solidus makes ≠ and ≮', () => {
  const cases = [
    ['zero-width solidus before =, past a fake space', [item('E', 100, 7.4), item('\u0338', 110, 0), item(' ', 107.4, 3.3), item('=', 110, 7.8)], ['E', ' ', '≠']],
    ['solidus before < b', [item('\u0338', 200, 0), item('< b', 200, 14.8)], ['≮ b']],
    ['a mark leading its own item goes after the next character', [item('\u0338= b', 100, 15)], ['≠ b']],
    ['no base where it stands: left alone', [item('\u0338', 100, 0), item('x', 130, 5)], ['\u0338', 'x']],
  ];
  for (const [name, items, expected] of cases) assert.deepEqual(texts(items), expected, name);
});

test('items without marks pass unchanged, the same objects', () => {
  const items = [item('Plain', 100, 25), item(' ', 125, 3), item('text.', 128, 20)];
  const out = joinMarks(items);
  assert.equal(out.length, 3);
  for (const [index, entry] of out.entries()) assert.equal(entry, items[index]);
});

test('glyphs named in the font’s encoding outside the standard list are read through their names', () => {
  const macRoman = Array.from({ length: 256 }, (_, code) => (code >= 32 && code < 127 ? `g${code}` : ''));
  const symbol = { differences: Object.assign([], { 54: 'negationslash', 98: 'floorleft' }), defaultEncoding: macRoman, toUnicode: { _map: [] } };
  assert.deepEqual([...unmappedGlyphText(symbol)], [['6', '\u0338'], ['b', '⌊']]);
  // A mapped code keeps what the map says; a standard name needs nothing.
  const mapped = { ...symbol, differences: Object.assign([], { 54: 'negationslash', 65: 'A' }), toUnicode: { _map: Object.assign([], { 54: '≠' }) } };
  assert.deepEqual([...unmappedGlyphText(mapped)], []);
  // Another glyph that also reads as "6" leaves it alone.
  const shared = { ...symbol, toUnicode: { _map: Object.assign([], { 40: '6' }) } };
  assert.deepEqual([...unmappedGlyphText(shared)], [['b', '⌊']]);
  assert.deepEqual([...unmappedGlyphText({ ...symbol, composite: true })], []);
  assert.deepEqual([...unmappedGlyphText(null)], []);
});
