// Runs benchmark programs side by side: each in its own process, one after
// the other in turn for several rounds, so that a busy machine slows them all
// alike. Each program's last output line is a JSON object of figures; the
// medians over the rounds are printed per program, with every figure as a
// ratio to the first program's, and the load averages before and after.
//
// Usage: node bench/interleave.mjs [--rounds 5] <label>=<command> <label>=<command> ...
// e.g.   node bench/interleave.mjs before='/tmp/base/translate_decoding_bench m' \
//          after='build/translate_decoding_bench m' node='node bench/translate/ort_node_bench.mjs m'

import { execSync } from 'node:child_process';
import os from 'node:os';

const args = process.argv.slice(2);
let rounds = 5;
const programs = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--rounds') rounds = Number(args[++i]);
  else {
    const cut = args[i].indexOf('=');
    programs.push({ label: args[i].slice(0, cut), command: args[i].slice(cut + 1), runs: [] });
  }
}
if (programs.length === 0) {
  console.error('usage: node bench/interleave.mjs [--rounds N] <label>=<command> ...');
  process.exit(2);
}

const load = () => os.loadavg().map((value) => value.toFixed(2)).join(', ');
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

console.log(`load average before: ${load()}; ${rounds} rounds`);
for (let round = 0; round < rounds; round++) {
  // Alternate the order each round, so no program always runs first.
  const order = round % 2 === 0 ? programs : [...programs].reverse();
  for (const program of order) {
    const output = execSync(program.command, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'], shell: '/bin/sh' });
    const lines = output.trim().split('\n');
    program.runs.push(JSON.parse(lines[lines.length - 1]));
  }
  process.stderr.write(`round ${round + 1} done, load ${load()}\n`);
}
console.log(`load average after: ${load()}`);

const keys = Object.keys(programs[0].runs[0]);
const medians = programs.map((program) =>
  Object.fromEntries(keys.map((key) => [key, median(program.runs.map((run) => run[key]).filter((value) => value !== undefined))])));
const width = Math.max(...keys.map((key) => key.length));
console.log(`${''.padEnd(width)}  ${programs.map((program) => program.label.padStart(18)).join('')}`);
for (const key of keys) {
  const cells = medians.map((figures, i) => {
    const value = figures[key];
    // A program that does not report a figure (a quick run, an older build) shows a dash.
    if (!Number.isFinite(value)) return '–'.padStart(18);
    const ratio = i === 0 ? '' : ` (${(value / medians[0][key]).toFixed(2)}×)`;
    return `${value.toFixed(value < 10 ? 3 : 1)}${ratio}`.padStart(18);
  });
  console.log(`${key.padEnd(width)}  ${cells.join('')}`);
}
