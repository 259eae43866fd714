// espeak-ng reads a word that its rules take for another language with that
// language's rules, and marks the stretch in its phoneme output: an English
// word in a Chinese sentence comes out as "(en)paɪθən(cmn)". The markers are
// not phonemes; a voice would read their letters.

/** A language-switch marker: a language name in parentheses, e.g. "(en)", "(cmn)", "(en-us)". */
const languageSwitch = /\([a-z]{2,3}(?:-[a-z0-9]+)*\)/gi;

/**
 * The phonemes without espeak-ng's language-switch markers.
 * @param {string} phonemes espeak-ng's IPA output
 * @returns {string}
 */
export function stripLanguageSwitches(phonemes) {
  return phonemes.replace(languageSwitch, '');
}
