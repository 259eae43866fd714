// The phonemiser's worker: turns text into the IPA phoneme strings that the
// natural voices read, with espeak-ng built as WebAssembly (its language data
// is inside the module). Each request is one PhonemizeRequest {id, text,
// voice}; each answer one PhonemizeReply {id, phonemes} or {id, error}.
// The module also runs in node, where the tests call `phonemize` directly.

import ESpeakNg from 'espeak-ng';
import { stripLanguageSwitches } from './language-switches.js';
import { WorkerChannel } from '../core/worker-channel.js';
import { phonemizeAction, phonemizerChannel, workerEnd } from './phonemizer-wire.js';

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
 * One espeak-ng program kept for the worker's life. Starting an instance
 * costs far more than a run (its memory and file system are built from the
 * module's data), so the instance is made once and every run starts from the
 * state it had before its first run: its memory is copied back, which also
 * resets the program's option parsing and voice state, so any voice may
 * follow any other.
 * @typedef {object} EspeakInstance
 * @property {object} program the module object (its file system and `_main`)
 * @property {WebAssembly.Exports} exports the instance's exports (memory, stack)
 * @property {Uint8Array} pristine the memory before any run
 */

/** @type {Promise<EspeakInstance>|null} */
let instance = null;

/** Thrown by the program's exit(), carrying its status. */
class ProgramExit {
  constructor(status) {
    this.status = status;
  }
}

async function startInstance() {
  const module = await compileEspeak();
  let exports;
  let failed;
  const instantiateFailure = new Promise((_, reject) => {
    failed = reject;
  });
  const made = ESpeakNg({
    noInitialRun: true,
    print: () => {},
    printErr: () => {},
    quit: (status) => {
      throw new ProgramExit(status);
    },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((wasm) => {
        exports = wasm.exports;
        receive(wasm, module);
      }, failed);
      return {};
    },
  });
  const program = await Promise.race([made, instantiateFailure]);
  return { program, exports, pristine: new Uint8Array(exports.memory.buffer).slice() };
}

/** Runs the program's main with `args` from its pristine state; answers the exit status. */
function runMain({ program, exports, pristine }, args) {
  new Uint8Array(exports.memory.buffer).set(pristine);
  const stack = exports.stackSave();
  try {
    const encoder = new TextEncoder();
    const all = ['espeak-ng', ...args];
    const pointers = all.map((arg) => {
      const bytes = encoder.encode(`${arg}\0`);
      const at = exports.stackAlloc(bytes.length);
      new Uint8Array(exports.memory.buffer).set(bytes, at);
      return at;
    });
    const argv = exports.stackAlloc(4 * (all.length + 1));
    const table = new Uint32Array(exports.memory.buffer, argv, all.length + 1);
    pointers.forEach((at, index) => {
      table[index] = at;
    });
    table[all.length] = 0;
    try {
      return program._main(all.length, argv);
    } catch (error) {
      if (error instanceof ProgramExit) return error.status;
      throw error;
    }
  } finally {
    exports.stackRestore(stack);
  }
}

/**
 * Voice files found for voice names, kept with the program whose file system
 * holds their copies (a program started after a trap has none): the name that
 * a later run gives to espeak-ng, or null when runs keep the voice name.
 * @type {WeakMap<EspeakInstance, Map<string, string|null>>}
 */
const voiceFilesOf = new WeakMap();

function voiceFilesIn(started) {
  let files = voiceFilesOf.get(started);
  if (!files) voiceFilesOf.set(started, (files = new Map()));
  return files;
}

/**
 * Runs the program once over `run` with the voice name `voice`, writing its
 * phonemes to the file "out". Answers the exit status and the files the run
 * opened.
 */
function runOnce(started, run, voice) {
  const { FS } = started.program;
  // The text goes through a file: a long argument overflows the program's stack.
  FS.writeFile('in', run);
  if (FS.analyzePath('out').exists) FS.unlink('out');
  const opened = [];
  const open = FS.open;
  FS.open = function (path, ...rest) {
    opened.push(String(path));
    return open.call(this, path, ...rest);
  };
  try {
    return { exitStatus: runMain(started, ['--phonout', 'out', '-q', '--ipa', '-v', voice, '-f', 'in']), opened };
  } catch (error) {
    // A trap leaves the program in no state to trust: the next run starts a new one.
    instance = null;
    throw error;
  } finally {
    FS.open = open;
  }
}

function readPhonemes(FS) {
  try {
    const output = FS.readFile('out', { encoding: 'utf8' });
    FS.unlink('out');
    return output;
  } catch {
    throw new Error('espeak-ng wrote no phonemes.');
  }
}

// Given a voice name, espeak-ng reads the head of every voice file in its
// data (some 370 files) to find the voice, on every run, since every run
// starts from the program's pristine memory; that is most of a short run.
// Given a voice file's name, it opens that file alone. So the first run with
// a name notes the voice file it opened just before the voice's dictionary,
// copies it under a short lower-case name (espeak-ng lowers the name it is
// given) in a folder beside the ones it searches, and runs again through the
// copy: when the phonemes are the same, later runs with that name use the
// copy. A name with a variant ("+") keeps going by name.
function findVoiceFile(started, run, voice, phonemes, opened) {
  const voiceFiles = voiceFilesIn(started);
  voiceFiles.set(voice, null);
  if (voice.includes('+')) return;
  const dictionary = opened.findIndex((path) => /_dict$/.test(path));
  const chosen = opened
    .slice(0, Math.max(0, dictionary))
    .reverse()
    .find((path) => /\/espeak-ng-data\/(lang|voices)\//.test(path) && !/\/voices\/(!v|mb)\//.test(path));
  if (!chosen) return;
  const { FS } = started.program;
  const data = chosen.slice(0, chosen.search(/\/(lang|voices)\//));
  const folder = `${data}/pagora-voices`;
  if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
  const copy = `v${voiceFiles.size}`;
  FS.writeFile(`${folder}/${copy}`, FS.readFile(chosen));
  // Voice files are looked up under the data's "voices" folder.
  const name = `../pagora-voices/${copy}`;
  try {
    if (runOnce(started, run, name).exitStatus === 0 && readPhonemes(FS) === phonemes) voiceFiles.set(voice, name);
  } catch {
    // The name keeps working; only the shortcut is lost.
  }
}

/**
 * Phonemises one stretch of words with the worker's espeak-ng program.
 * @param {string} run text without the surrounding punctuation
 * @param {string} voice espeak-ng voice name
 * @returns {Promise<string>} the phonemes, white space collapsed to single spaces
 */
export async function runEspeak(run, voice) {
  instance ??= startInstance();
  let started;
  try {
    started = await instance;
  } catch (error) {
    // A failed compile stays failed (compileEspeak keeps it); anything else
    // is tried again by the next run.
    instance = null;
    throw error;
  }
  const text = run.replace(/^-+/, '');
  const known = voiceFilesIn(started).get(voice);
  const { exitStatus, opened } = runOnce(started, text, known ?? voice);
  if (exitStatus !== 0) throw new Error(`espeak-ng failed for the voice "${voice}" (exit status ${exitStatus}).`);
  const output = readPhonemes(started.program.FS);
  if (known === undefined) findVoiceFile(started, text, voice, output, opened);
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

/** The text a failure crosses as: its message, or its text form when it has none. */
function failureText(error) {
  return error?.message || String(error);
}

/**
 * The phonemes of one request, failing with an error that carries the text
 * the page is to show.
 * @param {{text: string, voice: string}} request
 * @returns {Promise<string>}
 */
async function phonemesOf({ text, voice }) {
  try {
    return await phonemize(text, voice);
  } catch (error) {
    throw new Error(failureText(error));
  }
}

/**
 * Answers one request as the worker's channel answers it.
 * @param {PhonemizeRequest} request
 * @returns {Promise<PhonemizeReply>}
 */
export async function answer({ id, text, voice }) {
  try {
    return { id, phonemes: await phonemesOf({ text, voice }) };
  } catch (error) {
    return { id, error: error.message };
  }
}

if (typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope) {
  // Requests are handled as they come; each waits only for its own runs.
  const channel = new WorkerChannel(workerEnd(globalThis), { name: phonemizerChannel });
  channel.handle(phonemizeAction, phonemesOf);
}
