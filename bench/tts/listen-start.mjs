// Read-aloud start in the real window: the time from a click on Listen to the
// start of the first audio, with the real phonemiser worker and a generated
// voice of a small Piper voice's size (make_voice_shape_model.py). The first
// Listen loads the voice and starts the worker; the later ones run with both
// ready, which is what the figure reports.
//
// usage (after scripts/build.sh; BENCH_BEFORE compares a kept build, see
// bench/support/keep-build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/tts/listen-start.mjs [listens]
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { freshHome } from '../../tests/e2e/support/app.mjs';
import { voicesFor } from '../../web/src/tts/voice-catalogue.js';
import { writeBenchBook } from '../reader/book-fixture.mjs';
import { driveWindow, sleep } from '../support/drive.mjs';
import { alternate, benchSides, median } from '../support/sides.mjs';

const listens = Number(process.argv[2] ?? 6);
const rounds = Number(process.env.BENCH_ROUNDS ?? 1);

// The voice is made once per machine and kept in the temporary folder.
const voiceFolder = join(tmpdir(), 'pagora-bench-voice');
if (!existsSync(join(voiceFolder, 'voice.onnx.json'))) {
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'make_voice_shape_model.py'), voiceFolder], { stdio: 'inherit' });
}

const hook = `(() => {
  if (window.__listen) return true;
  const record = { clicks: [], starts: [], asked: [], answered: [] };
  window.__listen = record;
  // The phonemiser's requests and answers, to tell its share from synthesis.
  const post = Worker.prototype.postMessage;
  const heard = new WeakSet();
  Worker.prototype.postMessage = function (...args) {
    if (!heard.has(this)) {
      heard.add(this);
      this.addEventListener('message', (event) => {
        if (typeof event.data?.phonemes === 'string') record.answered.push(performance.now());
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
    return start.apply(this, args);
  };
  return true;
})()`;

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
  try {
    await driven.waitFor(`document.querySelector('.reader.ready')`);
    await sleep(2500);
    await driven.evaluate(hook);
    for (let listen = 0; listen <= listens; listen += 1) {
      await driven.evaluate(`document.querySelector('.reader-toolbar [data-action="listen"]').click()`);
      await driven.waitFor(`window.__listen.starts.length > ${listen}`, 120000);
      const { clicks, starts, asked, answered } = await driven.evaluate('window.__listen');
      const click = clicks[listen];
      const first = asked.findIndex((at) => at >= click);
      times.push({
        total: starts[listen] - click,
        ask: asked[first] - click,
        phonemes: answered[first] - asked[first],
        rest: starts[listen] - answered[first],
      });
      await sleep(800);
      await driven.evaluate(`document.querySelector('.reader-toolbar [data-action="stopListening"]').click()`);
      await driven.waitFor(`document.querySelector('.reader-toolbar [data-action="listen"]')`);
      await sleep(600);
    }
  } finally {
    await driven.close();
  }
  return times;
}

const results = new Map();
for (const { side } of alternate(benchSides(), rounds)) {
  const times = await measure(side);
  const kept = results.get(side.name) ?? { first: [], ready: [] };
  kept.first.push(times[0].total);
  kept.ready.push(...times.slice(1));
  results.set(side.name, kept);
}
console.log('Listen → first audio in the real window, generated voice of a small voice\'s size, real phonemiser');
for (const [name, { first, ready }] of results) {
  console.log(`${name}: first Listen (loads the voice, starts the worker) ${first.map((t) => t.toFixed(0)).join(', ')} ms`);
  const part = (key) => median(ready.map((t) => t[key])).toFixed(0);
  console.log(`${name}: with the voice loaded: median ${part('total')} ms (${ready.map((t) => t.total.toFixed(0)).join(', ')})`);
  console.log(`${name}:   of which click → phonemes asked ${part('ask')}, phonemiser ${part('phonemes')}, phonemes → audio ${part('rest')} ms (medians)`);
}
