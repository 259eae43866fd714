// What the book-creation benchmarks share: the 5000-line CSV they make a book
// of, the probe that records the page's animation frames while the book is
// made, and the report of the gaps between frames.
import { writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';

export const csvLines = 5000;

/** Writes a CSV of a header and 4999 rows of seven columns, as a ledger export looks. */
export function writeLedgerCsv(path) {
  const places = ['Lisbon', 'Porto', 'Braga', 'Coimbra', 'Faro', 'Évora'];
  const lines = ['Number,Date,Customer,City,Amount,Paid,Note'];
  for (let i = 1; i < csvLines; i++) {
    const day = String((i % 28) + 1).padStart(2, '0');
    const note = i % 7 === 0 ? '"second delivery, left at the door"' : i % 5 === 0 ? 'paid in cash' : '';
    lines.push([i, `2025-03-${day}`, `Customer ${(i * 37) % 1000}`, places[i % places.length], ((i * 13.7) % 900).toFixed(2), i % 3 ? 'yes' : 'no', note].join(','));
  }
  writeFileSync(path, `${lines.join('\r\n')}\r\n`);
}

/**
 * Starts recording frames in the page (an expression for an execute script):
 * every animation frame's time and what the window shows then: "making" while
 * the Add tile shows its spinner (the book is converted, laid out and saved),
 * "opening" once the reader is there, else "before" (or the phase a caller
 * sets in \`window.__frameGaps.phase\`).
 */
export const startProbe = `(() => {
  const probe = { frames: [], running: true, phase: null };
  const tick = (now) => {
    const phase = probe.phase ?? (document.querySelector('.reader') ? 'opening' : document.querySelector('.add-tile .spinner') ? 'making' : 'before');
    probe.frames.push([now, phase]);
    if (probe.running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  window.__frameGaps = probe;
  return true;
})()`;

/** Stops the probe and answers its frames, [time, phase] each. */
export const stopProbe = `(() => { const probe = window.__frameGaps; probe.running = false; return probe.frames; })()`;

/** The gaps that begin at a frame of the phase, largest first. */
export function gapLine(frames, phase) {
  const gaps = [];
  let first = null;
  let last = null;
  for (let i = 0; i + 1 < frames.length; i++) {
    if (frames[i][1] !== phase) continue;
    gaps.push(frames[i + 1][0] - frames[i][0]);
    first ??= frames[i][0];
    last = frames[i + 1][0];
  }
  gaps.sort((a, b) => b - a);
  const above = (ms) => gaps.filter((gap) => gap > ms).length;
  const seconds = first === null ? 0 : (last - first) / 1000;
  return `  ${phase}: ${seconds.toFixed(1)} s, ${gaps.length} frames, largest gaps ${gaps.slice(0, 5).map((gap) => gap.toFixed(0)).join(', ')} ms, ` +
    `above 50 ms: ${above(50)}, above 100 ms: ${above(100)}, above 200 ms: ${above(200)}`;
}

/**
 * The gaps between frames while the book was made (converted, laid out and
 * saved) and while it opened, with the load average.
 */
export function gapReport(label, frames) {
  const load = loadavg().map((value) => value.toFixed(2)).join(' ');
  return [`${label} (load average ${load})`, gapLine(frames, 'making'), gapLine(frames, 'opening')].join('\n');
}
