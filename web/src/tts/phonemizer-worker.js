// The phonemiser's worker: turns text into the IPA phoneme strings that the
// natural voices read, with espeak-ng built as WebAssembly (its language data
// is inside the module). Each request is one PhonemizeRequest {id, text,
// voice}; each answer one PhonemizeReply {id, phonemes} or {id, error}.
// The module also runs in node, where the tests call `phonemize` directly.

import ESpeakNg from 'espeak-ng';
import { stripLanguageSwitches } from './language-switches.js';

/**
 * @typedef {object} PhonemizeRequest
 * @property {number} id request number, 1, 2, 3, …
 * @property {string} text the text to phonemise
 * @property {string} voice espeak-ng voice name, e.g. "en-us"
 */

/**
 * @typedef {object} PhonemizeReply
 * @property {number} id the request's number
 * @property {string} [phonemes] the IPA phoneme string (may be empty)
 * @property {string} [error] the message of the failure
 */

// Served with the interface's assets; the build copies and renames it.
const espeakWasmUrl = new URL('../../../node_modules/espeak-ng/dist/espeak-ng.wasm', import.meta.url);

/**
 * The punctuation between stretches of words: one or more repetitions of
 * optional white space, punctuation marks, optional white space. Apostrophes,
 * hyphens and en dashes belong to the words.
 */
export const punctuationRuns = /(?:\s*[;:,.!?¡¿—…«»“”()[\]{}"]+\s*)+/gu;

/** @type {Promise<WebAssembly.Module>|null} */
let compiled = null;

/**
 * The compiled espeak-ng module, fetched and compiled on the first call. A
 * failure is kept too, so every later run fails the same way.
 * @returns {Promise<WebAssembly.Module>}
 */
export function compileEspeak() {
  compiled ??= (async () => {
    const response = await fetch(espeakWasmUrl);
    if (!response.ok) throw new Error(`The speech module could not be loaded (HTTP ${response.status}).`);
    return WebAssembly.compile(await response.arrayBuffer());
  })();
  return compiled;
}

/**
 * Phonemises one stretch of words in a fresh instance of the espeak-ng
 * program, which has its own memory and file system.
 * @param {string} run text without the surrounding punctuation
 * @param {string} voice espeak-ng voice name
 * @returns {Promise<string>} the phonemes, white space collapsed to single spaces
 */
export async function runEspeak(run, voice) {
  const module = await compileEspeak();
  // The text goes through a file: a long argument overflows the program's stack.
  const text = run.replace(/^-+/, '');
  let exitStatus = 0;
  const program = await new Promise((resolve, reject) => {
    ESpeakNg({
      arguments: ['--phonout', 'out', '-q', '--ipa', '-v', voice, '-f', 'in'],
      print: () => {},
      printErr: () => {},
      preRun: [(instance) => instance.FS.writeFile('in', text)],
      quit: (status, thrown) => {
        exitStatus = status;
        throw thrown;
      },
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => {
          // The program runs inside `receive`; a trap there must fail this run.
          try {
            receive(instance, module);
          } catch (error) {
            reject(error);
          }
        }, reject);
        return {};
      },
    }).then(resolve, reject);
  });
  if (exitStatus !== 0) throw new Error(`espeak-ng failed for the voice "${voice}" (exit status ${exitStatus}).`);
  let output;
  try {
    output = program.FS.readFile('out', { encoding: 'utf8' });
  } catch {
    throw new Error('espeak-ng wrote no phonemes.');
  }
  return stripLanguageSwitches(output).replace(/\s+/g, ' ').trim();
}

/**
 * The phonemes of a text: espeak-ng once per stretch of words, with the
 * punctuation between them kept as it is.
 * @param {string} text
 * @param {string} voice espeak-ng voice name
 * @returns {Promise<string>}
 */
export async function phonemize(text, voice) {
  const clean = String(text).replace(/[\u2018\u2019]/g, "'").replace(/\s+/g, ' ').trim();
  const pieces = [];
  let last = 0;
  for (const match of clean.matchAll(punctuationRuns)) {
    if (match.index > last) pieces.push(await runEspeak(clean.slice(last, match.index), voice));
    pieces.push(match[0].replace(/\s+/g, ' '));
    last = match.index + match[0].length;
  }
  if (last < clean.length) pieces.push(await runEspeak(clean.slice(last), voice));
  return pieces.join('').replace(/\s+/g, ' ').trim();
}

/**
 * Answers one request.
 * @param {PhonemizeRequest} request
 * @returns {Promise<PhonemizeReply>}
 */
export async function answer({ id, text, voice }) {
  try {
    return { id, phonemes: await phonemize(text, voice) };
  } catch (error) {
    return { id, error: error?.message || String(error) };
  }
}

if (typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope) {
  globalThis.addEventListener('message', async (event) => {
    globalThis.postMessage(await answer(event.data));
  });
}
