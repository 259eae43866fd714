import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  afterShowing,
  bookBoxWidth,
  goToMove,
  imageLongSide,
  keptPages,
  markBox,
  pageSlot,
  phraseRects,
  preloadPages,
  spreadKey,
  wheelTurn,
  wordNear,
} from '../../../web/src/reader/book-geometry.js';

const a4 = { width: 595, height: 842 };

test('the book box: two pages when each gets 220 pixels, else one', () => {
  const cases = [
    [{ width: 500, height: 700 }, a4, { width: 372, spread: false }],
    [{ width: 1000, height: 700 }, a4, { width: 831, spread: true }],
    [{ width: 2000, height: 700 }, a4, { width: 831, spread: true }],
    [{ width: 300, height: 300 }, a4, { width: 132, spread: false }],
    [{ width: 200, height: 200 }, a4, { width: 120, spread: false }],
    [{ width: 700, height: 1000 }, { width: 842, height: 595 }, { width: 572, spread: true }],
  ];
  for (const [stage, page, expected] of cases) assert.deepEqual(bookBoxWidth(stage, page), expected, JSON.stringify(stage));
});

test('spreads with the cover alone, and how goTo moves between them', () => {
  assert.deepEqual([0, 1, 2, 3, 4, 5].map((p) => spreadKey(p, 'landscape')), [0, 1, 1, 3, 3, 5]);
  assert.deepEqual([0, 1, 2, 3].map((p) => spreadKey(p, 'portrait')), [0, 1, 2, 3]);
  const cases = [
    [0, 0, 'landscape', 'none'],
    [1, 2, 'landscape', 'none'],
    [0, 1, 'landscape', 'next'],
    [0, 2, 'landscape', 'next'],
    [1, 3, 'landscape', 'next'],
    [1, 4, 'landscape', 'next'],
    [3, 1, 'landscape', 'prev'],
    [1, 0, 'landscape', 'prev'],
    [1, 7, 'landscape', 'jump'],
    [7, 1, 'landscape', 'jump'],
    [4, 5, 'portrait', 'next'],
    [4, 3, 'portrait', 'prev'],
    [4, 6, 'portrait', 'jump'],
  ];
  for (const [current, target, orientation, expected] of cases) {
    assert.equal(goToMove(current, target, orientation), expected, `${current} → ${target} ${orientation}`);
  }
});

test('preloading follows the offsets and stays inside the book', () => {
  assert.deepEqual(preloadPages(4, 100), [4, 5, 3, 6, 7, 2, 8, 9, 1, 10, 11, 0, 12]);
  assert.deepEqual(preloadPages(0, 3), [0, 1, 2]);
  assert.deepEqual(preloadPages(9, 10), [9, 8, 7, 6, 5]);
});

test('page images are made for the page slot in device pixels, in steps', () => {
  const cases = [
    ['a spread: half the box', { width: 1000, height: 700 }, a4, 1, { width: 415.5, height: 588 }, 640],
    ['one page', { width: 500, height: 700 }, a4, 1, { width: 372, height: 526.4 }, 576],
    ['twice the pixels on a sharper screen', { width: 1000, height: 700 }, a4, 2, { width: 415.5, height: 588 }, 1216],
    ['a landscape book is as wide as it is long', { width: 700, height: 1000 }, { width: 842, height: 595 }, 1.5, { width: 286, height: 202.1 }, 448],
    ['a ratio that reads as nothing counts as one', { width: 1000, height: 700 }, a4, 0, { width: 415.5, height: 588 }, 640],
  ];
  for (const [name, stage, page, ratio, slot, side] of cases) {
    const made = pageSlot(stage, page);
    assert.deepEqual({ width: made.width, height: Math.round(made.height * 10) / 10 }, slot, name);
    assert.equal(imageLongSide(made, ratio), side, name);
  }
  assert.equal(imageLongSide({ width: 10, height: 12 }, 1), 64, 'never below one step');
});

test('the pages whose images stay: those preloaded and the last ones shown', () => {
  let recent = [];
  for (const shown of [[0], [1, 2], [3, 4], [1, 2], [5, 6], [7, 8]]) recent = afterShowing(recent, shown);
  assert.deepEqual(recent, [5, 6, 7, 8], 'newest last, at most four, without repeats');
  assert.deepEqual(afterShowing([1, 2, 3, 4], [3, 4]), [1, 2, 3, 4]);
  const far = keptPages(300, [10, 11], 500);
  assert.deepEqual([...far].sort((a, b) => a - b), [10, 11, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306, 307, 308]);
  assert.deepEqual([...keptPages(0, [-1, 3, 9], 4)].sort(), [0, 1, 2, 3], 'inside the book only');
});

test('phrase rectangles join words of one line and break at new lines', () => {
  const words = [
    [0.1, 0.1, 0.1, 0.02, 'one'],
    [0.21, 0.1005, 0.1, 0.02, 'line'],
    [0.1, 0.13, 0.15, 0.02, 'next'],
    [0.26, 0.13, 0.05, 0.025, 'line'],
    [0.9, 0.13, 0.05, 0.02, 'far'],
    [0.05, 0.1305, 0.02, 0.02, 'left'],
  ];
  const rects = phraseRects(words, 0, 5, { round: true });
  assert.deepEqual(rects, [
    { x: 0.1, y: 0.1, w: 0.21, h: 0.02 },
    { x: 0.1, y: 0.13, w: 0.21, h: 0.025 },
    { x: 0.05, y: 0.13, w: 0.9, h: 0.02 },
  ]);
  assert.deepEqual(phraseRects(words, 4, 99).length, 1, 'stops at the end of the list; a word further left joins');
  assert.deepEqual(phraseRects([], 0, 3), []);
  const box = markBox({ x: 0.1, y: 0.2, w: 0.3, h: 0.05 });
  const expected = { left: 9.8, top: 19.4, width: 30.4, height: 6.2 };
  for (const key of Object.keys(expected)) assert.ok(Math.abs(box[key] - expected[key]) < 1e-9, key);
});

test('the word under the pointer', () => {
  const words = [
    [0.1, 0.1, 0.1, 0.02, 'a'],
    [0.3, 0.1, 0.1, 0.02, 'b'],
    [0.1, 0.2, 0.1, 0.02, 'c'],
  ];
  const cases = [
    ['inside a word', 0.35, 0.11, 1, 1],
    ['between two words on a line, nearer the second', 0.26, 0.11, 1, 1],
    ['equal distance: the first', 0.25, 0.11, 1, 0],
    ['just above the second line', 0.15, 0.185, 1, 2],
    ['between the lines, out of reach of both', 0.15, 0.16, 1, -1],
    ['too far below', 0.15, 0.5, 1, -1],
    ['too far to the side', 0.9, 0.11, 1, -1],
    ['on a wide page side distances grow', 0.27, 0.11, 3, -1],
    ['the same place on a narrow page', 0.27, 0.11, 1, 1],
  ];
  for (const [name, px, py, aspect, expected] of cases) assert.equal(wordNear(words, px, py, aspect), expected, name);
  assert.equal(wordNear([], 0.5, 0.5, 1), -1);
});

test('wheel rules', () => {
  const free = { toolOn: false, now: 1000, lockedUntil: 0 };
  const cases = [
    ['down turns forward', { deltaX: 0, deltaY: 40 }, free, 1],
    ['up turns back', { deltaX: 0, deltaY: -40 }, free, -1],
    ['below the threshold', { deltaX: 0, deltaY: 11 }, free, 0],
    ['at the threshold', { deltaX: 0, deltaY: 12 }, free, 1],
    ['the larger axis counts', { deltaX: -30, deltaY: 20 }, free, -1],
    ['a small larger axis', { deltaX: 8, deltaY: 3 }, free, 0],
    ['Ctrl held', { deltaX: 0, deltaY: 40, ctrlKey: true }, free, 0],
    ['a tool on', { deltaX: 0, deltaY: 40 }, { ...free, toolOn: true }, 0],
    ['within the pause', { deltaX: 0, deltaY: 40 }, { ...free, lockedUntil: 1001 }, 0],
    ['after the pause', { deltaX: 0, deltaY: 40 }, { ...free, lockedUntil: 1000 }, 1],
  ];
  for (const [name, event, state, expected] of cases) assert.equal(wheelTurn({ ctrlKey: false, ...event }, state), expected, name);
});
