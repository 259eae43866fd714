// The reference tokenizer library (npm @anush008/tokenizers) on the same
// input as build/translate_tokenizer_bench: load time and encode/decode
// throughput, one text per call as the translator uses it.
//
// Usage: node bench/translate/tokenizer_reference_bench.mjs [rounds = 20]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { Tokenizer } = require('@anush008/tokenizers');

const folder = join(dirname(fileURLToPath(import.meta.url)), '../../tests/translate/fixtures/tokenizer');
const rounds = Number(process.argv[2] ?? 20);
const json = readFileSync(join(folder, 'marian.json'), 'utf8');
const texts = JSON.parse(readFileSync(join(folder, 'texts.json'), 'utf8'));

let start = performance.now();
const tokenizer = Tokenizer.fromString(json);
const loadMs = performance.now() - start;

const encoded = [];
start = performance.now();
for (let round = 0; round < rounds; round += 1) {
  for (let i = 0; i < texts.length; i += 1) {
    encoded[i] = (await tokenizer.encode(texts[i], null, { addSpecialTokens: true })).getIds();
  }
}
const encodeSeconds = (performance.now() - start) / 1000;

start = performance.now();
for (let round = 0; round < rounds; round += 1) {
  for (const ids of encoded) await tokenizer.decode(ids, true);
}
const decodeSeconds = (performance.now() - start) / 1000;

// The library's own batch call, which spreads the texts over its threads.
start = performance.now();
for (let round = 0; round < rounds; round += 1) {
  await tokenizer.encodeBatch(texts, { addSpecialTokens: true });
}
const batchSeconds = (performance.now() - start) / 1000;

const count = texts.length * rounds;
console.log(`reference load: ${loadMs.toFixed(1)} ms`);
console.log(`reference encode: ${(count / encodeSeconds).toFixed(0)} texts/s (${((encodeSeconds / count) * 1e6).toFixed(2)} us per text)`);
console.log(`reference encodeBatch: ${(count / batchSeconds).toFixed(0)} texts/s (${((batchSeconds / count) * 1e6).toFixed(2)} us per text, all threads)`);
console.log(`reference decode: ${(count / decodeSeconds).toFixed(0)} texts/s (${((decodeSeconds / count) * 1e6).toFixed(2)} us per text)`);
