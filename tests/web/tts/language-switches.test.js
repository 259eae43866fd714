import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { stripLanguageSwitches } from '../../../web/src/tts/language-switches.js';

describe('stripLanguageSwitches', () => {
  test('drops the markers around words read with another language’s rules', () => {
    const cases = [
      ['wˈoɜ ɕˈi2 χua4n (en)paɪ1θə1n(cmn) pˈiɛ5n', 'wˈoɜ ɕˈi2 χua4n paɪ1θə1n pˈiɛ5n'],
      ['ʔˈaħabː (en)pˈaɪθən(ar) kθiːrˌaː', 'ʔˈaħabː pˈaɪθən kθiːrˌaː'],
      ['(en)ɡˈuːɡəl(ru)', 'ɡˈuːɡəl'],
      ['(en-us)ˈaɪ(pt-br)', 'ˈaɪ'],
      ['həlˈoʊ wˈɜːld', 'həlˈoʊ wˈɜːld'],
      ['', ''],
    ];
    for (const [phonemes, expected] of cases) assert.equal(stripLanguageSwitches(phonemes), expected, phonemes);
  });
});
