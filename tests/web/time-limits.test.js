import { test } from 'node:test';
import assert from 'node:assert/strict';
import { scaleFor } from '../support/time-limits.mjs';

test('the time scale of the tests: the larger of the one set and the one the load asks for', () => {
  const cases = [
    // setting, load, processors → scale
    [undefined, 0.5, 8, 1],
    [undefined, 24, 8, 3],
    [undefined, 200, 8, 6],
    ['2', 4, 8, 2],
    ['2', 40, 8, 5],
    ['2', 400, 8, 6],
    ['8', 400, 8, 8],
    ['0.5', 0, 8, 1],
    ['', 16, 8, 2],
    ['fast', 16, 8, 2],
    ['-3', 16, 8, 2],
    [undefined, 3, 0, 3],
  ];
  for (const [setting, load, processors, scale] of cases) {
    assert.equal(scaleFor(setting, load, processors), scale, `set ${setting}, load ${load} on ${processors}`);
  }
});
