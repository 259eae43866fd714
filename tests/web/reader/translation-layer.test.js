import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { blockStart, shrinkStep, widenedBlock } from '../../../web/src/reader/translation-layer.js';

const near = (actual, expected, message) => assert.ok(Math.abs(actual - expected) < 1e-9, `${message}: ${actual} ≠ ${expected}`);

describe('fitting a translated block', () => {
  test('starting box: type, padding of 0.18 × size above and below, the cap and the indent', () => {
    const item = { y: 0.2, h: 0.1, size: 0.02, lineHeight: 0.025, maxH: 0.3, indent: 0.03 };
    const start = blockStart(item, 800, 1000);
    near(start.fontSize, 20, 'font size');
    near(start.lineHeight, 25, 'line height');
    near(start.height, (0.1 + 2 * 0.0036) * 1000, 'height');
    near(start.cap, (0.3 + 0.0018) * 1000, 'cap');
    near(start.indent, 24, 'indent in pixels of the width');
    const low = blockStart({ ...item, maxH: 0.05, indent: 0 }, 800, 1000);
    near(low.cap, low.height, 'the cap is never below the height');
    assert.equal(low.indent, 0);
  });

  const cases = [
    ['left block widened to its text', { x: 0.1, w: 0.3, align: 'left' }, 0.5, 0.51, null],
    ['left block up to 1 − x − max(m, 0.04)', { x: 0.1, w: 0.3, align: 'left' }, 0.95, 1 - 0.1 - 0.08, null],
    ['near the right edge the margin is at least 0.04', { x: 0.6, w: 0.38, align: 'left' }, 0.9, 1 - 0.6 - 0.04, null],
    ['never narrower than w + 0.012', { x: 0.1, w: 0.3, align: 'left' }, 0.1, 0.312, null],
    ['centred block grows both ways and is recentred', { x: 0.35, w: 0.3, align: 'center' }, 0.5, 0.51, 0.5 - 0.255],
    ['centred block up to 1 − 2 × max(m, 0.04)', { x: 0.35, w: 0.3, align: 'center' }, 2, 1 - 0.16, 0.08],
  ];
  for (const [name, item, lineWidth, width, left] of cases) {
    test(name, () => {
      const widened = widenedBlock(item, lineWidth);
      near(widened.width, width, 'width');
      if (left === null) assert.equal(widened.left, null);
      else near(widened.left, left, 'left');
    });
  }

  test('20-pixel type shrinks by ×0.94 per step while above 12 pixels, ending near 11.46', () => {
    let type = { fontSize: 20, lineHeight: 25 };
    const sizes = [];
    for (let step = shrinkStep(type.fontSize, type.lineHeight, 0.02, 1000); step; step = shrinkStep(type.fontSize, type.lineHeight, 0.02, 1000)) {
      type = step;
      sizes.push(step.fontSize);
    }
    assert.equal(sizes.length, 9);
    near(type.fontSize, 20 * 0.94 ** 9, 'smallest');
    assert.ok(Math.abs(type.fontSize - 11.46) < 0.01);
    near(type.lineHeight, 25 * 0.94 ** 9, 'line height shrinks alike');
  });
});
