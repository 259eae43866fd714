// read_file of big books in the real window: the time until the page holds the
// whole file, the peak memory of the program and of its web view's processes,
// and how long a small command (files_exist of one path) takes to answer
// while the transfer runs. One fresh launch per size, so each peak is its own.
//
// usage (from the checkout, after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/read_file.mjs [--program=path ...] [size in MB ...]
// (128 and 700 when no size is given; build/pagora when no program is given;
// several programs, e.g. a copy of an earlier build, run side by side per size)
import { closeSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, programPath } from '../tests/e2e/support/app.mjs';
import { childrenOf, programPidOf } from '../tests/e2e/support/processes.mjs';

const options = process.argv.slice(2);
const programs = options.filter((o) => o.startsWith('--program=')).map((o) => o.slice('--program='.length));
if (programs.length === 0) programs.push(programPath);
const sizes = options.map(Number).filter((n) => n > 0);
if (sizes.length === 0) sizes.push(128, 700);

// A file of `megabytes` whose every 4-byte word is its own offset, so the page
// can check bytes anywhere without a copy of the file.
function makeFile(megabytes) {
  const path = join(tmpdir(), `pagora-bench-${process.pid}-${megabytes}.bin`);
  const fd = openSync(path, 'w');
  const piece = Buffer.alloc(1 << 20);
  for (let mb = 0; mb < megabytes; mb += 1) {
    for (let i = 0; i < piece.length; i += 4) piece.writeUInt32LE(mb * piece.length + i, i);
    writeSync(fd, piece);
  }
  closeSync(fd);
  return path;
}

// Peak resident memory (VmHWM) in MB of the process and of each of its children by name.
function peaks(pid) {
  const read = (p) => {
    const status = readFileSync(`/proc/${p}/status`, 'utf8');
    const name = /^Name:\s+(.*)$/m.exec(status)[1];
    const hwm = Number(/^VmHWM:\s+(\d+) kB$/m.exec(status)[1]) / 1024;
    return [name, hwm];
  };
  const out = { program: read(pid)[1] };
  for (const child of childrenOf(pid)) {
    try {
      const [name, hwm] = read(child);
      out[name] = Math.max(out[name] ?? 0, hwm);
    } catch {
      // ended
    }
  }
  return out;
}

const pageScript = `
  const [path, done] = arguments;
  (async () => {
    const api = window.__PAGORA__;
    const small = [];
    let reading = true;
    const probe = (async () => {
      while (reading) {
        const t = performance.now();
        await api.invoke('files_exist', { paths: [path] });
        small.push(performance.now() - t);
        await new Promise((r) => setTimeout(r, 50));
      }
    })();
    const t0 = performance.now();
    const buffer = await api.invoke('read_file', { path });
    const elapsed = performance.now() - t0;
    reading = false;
    await probe;
    const words = new Uint32Array(buffer);
    let wrong = 0;
    for (let i = 0; i < words.length; i += 4099) if (words[i] !== (i * 4) >>> 0) wrong += 1;
    return { elapsed, bytes: buffer.byteLength, wrong, small };
  })().then(done, (e) => done({ error: String(e) }));`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2 : NaN;
};

console.log(`load average at start: ${loadavg().map((n) => n.toFixed(2)).join(' ')}`);
for (const megabytes of sizes) {
  const path = makeFile(megabytes);
  try {
    for (const program of programs) {
      const app = await launchApp({ program });
      try {
        await app.driver.manage().setTimeouts({ script: 900000 });
        const pid = programPidOf(app.driverProcess.pid, program);
        const result = await app.driver.executeAsyncScript(pageScript, path);
        if (result.error) throw new Error(result.error);
        if (result.bytes !== megabytes << 20 || result.wrong) throw new Error(`wrong bytes: ${JSON.stringify(result)}`);
        const memory = peaks(pid);
        const small = result.small;
        console.log(
          `${megabytes} MB, ${program}: ${(result.elapsed / 1000).toFixed(2)} s; peak memory ` +
            Object.entries(memory)
              .map(([name, mb]) => `${name} ${mb.toFixed(0)} MB`)
              .join(', ') +
            `; files_exist during the transfer: ${small.length} answers, median ${median(small).toFixed(1)} ms, ` +
            `max ${Math.max(...small).toFixed(1)} ms; load ${loadavg()[0].toFixed(2)}`,
        );
      } finally {
        await app.quit();
      }
    }
  } finally {
    rmSync(path, { force: true });
  }
}
console.log(`load average at end: ${loadavg().map((n) => n.toFixed(2)).join(' ')}`);
