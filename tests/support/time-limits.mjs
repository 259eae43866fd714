// How long the interface and window tests wait for what they need. Every limit
// is written for an idle machine and multiplied by one scale, so that a loaded
// machine gives a slower run rather than a failing one. The scale is the
// larger of PAGORA_TEST_TIME_SCALE, when it is set, and the load of the
// machine when the test file starts (the load average per processor, at least
// 1 and at most 6): a scale set by the caller is a floor that a busier machine
// raises.

import os from 'node:os';

/**
 * The scale for a setting of PAGORA_TEST_TIME_SCALE (a string, or undefined
 * when unset), a one-minute load average and a number of processors.
 */
export function scaleFor(setting, load, processors) {
  const set = Number(setting);
  const floor = setting !== undefined && Number.isFinite(set) && set > 0 ? set : 0;
  const perProcessor = load / Math.max(1, processors);
  return Math.max(floor, Math.min(6, Math.max(1, perProcessor)));
}

/** The one scale of every wait. */
export const timeScale = scaleFor(process.env.PAGORA_TEST_TIME_SCALE, os.loadavg()[0], os.cpus().length);

/**
 * A time limit for this machine.
 * @param {number} milliseconds the limit on an idle machine
 */
export function limit(milliseconds) {
  return Math.round(milliseconds * timeScale);
}
