import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSizeFor, scaledSize } from '../../../web/src/create/image-pages.js';

test('photos are made smaller, never larger, and pages get a long side of 842 points', () => {
  const cases = [
    [[4000, 3000], [2400, 1800], [842, 631.5]],
    [[100, 50], [100, 50], [842, 421]],
    [[3000, 4000], [1800, 2400], [631.5, 842]],
    [[2400, 2400], [2400, 2400], [842, 842]],
    [[10000, 1], [2400, 1], [842, 842 / 2400]],
  ];
  for (const [[w, h], pixels, points] of cases) {
    const size = scaledSize(w, h);
    assert.deepEqual([size.width, size.height], pixels, `${w}×${h}`);
    const page = pageSizeFor(size.width, size.height);
    assert.deepEqual([page.width, page.height], points, `${w}×${h}`);
  }
});
