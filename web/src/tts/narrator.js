// Speaking reading chunks aloud, word by word. Two engines: the natural one
// loads a voice on the native side, phonemises each chunk in the phonemiser
// worker, has the native side synthesise it and plays the samples through one
// shared audio context; the system one speaks through the web view's speech
// synthesis with an operating-system voice. A `Narrator` runs one reading at a
// time on either engine. Every awaited step checks the narrator's generation,
// so a new reading or a stop quietly retires the work of the earlier one.

import { isDesktop, piperDelete, piperInstalled, piperLoad, piperSpeak } from '../core/bridge.js';
import { hasVoices, voiceById } from './voice-catalogue.js';
import { ttsSettings } from './tts-settings.js';
import { requestPhonemes } from './phonemizer.js';
import { speechBounds, spokenWordAt, wordAtOffset, wordStartTimes, wordWeights } from './reading-chunks.js';

export const desktopOnlyText = 'Natural voices are available in the Pagora app.';
export const unknownVoiceText = 'Unknown voice.';
export const noSystemVoiceText = 'No voice is installed on this computer for reading aloud.';
export const cancelledText = 'cancelled';

/** Seconds between scheduling a chunk and the start of its sound. */
const startDelay = 0.02;
/** Milliseconds after an utterance starts before its first word is marked without a boundary event. */
const firstWordDelay = 150;

/** An Error carrying a failure's text; the bridge rejects with plain texts. */
function asError(failure) {
  if (failure instanceof Error) return failure;
  return new Error(typeof failure === 'string' ? failure : String(failure?.message ?? failure));
}

/**
 * Reads the answer of `piper_speak` as mono samples: little-endian 32-bit floats.
 * @param {ArrayBuffer | ArrayBufferView} bytes
 * @returns {Float32Array}
 */
export function floatSamples(bytes) {
  const view = ArrayBuffer.isView(bytes)
    ? new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    : new DataView(bytes instanceof ArrayBuffer ? bytes : new ArrayBuffer(0));
  const samples = new Float32Array(Math.floor(view.byteLength / 4));
  for (let i = 0; i < samples.length; i += 1) samples[i] = view.getFloat32(i * 4, true);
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
   * "Unknown voice." or the native side's text.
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
      .catch((failure) => {
        if (this.#loads.get(id) === loading) this.#loads.delete(id);
        throw asError(failure);
      });
    this.#loads.set(id, loading);
    return loading;
  }

  /** Drops the stored load of a voice, so that the next `load` asks the native side again. */
  forget(id) {
    this.#loads.delete(id);
  }

  /** Every synthesis queued before this call fails with "cancelled" when its turn comes. */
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
      if (generation !== this.#cancelGeneration) throw new Error(cancelledText);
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
    try {
      const phonemes = await this.#phonemes(text, info.espeakVoice);
      const bytes = await this.#speak(voice.path, phonemes, speed, voice.speaker ?? null);
      return { samples: floatSamples(bytes), rate: info.sampleRate };
    } catch (failure) {
      throw asError(failure);
    }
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
    try {
      await remove(voice.path);
    } catch (failure) {
      throw asError(failure);
    }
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

const pageFrames = {
  request: (callback) => globalThis.requestAnimationFrame?.(callback) ?? setTimeout(callback, 16),
  cancel: (handle) => {
    if (handle === null || handle === undefined) return;
    if (globalThis.cancelAnimationFrame) globalThis.cancelAnimationFrame(handle);
    else clearTimeout(handle);
  },
};

function pageSpeech() {
  return { synthesis: globalThis.speechSynthesis ?? null, Utterance: globalThis.SpeechSynthesisUtterance ?? null };
}

/**
 * Reads chunks aloud with either engine, one reading at a time, and reports
 * the spoken word. `state` is "idle", "loading", "playing" or "paused".
 */
export class Narrator {
  state = 'idle';
  #generation = 0;
  /** @type {{context: AudioContext, source: AudioBufferSourceNode | null, frame: unknown} | null} */
  #playback = null;
  #system = false;
  #engine;
  #settings;
  #speech;
  #audio;
  #frames;
  #log;

  /**
   * @param {object} callbacks
   * @param {(page: number | null, index: number | null) => void} [callbacks.onWord]
   * @param {() => void} [callbacks.onEnd]
   * @param {(state: string) => void} [callbacks.onState]
   * @param {(error: Error) => void} [callbacks.onError]
   * @param {object} [platform] the engines and clocks; the page's own by default
   */
  constructor({ onWord, onEnd, onState, onError } = {}, platform = {}) {
    this.onWord = onWord ?? (() => {});
    this.onEnd = onEnd ?? (() => {});
    this.onStateChange = onState ?? (() => {});
    this.onError = onError ?? (() => {});
    this.#engine = platform.engine ?? naturalVoices;
    this.#settings = platform.settings ?? ttsSettings;
    this.#speech = platform.speech ?? pageSpeech();
    this.#audio = platform.audioContext ?? audioContext;
    this.#frames = platform.frames ?? pageFrames;
    this.#log = platform.log ?? globalThis.console;
  }

  /**
   * Reads the chunks; settles when the reading ends, fails or is replaced.
   * Failures go to `onError`, never to the caller.
   * @param {import('./reading-chunks.js').ReadingChunk[]} chunks
   * @param {{engine?: 'natural' | 'system', lang?: string}} [options]
   */
  async play(chunks, { engine, lang } = {}) {
    if (engine === 'natural') {
      try {
        this.#audio();
      } catch {
        // The natural reading meets the same failure and reports it.
      }
    }
    this.stop();
    this.#generation += 1;
    const generation = this.#generation;
    if (!chunks?.length) {
      this.onEnd();
      return;
    }
    this.#system = engine !== 'natural';
    try {
      if (engine === 'natural') await this.#readNatural(chunks, lang, generation);
      else await this.#readSystem(chunks, lang, generation);
    } catch (failure) {
      if (generation !== this.#generation) return;
      const error = asError(failure);
      this.#log?.error?.(error);
      this.stop();
      this.onError(error);
      return;
    }
    if (generation !== this.#generation) return;
    this.onWord(null, null);
    this.#setState('idle');
    this.onEnd();
  }

  /** Pauses a reading that is playing. */
  pause() {
    if (this.state !== 'playing') return;
    if (this.#system) this.#speech.synthesis?.pause();
    else this.#playback?.context.suspend().catch(() => {});
    this.#setState('paused');
  }

  /** Resumes a paused reading. */
  resume() {
    if (this.state !== 'paused') return;
    if (this.#system) this.#speech.synthesis?.resume();
    else this.#playback?.context.resume().catch(() => {});
    this.#setState('playing');
  }

  /** Ends whatever is going on; the state becomes "idle". */
  stop() {
    this.#generation += 1;
    this.#engine.cancelPending();
    try {
      this.#speech.synthesis?.cancel();
    } catch {
      // Nothing to cancel.
    }
    const playback = this.#playback;
    if (playback) {
      this.#playback = null;
      this.#frames.cancel(playback.frame);
      playback.frame = null;
      try {
        playback.source?.stop();
      } catch {
        // A source that already ended refuses to stop.
      }
      // A reading stopped while paused must not leave the shared context suspended.
      if (playback.context.state === 'suspended') playback.context.resume().catch(() => {});
    }
    if (this.state !== 'idle') {
      this.onWord(null, null);
      this.#setState('idle');
    }
  }

  #setState(state) {
    if (this.state === state) return;
    this.state = state;
    this.onStateChange(state);
  }

  async #readNatural(chunks, lang, generation) {
    this.#setState('loading');
    const voiceId = this.#settings.naturalVoice(lang);
    await this.#engine.load(voiceId);
    this.#settings.used = true;
    if (generation !== this.#generation) return;
    const speed = this.#settings.speed;
    const playback = { context: this.#audio(), source: null, frame: null };
    this.#playback = playback;
    const requests = [];
    const ask = (at) => {
      if (at >= chunks.length || requests[at]) return;
      requests[at] = this.#engine.synthesize(chunks[at].text, voiceId, speed);
      // Failures of chunks ahead surface when their turn comes, or belong to a retired reading.
      requests[at].catch(() => {});
    };
    for (let at = 0; at < chunks.length; at += 1) {
      ask(at);
      ask(at + 1);
      ask(at + 2);
      const synthesised = await requests[at];
      if (generation !== this.#generation) return;
      if (this.state !== 'paused') this.#setState('playing');
      await this.#playChunk(playback, chunks[at], synthesised, generation);
      if (generation !== this.#generation) return;
    }
  }

  #playChunk(playback, chunk, { samples, rate }, generation) {
    const { context } = playback;
    // An empty buffer cannot be made; one silent sample plays as nothing.
    const buffer = context.createBuffer(1, Math.max(1, samples.length), rate);
    buffer.getChannelData(0).set(samples);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    playback.source = source;
    const starts = wordStartTimes(wordWeights(chunk), speechBounds(samples, rate));
    const startTime = context.currentTime + startDelay;
    return new Promise((resolve) => {
      let reported = -1;
      const mark = () => {
        playback.frame = null;
        if (generation !== this.#generation) return;
        const at = spokenWordAt(starts, context.currentTime - startTime);
        if (at !== reported) {
          reported = at;
          this.onWord(chunk.page, chunk.words[at].index);
        }
        playback.frame = this.#frames.request(mark);
      };
      source.onended = () => {
        this.#frames.cancel(playback.frame);
        playback.frame = null;
        resolve();
      };
      source.start(startTime);
      mark();
    });
  }

  async #readSystem(chunks, lang, generation) {
    const voices = (await this.#settings.loadSystemVoices()) ?? [];
    if (generation !== this.#generation) return;
    const voice = this.#settings.bestSystemVoice(lang) ?? voices[0];
    if (!voice || !this.#speech.synthesis || !this.#speech.Utterance) throw new Error(noSystemVoiceText);
    this.#setState('playing');
    for (const chunk of chunks) {
      if (generation !== this.#generation) return;
      await this.#speak(chunk, voice, generation);
    }
  }

  #speak(chunk, voice, generation) {
    const { synthesis, Utterance } = this.#speech;
    return new Promise((resolve, reject) => {
      const utterance = new Utterance(chunk.text);
      utterance.voice = voice;
      utterance.lang = voice.lang;
      utterance.rate = this.#settings.speed;
      let heardWord = false;
      utterance.onboundary = (event) => {
        if (event.name && event.name !== 'word') return;
        heardWord = true;
        const word = wordAtOffset(chunk, event.charIndex);
        if (word && generation === this.#generation) this.onWord(chunk.page, word.index);
      };
      utterance.onstart = () => {
        setTimeout(() => {
          if (!heardWord && generation === this.#generation) this.onWord(chunk.page, chunk.words[0].index);
        }, firstWordDelay);
      };
      utterance.onend = () => resolve();
      utterance.onerror = (event) => {
        if (event.error === 'interrupted' || event.error === 'canceled') resolve();
        else reject(new Error(String(event.error)));
      };
      synthesis.speak(utterance);
    });
  }
}
