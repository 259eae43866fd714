import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseShadows, shadowLayout } from '../../../web/src/reader/page-shadow-image.js';

test('the page shadows of both themes are read, and what the picture cannot show is left to the web view', () => {
  const cases = [
    [
      '0 1px 2px rgba(0, 0, 0, 0.1), 0 12px 32px rgba(0, 0, 0, 0.16)',
      [
        { x: 0, y: 1, blur: 2, spread: 0, color: 'rgba(0, 0, 0, 0.1)' },
        { x: 0, y: 12, blur: 32, spread: 0, color: 'rgba(0, 0, 0, 0.16)' },
      ],
    ],
    // as getComputedStyle gives it back: colour first
    [
      'rgba(0, 0, 0, 0.4) 0px 1px 2px 0px, rgba(0, 0, 0, 0.55) 0px 16px 40px 0px',
      [
        { x: 0, y: 1, blur: 2, spread: 0, color: 'rgba(0, 0, 0, 0.4)' },
        { x: 0, y: 16, blur: 40, spread: 0, color: 'rgba(0, 0, 0, 0.55)' },
      ],
    ],
    ['inset 0 0 0 1px red', null],
    ['0 1em 2px red', null],
    ['none', null],
    ['', null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseShadows(text), expected, text);
});

test('the picture reaches as far out of the page as the blurred shadow, and its corners hold all of their fading', () => {
  const layout = shadowLayout(parseShadows('0 1px 2px rgba(0, 0, 0, 0.1), 0 12px 32px rgba(0, 0, 0, 0.16)'));
  // a shadow 12 down blurred 32 shows 20 above the page, 44 below and 32 beside it
  assert.deepEqual(layout.outset, { top: 20, right: 32, bottom: 44, left: 32 });
  // the shadow's corner fades from 32 above to 32 below its own corner, 12 under the page's
  const inward = layout.slice.top - layout.outset.top;
  assert.ok(inward >= 32 + 12, `corners reach ${inward} into the page`);
  assert.equal(layout.box, 2 * inward + 2);
  assert.equal(layout.width, 32 + layout.box + 32);
  assert.equal(layout.height, 20 + layout.box + 44);
});
