import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  analyzeLettering,
  cleanTranslation,
  cssColor,
  fitLines,
  isUnspacedLanguage,
  layoutLettering,
  letteringWords,
  limitNeighbours,
  sfxPattern,
  textArea,
} from '../../../web/src/manga/lettering.js';

/** A page of `width` × `height` grey pixels painted by `paint(x, y)` → grey. */
function greyPage(width, height, paint) {
  const gray = new Uint8Array(width * height);
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const value = paint(x, y);
      gray[y * width + x] = value;
      rgba.set([value, value, value, 255], (y * width + x) * 4);
    }
  }
  return { width, height, gray, rgba };
}

const inside = (x, y, [x0, y0, x1, y1]) => x >= x0 && x <= x1 && y >= y0 && y <= y1;

/** A grey page with a white bubble (black outline, optional gap) and a few black text strokes. */
function bubblePage({ gap = false, outside = 128, textRect = [80, 80, 120, 120] } = {}) {
  return greyPage(400, 400, (x, y) => {
    const onOutline = (inside(x, y, [40, 40, 160, 160]) && !inside(x, y, [42, 42, 158, 158]));
    if (onOutline) return gap && y >= 90 && y <= 110 && x <= 42 ? 255 : 0;
    if (inside(x, y, [42, 42, 158, 158])) {
      if (inside(x, y, textRect) && (y - textRect[1]) % 8 < 3) return 0;
      return 255;
    }
    return outside;
  });
}

const textBlock = { x: 80, y: 80, w: 40, h: 40, charSize: 12 };

test('cssColor rounds the channels and keeps the alpha', () => {
  assert.equal(cssColor([20.4, 20.5, 254.6]), 'rgba(20, 21, 255, 1)');
  assert.equal(cssColor([0, 0, 0], 0.5), 'rgba(0, 0, 0, 0.5)');
});

test('cleanTranslation drops a third repeat and ends a trailing comma in an ellipsis', () => {
  const cases = [
    ['no no no no', 'no no'],
    ['Ha, ha! HA? ha.', 'Ha, ha!'],
    ['Wait,', 'Wait…'],
    ['待って，', '待って…'],
    ['  spaced\n out   text ', 'spaced out text'],
    ['... ... ...', '... ... ...'],
    ['one two one two', 'one two one two'],
    ['', ''],
  ];
  for (const [text, expected] of cases) assert.equal(cleanTranslation(text), expected, text);
});

test('letteringWords, unspaced languages and sound effects', () => {
  assert.deepEqual(letteringWords(' Go  on\tnow '), [
    { text: 'Go', i: 0 },
    { text: 'on', i: 1 },
    { text: 'now', i: 2 },
  ]);
  assert.deepEqual(letteringWords(''), []);
  assert.deepEqual(['zh', 'ja', 'th', 'en', 'ko'].map(isUnspacedLanguage), [true, true, true, false, false]);
  const effects = [
    ['ドーン！', true],
    ['ゴゴゴ…', true],
    ['バン!?', true],
    ['ドキ〜', true],
    ['どーん！', false],
    ['行くぞ', false],
    ['', false],
  ];
  for (const [text, expected] of effects) assert.equal(sfxPattern.test(text), expected, text);
});

// Ten pixels per character at any size.
const measure = (text) => Array.from(text).length * 10;
const measured = (text) => letteringWords(text).map((word) => ({ ...word, width: measure(word.text) }));
const openArea = (width, height, centerY = 100) => ({ height, centerY, slot: () => ({ width, center: 50 }) });

test('fitLines takes the fewest lines that hold the words', () => {
  const one = fitLines(measure, measured('HELLO WORLD'), openArea(110, 100), 10, 'en');
  assert.equal(one.lines.length, 1);
  const lh = 10 * 1.12;
  assert.deepEqual(one.lines[0], { words: measured('HELLO WORLD'), width: 110, x: 50, y: 100 - lh / 2 });
  assert.equal(one.lineHeight, lh);

  const two = fitLines(measure, measured('HELLO WORLD'), openArea(100, 100), 10, 'en');
  assert.deepEqual(two.lines.map((line) => [line.words.map((w) => w.text), line.width, line.y]), [
    [['HELLO'], 50, 100 - lh],
    [['WORLD'], 50, 100],
  ]);
  // Two lines of 11.2 need a height of 22.4 (less half a pixel).
  assert.equal(fitLines(measure, measured('HELLO WORLD'), openArea(100, 21.8), 10, 'en'), null);
  assert.equal(fitLines(measure, measured('HELLO WORLD'), openArea(100, 22), 10, 'en').lines.length, 2);
  // Without spaces two words share a line of their own widths.
  assert.equal(fitLines(measure, measured('ab cd'), openArea(40, 20), 10, 'ja').lines[0].width, 40);
});

test('fitLines splits a word too wide for a line only when allowed', () => {
  const words = measured('ABCDEFGHIJ');
  assert.equal(fitLines(measure, words, openArea(60, 100), 10, 'en', false), null);
  const split = fitLines(measure, words, openArea(60, 100), 10, 'en');
  assert.deepEqual(
    split.lines.map((line) => line.words.map((w) => [w.text, w.i, w.width])),
    [[['ABCDE-', 0, 60]], [['FGHIJ', 0, 50]]],
  );
  // Japanese breaks without a hyphen.
  const japanese = fitLines(measure, measured('あいうえおかきくけこ'), openArea(60, 100), 10, 'ja');
  assert.deepEqual(japanese.lines.map((line) => line.words.map((w) => w.text)), [['あいうえおか'], ['きくけこ']]);
  // Two characters cannot be split, nor a word whose first two characters and hyphen are too wide.
  assert.equal(fitLines(measure, measured('AB'), openArea(15, 100), 10, 'en'), null);
  assert.equal(fitLines(measure, measured('ABCD'), openArea(25, 100), 10, 'en'), null);
});

test('fitLines gives up on a word that fits no line even without a height limit', () => {
  assert.equal(fitLines(measure, measured('W'), openArea(5, Infinity), 10, 'en'), null);
  // Lines without a slot fail that line count only.
  const area = { height: 100, centerY: 50, slot: (t) => (t < 40 ? null : { width: 60, center: 30 }) };
  const layout = fitLines(measure, measured('GO ON'), area, 10, 'en');
  assert.equal(layout.lines.length, 1);
});

/** A drawing context whose type is 0.6 × the font size wide per character, W being very wide. */
function fakeContext() {
  return {
    font: '',
    fonts: [],
    measureText(text) {
      const size = Number(/ (\d+(?:\.\d+)?)px /.exec(this.font)[1]);
      this.fonts.push(this.font);
      return { width: Array.from(text).reduce((sum, c) => sum + (c === 'W' ? 1000 : 0.6 * size), 0) };
    },
  };
}

const boxPlan = (cs, frame = { x0: 100, y0: 100, x1: 200, y1: 140 }) => ({ frame, cs, paper: [255, 255, 255], ink: [0, 0, 0], plain: true, paperShare: 1 });

test('layoutLettering letters in capitals at the largest size that fits', () => {
  const context = fakeContext();
  const wide = boxPlan(20, { x0: 100, y0: 100, x1: 400, y1: 140 });
  const layout = layoutLettering({ width: 1000, height: 1000, context }, wide, 'hello there', 'en');
  assert.equal(layout.size, 21);
  assert.equal(layout.lineHeight, 21 * 1.12);
  assert.deepEqual(layout.lines.map((line) => line.words.map((w) => w.text)), [['HELLO', 'THERE']]);
  assert.match(context.fonts[0], /^700 21px "Comic Neue", "Comic Sans MS", -apple-system, "Segoe UI", "Helvetica Neue", Arial, "Noto Sans", sans-serif$/);
  // Turkish capitals follow Turkish rules; Chinese keeps its case.
  const turkish = layoutLettering({ width: 1000, height: 1000, context }, wide, 'iyi', 'tr');
  assert.equal(turkish.lines[0].words[0].text, 'İYİ');
  const chinese = layoutLettering({ width: 1000, height: 1000, context }, wide, 'hello', 'zh');
  assert.equal(chinese.lines[0].words[0].text, 'hello');
});

test('layoutLettering of a small block uses 7 pixels', () => {
  const layout = layoutLettering({ width: 1000, height: 1000, context: fakeContext() }, boxPlan(6.5), 'ok', 'en');
  assert.equal(layout.size, 7);
  assert.equal(layout.lines.length, 1);
});

test('layoutLettering gives an empty layout for a word no line can hold', () => {
  const layout = layoutLettering({ width: 1000, height: 1000, context: fakeContext() }, boxPlan(20), 'W', 'en');
  assert.deepEqual(layout, { size: Math.max(7, 0.42 * 20), lineHeight: 1.12 * 8.4, lines: [] });
});

test('textArea around a box outside a bubble', () => {
  const area = textArea({ width: 1000 }, boxPlan(20));
  // width max(100, min(400, 30)) + 8 = 108 around the centre 150; height max(40, 26).
  assert.deepEqual([area.height, area.centerY], [40, 120]);
  assert.deepEqual(area.slot(100, 140), { width: 108, center: 150 });
  assert.equal(area.slot(99, 140), null);
  assert.equal(area.slot(100, 141), null);
  // Kept two columns inside the page.
  const edge = textArea({ width: 1000 }, boxPlan(20, { x0: 0, y0: 0, x1: 100, y1: 40 }));
  assert.deepEqual(edge.slot(0, 40), { width: 104 - 2, center: 53 });
});

/** A rectangular bubble from (100, 100) to (300, 300). */
const squareBubble = () => {
  const rows = new Map();
  for (let row = 100; row <= 300; row += 1) rows.set(row, [100, 300]);
  return { rows, top: 100, bottom: 300 };
};

test('textArea inside a bubble keeps an inset from its outline', () => {
  const plan = { ...boxPlan(10, { x0: 150, y0: 150, x1: 250, y1: 250 }), bubble: squareBubble() };
  const area = textArea({ width: 1000 }, plan);
  // v = 200 × 0.07 + 2 = 16; d = 200 × 0.1 + 2 = 22.
  assert.deepEqual([area.height, area.centerY], [168, 200]);
  assert.deepEqual(area.slot(116, 130), { width: 156, center: 200 });
  assert.equal(area.slot(115, 130), null);
  assert.ok(area.slot(270, 284.5));
  assert.equal(area.slot(271, 285), null);
  // A line wider than its rows' spans allow, or not wider than a character, gets nothing.
  const narrow = new Map(squareBubble().rows);
  narrow.set(200, [180, 220]);
  const pinched = textArea({ width: 1000 }, { ...plan, bubble: { ...squareBubble(), rows: narrow } });
  assert.equal(pinched.slot(195, 205), null);
  narrow.delete(200);
  assert.equal(pinched.slot(195, 205), null);
});

test('limitNeighbours divides a shared bubble halfway between its blocks', () => {
  const inBubble = (x0, y0, x1, y1) => ({ ...boxPlan(10, { x0, y0, x1, y1 }), bubble: squareBubble() });
  const above = inBubble(150, 120, 250, 160);
  const below = inBubble(150, 220, 250, 260);
  const left = inBubble(110, 170, 140, 200);
  const outside = boxPlan(10, { x0: 500, y0: 500, x1: 520, y1: 520 });
  limitNeighbours([above, below, outside], [false, false, false]);
  assert.deepEqual(above.limits, { left: -Infinity, right: Infinity, top: -Infinity, bottom: 190 });
  assert.deepEqual(below.limits, { left: -Infinity, right: Infinity, top: 190, bottom: Infinity });
  assert.equal(outside.limits, undefined);
  const area = textArea({ width: 1000 }, above);
  assert.equal(area.centerY + area.height / 2, 190, 'the text area ends halfway');

  const right = inBubble(200, 170, 290, 200);
  limitNeighbours([left, right], [false, false]);
  assert.deepEqual([left.limits.right, right.limits.left], [170, 170]);
  // Skipped plans neither get limits nor set them; overlapping frames are passed over.
  const skipped = inBubble(150, 120, 250, 160);
  const other = inBubble(150, 220, 250, 260);
  limitNeighbours([skipped, other], [true, false]);
  assert.equal(skipped.limits, undefined);
  assert.deepEqual(other.limits, { left: -Infinity, right: Infinity, top: -Infinity, bottom: Infinity });
  const a = inBubble(150, 150, 250, 250);
  const b = inBubble(200, 200, 280, 280);
  limitNeighbours([a, b], [false, false]);
  assert.deepEqual(a.limits, { left: -Infinity, right: Infinity, top: -Infinity, bottom: Infinity });
});

test('analyzeLettering finds a closed bubble with its paper and ink', () => {
  const plan = analyzeLettering(bubblePage(), textBlock);
  assert.deepEqual(plan.frame, { x0: 80, y0: 80, x1: 120, y1: 120 });
  assert.deepEqual(plan.paper, [255, 255, 255]);
  assert.deepEqual(plan.ink, [0, 0, 0]);
  assert.equal(plan.cs, 12);
  assert.deepEqual([plan.bubble.top, plan.bubble.bottom], [42, 158]);
  assert.deepEqual(plan.bubble.rows.get(100), [42, 158]);
  assert.equal(plan.paperShare, undefined);
});

test('a bubble with a gap leaks: square corners on plain paper, rounded elsewhere', () => {
  // The gap opens onto white paper, so the fill runs out of the search box.
  assert.ok(analyzeLettering(bubblePage({ outside: 255 }), textBlock).bubble);
  const plan = analyzeLettering(bubblePage({ gap: true, outside: 255 }), textBlock);
  assert.equal(plan.bubble, undefined);
  assert.equal(plan.paperShare, 1);
  assert.equal(plan.plain, true);
  // Text close to the bubble's grey outside: its ring is partly grey.
  const busy = greyPage(400, 400, (x, y) => (x < 90 ? 128 : (inside(x, y, [90, 90, 110, 110]) && y % 4 === 0 ? 0 : 255)));
  const near = analyzeLettering(busy, { x: 88, y: 88, w: 24, h: 24, charSize: 20 });
  assert.equal(near.bubble, undefined);
  assert.ok(near.paperShare > 0 && near.paperShare < 0.85, String(near.paperShare));
  assert.equal(near.plain, false);
});

test('the page edge closes a bubble; a fill over most of the page is no bubble', () => {
  // A corner closed by the page's top and left edges and a black L.
  const corner = greyPage(200, 200, (x, y) => ((x === 60 && y <= 60) || (y === 60 && x <= 60) ? 0 : x > 60 || y > 60 ? 128 : 255));
  const plan = analyzeLettering(corner, { x: 20, y: 20, w: 20, h: 20, charSize: 8 });
  assert.deepEqual([plan.bubble?.top, plan.bubble?.bottom], [0, 59]);
  // All white: the fill covers the whole page.
  const open = analyzeLettering(greyPage(100, 100, () => 255), { x: 40, y: 40, w: 20, h: 20, charSize: 8 });
  assert.equal(open.bubble, undefined);
  assert.equal(open.plain, true);
});

test('ink without enough dark pixels is near black on light paper and near white on dark', () => {
  const cases = [
    ['light paper', 200, [20, 20, 20]],
    ['paper grey 128', 128, [245, 245, 245]],
    ['dark paper', 30, [245, 245, 245]],
  ];
  for (const [name, paper, ink] of cases) {
    // Ten pixels that differ by more than 90 do not count as ink.
    const page = greyPage(100, 100, (x, y) => (y === 50 && x >= 45 && x < 55 ? (paper > 128 ? 0 : 255) : paper));
    assert.deepEqual(analyzeLettering(page, { x: 40, y: 40, w: 20, h: 20, charSize: 8 }).ink, ink, name);
  }
  const eleven = greyPage(100, 100, (x, y) => (y === 50 && x >= 45 && x < 56 ? 0 : 200));
  assert.deepEqual(analyzeLettering(eleven, { x: 40, y: 40, w: 20, h: 20, charSize: 8 }).ink, [0, 0, 0]);
});

test('the paper bin is the fullest, the lower bin winning a tie', () => {
  // Left half 16, right half 240 in a 20 × 20 page: the ring is the whole page, half and half.
  const page = greyPage(20, 20, (x) => (x < 10 ? 16 : 240));
  const plan = analyzeLettering(page, { x: 0, y: 0, w: 19, h: 19, charSize: 4 });
  assert.deepEqual(plan.paper, [16, 16, 16]);
});
