// Reads turns out of what the probe recorded: each key press starts a turn at
// the first style change after it; the turn ends when the reader's page label
// changes. Frames that changed a style count as animation frames; the gaps
// between frame callbacks during a turn are its frame times. All of it is
// timed inside the page: the key's latency here ends at the first style change,
// before anything is painted; what the screen shows and when is measured by
// screen-turns.mjs from outside.
import { percentile } from '../support/sides.mjs';

/**
 * @param {{keys: number[], mutations: number[], frames: number[], ends: number[], blanks?: number[]}} record
 * @returns {{latency: number, duration: number, fps: number, longestGap: number, frameTimes: number[], blankFrames: number}[]}
 */
export function turnsOf({ keys, mutations, frames, ends, blanks = [] }) {
  const turns = [];
  for (let k = 0; k < keys.length; k++) {
    const from = keys[k];
    const next = k + 1 < keys.length ? keys[k + 1] : Infinity;
    const end = ends.find((t) => t > from && t < next);
    if (end === undefined) continue;
    const changes = mutations.filter((t) => t >= from && t <= end);
    if (changes.length === 0) continue;
    const start = changes[0];
    const animated = new Set();
    for (const time of changes) {
      let frame = null;
      for (const f of frames) if (f <= time) frame = f;
      animated.add(frame ?? time);
    }
    const stamps = [...animated].sort((a, b) => a - b);
    let longestGap = 0;
    for (let i = 1; i < stamps.length; i++) longestGap = Math.max(longestGap, stamps[i] - stamps[i - 1]);
    const duration = end - start;
    const during = frames.filter((f) => f >= start && f <= end);
    const frameTimes = during.slice(1).map((f, i) => f - during[i]);
    const blankFrames = blanks.filter((t) => t >= from && t <= end).length;
    const perSecond = (count) => (duration > 0 ? (count * 1000) / duration : 0);
    turns.push({ latency: start - from, duration, fps: perSecond(stamps.length - 1), ticks: perSecond(during.length), longestGap, frameTimes, blankFrames });
  }
  return turns;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** One line per figure: median, min and max over the turns. */
export function report(label, turns) {
  const line = (name, pick, unit) => {
    const values = turns.map(pick);
    return `  ${name}: median ${median(values).toFixed(1)}${unit} (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)})`;
  };
  const frameTimes = turns.flatMap((t) => t.frameTimes);
  return [
    `${label}: ${turns.length} turns`,
    `  frame time over all turns: p95 ${percentile(frameTimes, 0.95).toFixed(1)} ms, median ${percentile(frameTimes, 0.5).toFixed(1)} ms (${frameTimes.length} frames)`,
    `  frames with a blank page on show: ${turns.reduce((sum, t) => sum + t.blankFrames, 0)}`,
    line('key to the curl\'s first style change (inside the page, not on the screen: screen-turns.mjs times that)', (t) => t.latency, ' ms'),
    line('animation frames per second', (t) => t.fps, ''),
    line('frame callbacks per second during the turn', (t) => t.ticks, ''),
    line('longest gap between animation frames', (t) => t.longestGap, ' ms'),
    line('turn length', (t) => t.duration, ' ms'),
  ].join('\n');
}

/** What was recorded after the `earlier` copy of the same record. */
export function since(record, earlier) {
  const last = earlier.keys.at(-1) ?? -Infinity;
  const after = (list) => list.filter((t) => t > last + 1400);
  return {
    keys: record.keys.slice(earlier.keys.length),
    mutations: after(record.mutations),
    frames: after(record.frames),
    ends: after(record.ends),
    blanks: after(record.blanks ?? []),
  };
}
