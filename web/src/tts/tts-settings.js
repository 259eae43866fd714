// The user's read-aloud settings, each one plain text under its own key of
// the web view's local storage, and the choice of an operating-system voice.
// Storage that cannot be read answers the defaults; refused writes are dropped.

import { speeds, voicesFor } from './voice-catalogue.js';
import { pageStorage, readSetting, writeSetting } from '../core/stored-settings.js';

const systemVoiceWait = 1500;
const betterVoiceNames = /premium|enhanced|natural|neural|siri/i;

/** @type {(key: string) => string | null} */
const read = (key) => readSetting(pageStorage(), key);
/** @type {(key: string, value: string) => void} */
const write = (key, value) => writeSetting(pageStorage(), key, value);

function speechSynthesis() {
  return globalThis.speechSynthesis ?? null;
}

/** Read-aloud settings. */
export const ttsSettings = {
  /** "auto" (natural voices where possible) or "system"; readers test only for "system". */
  get engine() {
    return read('ttsEngine') ?? 'auto';
  },
  set engine(value) {
    write('ttsEngine', String(value));
  },

  /**
   * The id of the natural voice chosen for a language: the saved one when it
   * is a catalogue voice of that language, else the language's first voice.
   * @param {string} [lang]
   * @returns {string|undefined} none when the language has no voice
   */
  naturalVoice(lang) {
    lang ||= 'en';
    const choices = voicesFor(lang);
    const saved = read(`ttsVoice-${lang}`);
    return (choices.find((voice) => voice.id === saved) ?? choices[0])?.id;
  },
  /** Stores the voice id as given. */
  setNaturalVoice(lang, voiceId) {
    write(`ttsVoice-${lang}`, String(voiceId));
  },

  /** @returns {string} the saved voiceURI, or the empty text */
  systemVoice(lang) {
    return read(`ttsSystemVoice-${lang}`) ?? '';
  },
  setSystemVoice(lang, voiceURI) {
    write(`ttsSystemVoice-${lang}`, String(voiceURI));
  },

  /** The reading speed; 1 when nothing usable is stored. */
  get speed() {
    const value = Number(read('ttsSpeed') ?? '1');
    return Number.isNaN(value) || value === 0 ? 1 : value;
  },
  set speed(value) {
    write('ttsSpeed', String(value));
  },

  /** The speeds offered. */
  speeds,

  /** Whether the user refused to download the voice. */
  declined(voiceId) {
    return read(`ttsDeclined-${voiceId}`) === '1';
  },
  /** Stores "1" or, to clear the refusal, the empty text. */
  setDeclined(voiceId, flag) {
    write(`ttsDeclined-${voiceId}`, flag ? '1' : '');
  },

  /** Whether a natural voice was ever loaded for reading. */
  get used() {
    return read('ttsNaturalUsed') === '1';
  },
  set used(flag) {
    write('ttsNaturalUsed', flag ? '1' : '');
  },

  /** @returns {SpeechSynthesisVoice[]} the platform's voices as they are now */
  get systemVoices() {
    try {
      return speechSynthesis()?.getVoices() ?? [];
    } catch {
      return [];
    }
  },

  /**
   * The platform's voices once it has listed them: the list at once when it is
   * not empty, else at the first "voiceschanged" or after 1.5 seconds.
   * @returns {Promise<SpeechSynthesisVoice[]>}
   */
  loadSystemVoices() {
    const synthesis = speechSynthesis();
    if (!synthesis) return Promise.resolve([]);
    const now = ttsSettings.systemVoices;
    if (now.length > 0) return Promise.resolve(now);
    return new Promise((resolve) => {
      const finish = () => {
        clearTimeout(timer);
        synthesis.removeEventListener?.('voiceschanged', finish);
        resolve(ttsSettings.systemVoices);
      };
      const timer = setTimeout(finish, systemVoiceWait);
      synthesis.addEventListener?.('voiceschanged', finish);
    });
  },

  /**
   * The system voice to read a language with: the saved one when present,
   * else the best-scored voice of the language (the platform's order breaks
   * ties). Call after `loadSystemVoices`.
   * @param {string} lang two-letter code
   * @returns {SpeechSynthesisVoice|undefined}
   */
  bestSystemVoice(lang) {
    const code = String(lang).toLowerCase();
    const candidates = ttsSettings.systemVoices.filter((voice) => String(voice.lang ?? '').toLowerCase().startsWith(code));
    if (candidates.length === 0) return undefined;
    const saved = ttsSettings.systemVoice(lang);
    const chosen = saved ? candidates.find((voice) => voice.voiceURI === saved) : undefined;
    if (chosen) return chosen;
    const score = (voice) =>
      (betterVoiceNames.test(voice.name ?? '') ? 2 : 0) + (voice.localService ? 1 : 0) + (voice.default ? 0.5 : 0);
    let best = candidates[0];
    for (const voice of candidates.slice(1)) if (score(voice) > score(best)) best = voice;
    return best;
  },
};
