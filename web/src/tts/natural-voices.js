// The natural-voice engine and the installed-voice operations: Piper voices
// loaded on the native side once per voice id, text phonemised in the
// phonemiser worker and synthesised by the native side, strictly one
// synthesis after another; and the one audio context that plays them.

import { isDesktop, piperDelete, piperInstalled, piperLoad, piperSpeak } from '../core/bridge.js';
import { hasVoices, voiceById } from './voice-catalogue.js';
import { ttsSettings } from './tts-settings.js';
import { requestPhonemes } from './phonemizer.js';
import { CancelledError } from '../core/errors.js';

export const desktopOnlyText = 'Natural voices are available in the Pagora app.';
export const unknownVoiceText = 'Unknown voice.';

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/**
 * Reads the answer of `piper_speak` as mono samples: little-endian 32-bit floats.
 * On a little-endian machine, with the bytes on a 4-byte boundary, the samples
 * are the answer's own bytes (a chunk's samples come in while its reading
 * waits to start); otherwise they are read one by one into a new array.
 * @param {ArrayBuffer | ArrayBufferView} bytes
 * @returns {Float32Array}
 */
export function floatSamples(bytes) {
  const view = ArrayBuffer.isView(bytes)
    ? new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    : new DataView(bytes instanceof ArrayBuffer ? bytes : new ArrayBuffer(0));
  const count = Math.floor(view.byteLength / 4);
  if (littleEndian && view.byteOffset % 4 === 0) return new Float32Array(view.buffer, view.byteOffset, count);
  const samples = new Float32Array(count);
  for (let i = 0; i < count; i += 1) samples[i] = view.getFloat32(i * 4, true);
  return samples;
}

/**
 * @typedef {{sampleRate: number, espeakVoice: string}} VoiceInfo
 * @typedef {{samples: Float32Array, rate: number}} SynthesisedChunk
 */

/**
 * The natural-voice engine: voice loads kept per voice id, and syntheses run
 * strictly one after another in the order they were asked for.
 */
export class NaturalVoiceEngine {
  #available;
  #load;
  #speak;
  #phonemes;
  #voiceById;
  /** @type {Map<string, Promise<VoiceInfo>>} */
  #loads = new Map();
  /** The ids whose stored load has succeeded. */
  #loaded = new Set();
  /** Settled by the latest queued synthesis; never rejects. */
  #queue = Promise.resolve();
  #cancelGeneration = 0;

  /**
   * @param {object} [platform] the native side and the lookups; the page's own by default
   * @param {boolean} [platform.available]
   * @param {(path: string) => Promise<VoiceInfo>} [platform.piperLoad]
   * @param {(path: string, phonemes: string, speed: number, speaker: number | null) => Promise<ArrayBuffer>} [platform.piperSpeak]
   * @param {(text: string, voice: string) => Promise<string>} [platform.requestPhonemes]
   * @param {(id: string) => object | undefined} [platform.voiceById]
   */
  constructor(platform = {}) {
    this.#available = platform.available ?? isDesktop;
    this.#load = platform.piperLoad ?? piperLoad;
    this.#speak = platform.piperSpeak ?? piperSpeak;
    this.#phonemes = platform.requestPhonemes ?? requestPhonemes;
    this.#voiceById = platform.voiceById ?? voiceById;
  }

  /** Whether natural voices can be used: only in the desktop application. */
  get available() {
    return this.#available;
  }

  /**
   * The voice's `VoiceInfo`, loading (and, when missing, downloading) the voice
   * on the native side once per id. A failed load is not kept.
   * Rejects with an Error: "Natural voices are available in the Pagora app.",
   * "Unknown voice." or the `CommandError` of the native side.
   * @param {string} id a catalogue voice id
   * @returns {Promise<VoiceInfo>}
   */
  load(id) {
    if (!this.#available) return Promise.reject(new Error(desktopOnlyText));
    const voice = this.#voiceById(id);
    if (!voice) return Promise.reject(new Error(unknownVoiceText));
    const stored = this.#loads.get(id);
    if (stored) return stored;
    const loading = Promise.resolve()
      .then(() => this.#load(voice.path))
      .then(
        (info) => {
          if (this.#loads.get(id) === loading) this.#loaded.add(id);
          return info;
        },
        (error) => {
          if (this.#loads.get(id) === loading) this.#loads.delete(id);
          throw error;
        },
      );
    this.#loads.set(id, loading);
    return loading;
  }

  /** Drops the stored load of a voice, so that the next `load` asks the native side again. */
  forget(id) {
    this.#loads.delete(id);
    this.#loaded.delete(id);
  }

  /**
   * Whether the voice's stored load has succeeded: its files were there when
   * it loaded, and only `forget` (which removing the voice calls) undoes that.
   * @param {string} id
   * @returns {boolean}
   */
  loaded(id) {
    return this.#loaded.has(id);
  }

  /** Every synthesis queued before this call fails with a `CancelledError` when its turn comes. */
  cancelPending() {
    this.#cancelGeneration += 1;
  }

  /**
   * Synthesises one text with a voice, after every synthesis asked for before it.
   * @param {string} text
   * @param {string} id a catalogue voice id
   * @param {number} speed
   * @returns {Promise<SynthesisedChunk>}
   */
  synthesize(text, id, speed) {
    const generation = this.#cancelGeneration;
    const step = this.#queue.then(() => {
      if (generation !== this.#cancelGeneration) throw new CancelledError();
      return this.#synthesizeNow(text, id, speed);
    });
    this.#queue = step.then(
      () => undefined,
      () => undefined,
    );
    return step;
  }

  async #synthesizeNow(text, id, speed) {
    const info = await this.load(id);
    const voice = this.#voiceById(id);
    const phonemes = await this.#phonemes(text, info.espeakVoice);
    const bytes = await this.#speak(voice.path, phonemes, speed, voice.speaker ?? null);
    return { samples: floatSamples(bytes), rate: info.sampleRate };
  }
}

/** The page's one natural-voice engine. */
export const naturalVoices = new NaturalVoiceEngine();

/**
 * The installed-voice operations over an engine and the native side.
 * @param {object} [platform]
 * @param {NaturalVoiceEngine} [platform.engine]
 * @param {boolean} [platform.available]
 * @param {(paths: string[]) => Promise<boolean[]>} [platform.piperInstalled]
 * @param {(path: string) => Promise<void>} [platform.piperDelete]
 * @param {(id: string) => object | undefined} [platform.voiceById]
 * @param {(lang: string) => boolean} [platform.hasVoices]
 * @param {object} [platform.settings] `ttsSettings`
 */
export function voiceOperations(platform = {}) {
  const engine = platform.engine ?? naturalVoices;
  const available = platform.available ?? engine.available;
  const installed = platform.piperInstalled ?? piperInstalled;
  const remove = platform.piperDelete ?? piperDelete;
  const find = platform.voiceById ?? voiceById;
  const hasVoice = platform.hasVoices ?? hasVoices;
  const settings = platform.settings ?? ttsSettings;

  /**
   * Whether each voice's model file is present, in one `piper_installed`
   * call; outside the desktop application every id maps to false.
   * @param {Iterable<string>} ids
   * @returns {Promise<Map<string, boolean>>}
   */
  async function voicesInstalled(ids) {
    const list = [...ids];
    const answer = new Map(list.map((id) => [id, false]));
    if (!available) return answer;
    const known = list.filter((id, at) => find(id) && list.indexOf(id) === at);
    if (known.length === 0) return answer;
    const present = await installed(known.map((id) => find(id).path));
    known.forEach((id, at) => answer.set(id, present?.[at] === true));
    return answer;
  }

  /** @param {string} id @returns {Promise<boolean>} */
  async function isVoiceInstalled(id) {
    return (await voicesInstalled([id])).get(id) === true;
  }

  /** Forgets the voice's load, then removes its files on the native side. */
  async function deleteVoice(id) {
    engine.forget(id);
    const voice = find(id);
    if (!voice) throw new Error(unknownVoiceText);
    await remove(voice.path);
  }

  /**
   * Loads a language's natural voice ahead of reading, only once natural
   * voices have been used and only when the voice is already downloaded.
   * Failures are ignored.
   * @param {string} [lang]
   */
  async function preloadVoice(lang = 'en') {
    const code = lang || 'en';
    if (!available || settings.engine === 'system' || !settings.used || !hasVoice(code)) return;
    const id = settings.naturalVoice(code);
    try {
      if (id && (await isVoiceInstalled(id))) await engine.load(id);
    } catch {
      // Loading ahead is only a head start; the reading loads the voice itself.
    }
  }

  return { voicesInstalled, isVoiceInstalled, deleteVoice, preloadVoice };
}

export const { voicesInstalled, isVoiceInstalled, deleteVoice, preloadVoice } = voiceOperations();

let sharedContext = null;
let watchingDevices = false;

/**
 * The audio context shared by all narration, made on first use and resumed
 * when suspended. After the media devices change it is forgotten, and the
 * next use makes a new one; a playback keeps the context it started with.
 * @returns {AudioContext}
 */
export function audioContext() {
  if (!sharedContext) {
    const Context = globalThis.AudioContext ?? globalThis.webkitAudioContext;
    sharedContext = new Context();
    const devices = globalThis.navigator?.mediaDevices;
    if (!watchingDevices && devices?.addEventListener) {
      watchingDevices = true;
      devices.addEventListener('devicechange', () => {
        sharedContext = null;
      });
    }
  }
  if (sharedContext.state === 'suspended') sharedContext.resume().catch(() => {});
  return sharedContext;
}
