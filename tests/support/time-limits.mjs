// How long the interface and window tests wait for what they need. Every limit
// is written for an idle machine and multiplied by one scale, so that a loaded
// machine gives a slower run rather than a failing one. The scale comes from
// PAGORA_TEST_TIME_SCALE when it is set; otherwise from the load of the
// machine when the test file starts (the load average per processor, at least
// 1 and at most 6).

import os from 'node:os';

function machineScale() {
  const set = Number(process.env.PAGORA_TEST_TIME_SCALE);
  if (Number.isFinite(set) && set > 0) return set;
  const perProcessor = os.loadavg()[0] / Math.max(1, os.cpus().length);
  return Math.min(6, Math.max(1, perProcessor));
}

/** The one scale of every wait. */
export const timeScale = machineScale();

/**
 * A time limit for this machine.
 * @param {number} milliseconds the limit on an idle machine
 */
export function limit(milliseconds) {
  return Math.round(milliseconds * timeScale);
}
