// Cold start: the time from starting build/pagora to its answer of the page's
// first request (the start page), median of 10 runs, each in a fresh home.
//
// usage (from the checkout, after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/cold_start.mjs
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, homeEnvironment, programPath, removeHome, repoRoot } from '../tests/e2e/support/app.mjs';

const runs = 10;
const probeDir = join(repoRoot, 'build', 'bench');
const probe = join(probeDir, 'first_request_probe.so');
mkdirSync(probeDir, { recursive: true });
execFileSync('cc', ['-shared', '-fPIC', '-O2', '-o', probe, join(repoRoot, 'bench', 'first_request_probe.c'), '-ldl']);

function once() {
  const home = freshHome();
  return new Promise((done, failed) => {
    const started = process.hrtime.bigint();
    const child = spawn(programPath, [], {
      env: { ...homeEnvironment(home), LD_PRELOAD: probe },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      failed(new Error(`no page request within 30 s\n${stderr}`));
    }, 30000);
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
      const found = /first-request-ns (\d+)/.exec(stderr);
      if (found) {
        clearTimeout(timer);
        child.kill('SIGTERM');
        done(Number(BigInt(found[1]) - started) / 1e6);
      }
    });
    child.on('exit', () => removeHome(home));
  });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
};

const times = [];
for (let i = 0; i < runs; i += 1) {
  times.push(await once());
  await new Promise((r) => setTimeout(r, 300));
}
console.log(`process start to first page request: median ${median(times).toFixed(1)} ms over ${runs} runs`);
console.log(`  runs (ms): ${times.map((t) => t.toFixed(1)).join(', ')}`);
