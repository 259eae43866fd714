// Speaking reading chunks aloud, word by word. Two engines: the natural one
// (natural-voices.js) synthesises each chunk on the native side and plays it
// through the shared audio context, timing the words from the samples; the
// system one speaks through the web view's speech synthesis with an
// operating-system voice and follows its word boundaries. A `Narrator` runs
// one reading at a time on either engine. Every awaited step checks the
// narrator's generation, so a new reading or a stop quietly retires the work
// of the earlier one.

import { ttsSettings } from './tts-settings.js';
import { speechBounds, spokenWordAt, wordAtOffset, wordStartTimes, wordWeights } from './reading-chunks.js';
import { audioContext, naturalVoices } from './natural-voices.js';

export {
  NaturalVoiceEngine,
  audioContext,
  deleteVoice,
  isVoiceInstalled,
  naturalVoices,
  preloadVoice,
  voicesInstalled,
} from './natural-voices.js';

export const noSystemVoiceText = 'No voice is installed on this computer for reading aloud.';

/** Seconds between scheduling a chunk and the start of its sound. */
const startDelay = 0.02;
/** Milliseconds after an utterance starts before its first word is marked without a boundary event. */
const firstWordDelay = 150;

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
    } catch (error) {
      if (generation !== this.#generation) return;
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
      let finished = false;
      utterance.onboundary = (event) => {
        if (event.name && event.name !== 'word') return;
        heardWord = true;
        const word = wordAtOffset(chunk, event.charIndex);
        if (word && generation === this.#generation) this.onWord(chunk.page, word.index);
      };
      utterance.onstart = () => {
        setTimeout(() => {
          if (!heardWord && !finished && generation === this.#generation) this.onWord(chunk.page, chunk.words[0].index);
        }, firstWordDelay);
      };
      utterance.onend = () => {
        finished = true;
        resolve();
      };
      utterance.onerror = (event) => {
        finished = true;
        if (event.error === 'interrupted' || event.error === 'canceled') resolve();
        else reject(new Error(String(event.error)));
      };
      synthesis.speak(utterance);
    });
  }
}
