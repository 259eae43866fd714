// The same translation work as decoding_bench.cpp, done by onnxruntime-node:
// the reference tokenizer library, one encoder run per group of eight sorted
// by length, greedy decoding through the merged decoder's cache with the same
// step limit, and the same session options (intra-op threads min(n, 8)).
//
// Setup (once, into the git-ignored bench/results):
//   npm install --no-save --ignore-scripts --prefix bench/results/node onnxruntime-node@1.29.0
// Run: node --expose-gc bench/translate/ort_node_bench.mjs [model folder = bench/results/opus-shape]
// (with --expose-gc the model bytes are collected before memory is read, as
// the native side frees its own)
// The last line is the figures as JSON, for bench/interleave.mjs; a step's
// time here is the decoder run alone.

import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'bench/results/node/package.json'));
const ort = require('onnxruntime-node');
const { Tokenizer } = createRequire(path.join(root, 'package.json'))('@anush008/tokenizers');

const folder = process.argv[2] ?? path.join(root, 'bench/results/opus-shape');
const config = JSON.parse(readFileSync(path.join(folder, 'config.json'), 'utf8'));
const layers = config.decoder_layers;
const heads = config.decoder_attention_heads;
const headSize = config.d_model / heads;

/** The benchmark's sentences, as bench/translate/sentences.h makes them. */
function benchSentences(count) {
  const words = ['the', 'quick', 'brown', 'fox', 'jumps', 'over', 'lazy', 'dog', 'reading', 'books', 'is', 'a',
    'quiet', 'pleasure', 'every', 'evening', 'when', 'light', 'falls', 'softly', 'on', 'pages', 'of', 'old',
    'paper', 'stories', 'travel', 'far'];
  const sentences = [];
  for (let i = 0; i < count; i++) {
    const length = 8 + ((i * 7) % 13);
    const parts = [];
    for (let j = 0; j < length; j++) parts.push(words[(i * 3 + j * 5) % words.length]);
    sentences.push(`${parts.join(' ')}.`);
  }
  return sentences;
}

const threads = Math.min(os.availableParallelism?.() ?? os.cpus().length, 8) || 4;
const options = { executionProviders: ['cpu'], intraOpNumThreads: threads };

// The files are read before the clock starts, as decoding_bench.cpp reads
// them before its load: both sides time the load from bytes in memory.
const startRss = process.memoryUsage().rss;
const tokenizerText = readFileSync(path.join(folder, 'tokenizer.json'), 'utf8');
let encoderBytes = readFileSync(path.join(folder, 'onnx/encoder_model_quantized.onnx'));
let decoderBytes = readFileSync(path.join(folder, 'onnx/decoder_model_merged_quantized.onnx'));
const loadStart = performance.now();
// The same normalizer patch as the program's: an empty precompiled normalizer is dropped.
const tokenizerJson = JSON.parse(tokenizerText);
const isEmptyPrecompiled = (n) => n?.type === 'Precompiled' && n.precompiled_charsmap == null;
if (isEmptyPrecompiled(tokenizerJson.normalizer)) tokenizerJson.normalizer = null;
else if (Array.isArray(tokenizerJson.normalizer?.normalizers)) {
  tokenizerJson.normalizer.normalizers = tokenizerJson.normalizer.normalizers.filter((n) => !isEmptyPrecompiled(n));
}
const tokenizer = Tokenizer.fromString(JSON.stringify(tokenizerJson));
const encoder = await ort.InferenceSession.create(encoderBytes, options);
const decoder = await ort.InferenceSession.create(decoderBytes, options);
const loadSeconds = (performance.now() - loadStart) / 1000;
// Dropped as the native side drops its bytes after the load.
encoderBytes = decoderBytes = null;

function greedy(scores, offset, vocabulary, pad) {
  let choice = 0;
  let best = -Infinity;
  for (let k = 0; k < vocabulary; k++) {
    if (k === pad) continue;
    if (scores[offset + k] > best) {
      best = scores[offset + k];
      choice = k;
    }
  }
  return choice;
}

async function generate(texts, stepTimes) {
  const ids = [];
  for (const text of texts) ids.push((await tokenizer.encode(text)).getIds());
  const n = texts.length;
  const longest = Math.max(1, ...ids.map((row) => row.length));
  const input = new BigInt64Array(n * longest).fill(BigInt(config.pad_token_id));
  const mask = new BigInt64Array(n * longest);
  ids.forEach((row, r) => row.forEach((id, j) => { input[r * longest + j] = BigInt(id); mask[r * longest + j] = 1n; }));
  const maskTensor = new ort.Tensor('int64', mask, [n, longest]);
  const encoded = await encoder.run({ input_ids: new ort.Tensor('int64', input, [n, longest]), attention_mask: maskTensor });
  const hidden = encoded[encoder.outputNames[0]];
  const empty = new ort.Tensor('float32', new Float32Array(n * heads * headSize), [n, heads, 1, headSize]);
  const current = new BigInt64Array(n).fill(BigInt(config.decoder_start_token_id));
  const finished = new Array(n).fill(false);
  const outputs = Array.from({ length: n }, () => []);
  const lastStep = Math.min(2 * longest, 390) + 9;
  let first = null;
  let previous = null;
  for (let step = 0; ; step++) {
    const feeds = {
      encoder_attention_mask: maskTensor,
      input_ids: new ort.Tensor('int64', current.slice(), [n, 1]),
      encoder_hidden_states: hidden,
      use_cache_branch: new ort.Tensor('bool', new Uint8Array([step > 0 ? 1 : 0]), [1]),
    };
    for (let i = 0; i < layers; i++) {
      for (const kind of ['decoder', 'encoder']) {
        for (const part of ['key', 'value']) {
          const source = kind === 'decoder' ? previous : first;
          feeds[`past_key_values.${i}.${kind}.${part}`] = step === 0 ? empty : source[`present.${i}.${kind}.${part}`];
        }
      }
    }
    const start = performance.now();
    const result = await decoder.run(feeds);
    stepTimes?.push(performance.now() - start);
    const logits = result.logits;
    const [, positions, vocabulary] = logits.dims;
    for (let r = 0; r < n; r++) {
      const choice = greedy(logits.data, (r * positions + positions - 1) * vocabulary, vocabulary, config.pad_token_id);
      if (!finished[r]) {
        if (choice === config.eos_token_id) finished[r] = true;
        else outputs[r].push(choice);
      }
      current[r] = BigInt(finished[r] ? config.eos_token_id : choice);
    }
    if (step === 0) first = result;
    previous = result;
    if (finished.every(Boolean) || step === lastStep) break;
  }
  return Promise.all(outputs.map((row) => tokenizer.decode(row, true)));
}

async function translate(texts) {
  const order = texts.map((_, i) => i).sort((a, b) => Buffer.byteLength(texts[a]) - Buffer.byteLength(texts[b]) || a - b);
  const answers = new Array(texts.length);
  for (let start = 0; start < order.length; start += 8) {
    const group = order.slice(start, start + 8);
    const translations = await generate(group.map((i) => texts[i]));
    group.forEach((index, i) => { answers[index] = translations[i]; });
  }
  return answers;
}

// One short translation first, so the runtime's first-run allocations count
// as the model's.
await translate(benchSentences(8));
globalThis.gc?.();
const modelMb = (process.memoryUsage().rss - startRss) / 1e6;
console.log(`load: ${loadSeconds.toFixed(2)} s; a loaded model keeps ${modelMb.toFixed(0)} MB`);

// PAGORA_BENCH_QUICK=1, as on the native side: no 64 sentences, one run per step figure.
const quick = Boolean(process.env.PAGORA_BENCH_QUICK);
const rates = [];
for (const count of quick ? [1, 8] : [1, 8, 64]) {
  const texts = benchSentences(count);
  const start = performance.now();
  await translate(texts);
  const seconds = (performance.now() - start) / 1000;
  rates.push(count / seconds);
  console.log(`${String(count).padStart(2)} sentences: ${seconds.toFixed(2)} s, ${(count / seconds).toFixed(2)} sentences/s`);
}

/** The mean decoder step of one group, in milliseconds: the best of three runs. */
async function stepMs(texts) {
  let best = Infinity;
  for (let round = 0; round < (quick ? 1 : 3); round++) {
    const times = [];
    await generate(texts, times);
    best = Math.min(best, times.reduce((a, b) => a + b, 0) / times.length);
  }
  return best;
}
const step8 = await stepMs(benchSentences(8));
const step1 = await stepMs(benchSentences(1));
console.log(`mean decoder step: ${step8.toFixed(2)} ms for a group of 8, ${step1.toFixed(2)} ms for one sentence`);
console.log(JSON.stringify({
  load_s: loadSeconds, model_mb: modelMb, sentences_1_per_s: rates[0], sentences_8_per_s: rates[1],
  sentences_64_per_s: rates[2], step_ms_8: step8, step_ms_1: step1,
}));
