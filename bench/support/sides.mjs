// The builds a benchmark compares side by side in one run: the checkout's own
// (dist/ and build/pagora) and, when BENCH_BEFORE names a folder kept with
// bench/support/keep-build.sh, the build kept there.
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

export const repoRoot = resolve(import.meta.dirname, '..', '..');

/**
 * @typedef {object} BenchSide
 * @property {string} name "before" or "after" ("this build" when nothing is kept)
 * @property {string} dist the interface build served to Chromium
 * @property {string} program the desktop program
 */

/** @returns {BenchSide[]} the kept build first */
export function benchSides() {
  const own = { dist: join(repoRoot, 'dist'), program: join(repoRoot, 'build', 'pagora') };
  const kept = process.env.BENCH_BEFORE;
  if (!kept) return [{ name: 'this build', ...own }];
  const before = { name: 'before', dist: join(kept, 'dist'), program: join(kept, 'pagora') };
  for (const path of [before.dist, before.program]) {
    if (!existsSync(path)) throw new Error(`BENCH_BEFORE has no ${path}: keep a build with bench/support/keep-build.sh`);
  }
  return [before, { name: 'after', ...own }];
}

/** Rounds in which the sides take turns, the order swapped every round. */
export function* alternate(sides, rounds) {
  for (let round = 0; round < rounds; round += 1) {
    const order = round % 2 === 0 ? sides : [...sides].reverse();
    for (const side of order) yield { round, side };
  }
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** The value below which `share` (0–1) of the values lie, nearest rank. */
export function percentile(values, share) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(share * sorted.length) - 1))];
}
