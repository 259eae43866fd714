// Shared stand-ins for the read-aloud tests: a voice id, a promise settled by
// hand, and read-aloud settings with a voice per language.

export const amy = 'en_US-amy-medium';

/** A promise with its resolve and reject handed out. */
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** Read-aloud settings: natural voices for English and Japanese, `voices` as the system's. */
export function fakeSettings(values = {}) {
  return {
    engine: 'auto',
    used: false,
    speed: 1,
    voices: [],
    naturalVoice: (lang = 'en') => ({ en: amy, ja: 'ja_JP-test-medium' })[lang],
    loadSystemVoices() {
      return Promise.resolve(this.voices);
    },
    bestSystemVoice(lang) {
      return this.voices.find((voice) => voice.lang.toLowerCase().startsWith(lang));
    },
    ...values,
  };
}
