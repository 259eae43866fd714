// Read-aloud start in the real window: the time from a click on Listen to the
// start of the first audio, with the real phonemiser worker and a generated
// voice of a small Piper voice's size (make_voice_shape_model.py). The first
// Listen loads the voice and starts the worker; the later ones run with both
// ready, which is what the figure reports.
//
// Each Listen is one script that clicks and then waits for the audio's start
// inside the page, so that nothing drives the window while the start is
// timed (a check every 100 ms through the driver runs on both the program's
// and the page's main loops, in the middle of what is measured). Beside the
// times it reports the processor time that the program's and the web
// process's main threads spent between the click and the audio.
//
// Both figures are taken on the page's clock: a Listen from the click's
// dispatch to the call that starts the first chunk's buffer, the direct
// synthesis from just before its `piper_speak` to its answer's bytes in the
// page. The answer crosses the same way in both, so what the Listen adds is
// the reader's own steps (words, engine, phonemiser, samples into a buffer)
// and whatever the window draws meanwhile: each frame holds the program's
// main thread, through which every request and answer passes.
//
// usage (after scripts/build.sh; BENCH_BEFORE compares a kept build, see
// bench/support/keep-build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/tts/listen-start.mjs [listens]
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { freshHome } from '../../tests/e2e/support/app.mjs';
import { voicesFor } from '../../web/src/tts/voice-catalogue.js';
import { writeBenchBook } from '../reader/book-fixture.mjs';
import { driveWindow, sleep } from '../support/drive.mjs';
import { alternate, benchSides, median } from '../support/sides.mjs';
import { descendants } from '../support/process-memory.mjs';

const listens = Number(process.argv[2] ?? 6);
const rounds = Number(process.env.BENCH_ROUNDS ?? 1);

// The voice is made once per machine and kept in the temporary folder.
const voiceFolder = join(tmpdir(), 'pagora-bench-voice');
if (!existsSync(join(voiceFolder, 'voice.onnx.json'))) {
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'make_voice_shape_model.py'), voiceFolder], { stdio: 'inherit' });
}

const hook = `(() => {
  if (window.__listen) return true;
  const record = { clicks: [], starts: [], asked: [], answered: [], phonemes: [], started: null };
  window.__listen = record;
  // The phonemiser's requests and answers, to tell its share from synthesis.
  const post = Worker.prototype.postMessage;
  const heard = new WeakSet();
  Worker.prototype.postMessage = function (...args) {
    if (!heard.has(this)) {
      heard.add(this);
      this.addEventListener('message', (event) => {
        if (typeof event.data?.phonemes !== 'string') return;
        record.answered.push(performance.now());
        record.phonemes.push(event.data.phonemes);
      });
    }
    if (typeof args[0]?.voice === 'string') record.asked.push(performance.now());
    return post.apply(this, args);
  };
  document.addEventListener('click', (event) => {
    if (event.target.closest?.('[data-action="listen"]')) record.clicks.push(performance.now());
  }, true);
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    record.starts.push(performance.now());
    const started = record.started;
    record.started = null;
    started?.();
    return start.apply(this, args);
  };
  return true;
})()`;

// Milliseconds of processor time a process's main thread has used so far.
const clockTicks = 100;
function mainThreadMs(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / clockTicks;
  } catch {
    return NaN;
  }
}
const commandName = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};
// The program names its main thread "main", so it is found by its file.
const executableOf = (pid) => {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return '';
  }
};

// One click on Listen, answered once the first audio starts.
const listenOnce = `new Promise((resolve) => {
  window.__listen.started = () => resolve(true);
  document.querySelector('.reader-toolbar [data-action="listen"]').click();
})`;

async function measure(side) {
  const home = freshHome();
  const voice = voicesFor('en')[0];
  const target = join(home.data, 'app.pagora.desktop', 'Models', 'Piper', voice.path);
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(join(voiceFolder, 'voice.onnx'), `${target}.onnx`);
  copyFileSync(join(voiceFolder, 'voice.onnx.json'), `${target}.onnx.json`);
  const book = join(home.root, 'Bench.pdf');
  await writeBenchBook(book);
  const driven = await driveWindow(side, { args: [book], home });
  const times = [];
  const direct = [];
  try {
    await driven.waitFor(`document.querySelector('.reader.ready')`);
    await sleep(2500);
    await driven.evaluate(hook);
    const below = descendants(driven.app.driverProcess.pid);
    const program = below.find((pid) => executableOf(pid) === realpathSync(side.program));
    const web = below.filter((pid) => commandName(pid).startsWith('WebKitWebProces'));
    const threads = () => ({ program: mainThreadMs(program), page: web.reduce((sum, pid) => sum + mainThreadMs(pid), 0) });
    for (let listen = 0; listen <= listens; listen += 1) {
      const before = threads();
      await driven.evaluate(listenOnce);
      const after = threads();
      const { clicks, starts, asked, answered } = await driven.evaluate('window.__listen');
      const click = clicks[listen];
      const first = asked.findIndex((at) => at >= click);
      times.push({
        total: starts[listen] - click,
        ask: asked[first] - click,
        phonemes: answered[first] - asked[first],
        rest: starts[listen] - answered[first],
        // Both include the driver's two calls around the click.
        programMs: after.program - before.program,
        pageMs: after.page - before.page,
      });
      await sleep(800);
      await driven.evaluate(`document.querySelector('.reader-toolbar [data-action="stopListening"]').click()`);
      await driven.waitFor(`document.querySelector('.reader-toolbar [data-action="listen"]')`);
      await sleep(600);
    }
    // The first chunk's synthesis asked for directly, on an idle page: the
    // floor that a Listen's start is held against.
    const chunk = await driven.evaluate(`(() => {
      const { clicks, asked, phonemes } = window.__listen;
      return phonemes[asked.findIndex((at) => at >= clicks[clicks.length - 1])];
    })()`);
    for (let run = 0; run < 3; run += 1) {
      await sleep(600);
      const took = await driven.evaluate(`(async () => {
        const start = performance.now();
        await window.__PAGORA__.invoke('piper_speak', { path: ${JSON.stringify(voice.path)}, phonemes: ${JSON.stringify(chunk)}, speed: 1, speaker: null });
        return performance.now() - start;
      })()`);
      direct.push(took);
    }
  } finally {
    await driven.close();
  }
  return { times, direct };
}

const results = new Map();
for (const { side } of alternate(benchSides(), rounds)) {
  const { times, direct } = await measure(side);
  const kept = results.get(side.name) ?? { first: [], ready: [], direct: [] };
  kept.first.push(times[0].total);
  kept.ready.push(...times.slice(1));
  kept.direct.push(...direct);
  results.set(side.name, kept);
}
console.log(`Listen → first audio in the real window, generated voice of a small voice's size, real phonemiser; load average ${loadavg().map((load) => load.toFixed(1)).join(' ')}`);
for (const [name, { first, ready, direct }] of results) {
  console.log(`${name}: first Listen (loads the voice, starts the worker) ${first.map((t) => t.toFixed(0)).join(', ')} ms`);
  const part = (key) => median(ready.map((t) => t[key])).toFixed(0);
  console.log(`${name}: with the voice loaded: median ${part('total')} ms (${ready.map((t) => t.total.toFixed(0)).join(', ')})`);
  console.log(`${name}:   of which click → phonemes asked ${part('ask')}, phonemiser ${part('phonemes')}, phonemes → audio ${part('rest')} ms (medians)`);
  const floor = median(direct);
  console.log(`${name}: the first chunk's piper_speak alone on an idle page: median ${floor.toFixed(0)} ms (${direct.map((t) => t.toFixed(0)).join(', ')}); Listen ÷ that ${(median(ready.map((t) => t.total)) / floor).toFixed(2)}`);
  console.log(`${name}:   main threads' processor time meanwhile: program ${part('programMs')}, web process ${part('pageMs')} ms (medians, 10 ms steps)`);
}
