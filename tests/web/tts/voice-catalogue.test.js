import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  voices,
  voiceLanguages,
  voiceById,
  voicesFor,
  hasVoices,
  creditedVoices,
  voiceDownloadSize,
  speeds,
} from '../../../web/src/tts/voice-catalogue.js';

const tally = (key) => voices.reduce((counts, voice) => counts.set(key(voice), (counts.get(key(voice)) ?? 0) + 1), new Map());

describe('catalogue shape', () => {
  test('125 voices in 50 languages, grouped by code in alphabetical order', () => {
    assert.equal(voices.length, 125);
    assert.equal(voiceLanguages.length, 50);
    const codes = voices.map((voice) => voice.lang).filter((code, i, all) => code !== all[i - 1]);
    assert.deepEqual(codes, [...new Set(codes)], 'each language forms one group');
    assert.deepEqual(codes, [...codes].sort());
    assert.deepEqual(new Set(codes), new Set(voiceLanguages.map((language) => language.id)));
  });

  test('rows per language', () => {
    const expected = {
      ar: 1, bg: 1, bn: 1, ca: 2, cs: 2, cy: 1, da: 1, de: 6, el: 2, en: 23, es: 5, et: 1, eu: 2, fa: 5, fi: 1,
      fr: 3, he: 1, hi: 3, hu: 3, hy: 1, id: 1, is: 4, it: 2, ka: 1, kk: 2, ko: 1, ku: 1, lb: 1,
      lv: 1, ml: 2, mr: 1, ne: 1, nl: 5, no: 1, pl: 4, pt: 4, ro: 1, ru: 4, sk: 1, sl: 1, sq: 1, sr: 1, sv: 3,
      sw: 1, te: 3, tr: 1, uk: 4, ur: 2, vi: 2, zh: 3,
    };
    assert.deepEqual(Object.fromEntries(tally((voice) => voice.lang)), expected);
  });

  test('ids are unique and the path, region and language follow from the id', () => {
    assert.equal(new Set(voices.map((voice) => voice.id)).size, voices.length);
    for (const voice of voices) {
      const match = /^([a-z]{2})_([A-Z]{2})-([a-z0-9_]+)-(x_low|low|medium|high)$/.exec(voice.id);
      assert.ok(match, voice.id);
      const [, lang, , speakerName, quality] = match;
      assert.equal(voice.lang, lang);
      assert.equal(voice.region, voice.id.split('-')[0]);
      assert.ok(voice.region.startsWith(`${voice.lang}_`));
      assert.equal(voice.path, `${lang}/${voice.region}/${speakerName}/${quality}/${voice.id}`);
      assert.deepEqual(Object.keys(voice).filter((key) => !['gender', 'speaker'].includes(key)),
        ['id', 'path', 'name', 'lang', 'region', 'license', 'licenseType']);
    }
  });

  test('qualities, genders and licence kinds', () => {
    assert.deepEqual(Object.fromEntries(tally((voice) => voice.id.split('-')[2])), { medium: 97, high: 11, low: 10, x_low: 7 });
    assert.deepEqual(Object.fromEntries(tally((voice) => voice.gender ?? 'none')), { Male: 56, Female: 45, none: 24 });
    assert.deepEqual(Object.fromEntries(tally((voice) => voice.licenseType)), { commercial: 76, unclear: 35, 'non-commercial': 14 });
  });

  test('regions: several only for en, es and nl, in the order given', () => {
    const regions = (lang) => voicesFor(lang).map((voice) => voice.region);
    assert.deepEqual(regions('en'), [...Array(6).fill('en_GB'), ...Array(17).fill('en_US')]);
    assert.deepEqual([...new Set(regions('es'))], ['es_AR', 'es_ES', 'es_MX']);
    assert.deepEqual(regions('nl'), ['nl_BE', 'nl_BE', 'nl_NL', 'nl_NL', 'nl_NL']);
    for (const { id } of voiceLanguages) {
      if (!['en', 'es', 'nl'].includes(id)) assert.equal(new Set(regions(id)).size, 1, id);
    }
  });

  test('five multi-speaker rows: speaker 0, no gender, and their licence kinds', () => {
    const multi = voices.filter((voice) => 'speaker' in voice);
    assert.deepEqual(
      multi.map((voice) => [voice.lang, voice.speaker, voice.gender, voice.licenseType]),
      [
        ['bn', 0, undefined, 'unclear'],
        ['et', 0, undefined, 'commercial'],
        ['ku', 0, undefined, 'unclear'],
        ['mr', 0, undefined, 'commercial'],
        ['sr', 0, undefined, 'non-commercial'],
      ],
    );
    for (const voice of multi) assert.equal(voicesFor(voice.lang).length, 1);
  });

  test('display names: the first word of the speaker name, 14 rows with a name of their own', () => {
    const own = voices.filter((voice) => {
      const word = voice.id.split('-')[1].split('_')[0];
      return voice.name !== word.charAt(0).toUpperCase() + word.slice(1);
    });
    assert.equal(own.length, 14);
    assert.equal(voiceById('en_GB-northern_english_male-medium').name, 'Northern');
  });

  test('languages in display order with their own names', () => {
    assert.deepEqual(voiceLanguages.slice(0, 5).map((language) => [language.id, language.name]),
      [['en', 'English'], ['fr', 'Français'], ['es', 'Español'], ['it', 'Italiano'], ['pt', 'Português']]);
    assert.deepEqual(voiceLanguages.at(-1), { id: 'ko', name: '한국어' });
    assert.equal(voiceLanguages.find((language) => language.id === 'ku').name, 'Kurmancî');
  });

  test('download size and speeds', () => {
    assert.equal(voiceDownloadSize, '60 MB');
    assert.deepEqual(speeds, [0.75, 1, 1.25, 1.5, 2]);
  });
});

describe('lookups', () => {
  test('voiceById', () => {
    const first = voices[0];
    assert.equal(voiceById(first.id), first);
    assert.equal(voiceById('xx_XX-nobody-medium'), undefined);
    assert.equal(voiceById(''), undefined);
  });

  test('voicesFor and hasVoices', () => {
    assert.equal(voicesFor('de').length, 6);
    assert.deepEqual(voicesFor('ta'), []);
    assert.equal(hasVoices('ta'), false);
    assert.equal(hasVoices('sw'), true);
    // The voice repository has no voice that fits espeak-ng's phonemes for
    // these: they are read with system voices.
    for (const lang of ['ja', 'lt', 'th']) assert.equal(hasVoices(lang), false, lang);
    assert.ok(voicesFor('fr').every((voice) => voice.lang === 'fr'));
    voicesFor('fr').pop();
    assert.equal(voicesFor('fr').length, 3, 'callers get a copy');
  });
});

describe('creditedVoices', () => {
  const credited = creditedVoices();

  test('21 names, in catalogue order, of commercial rows naming attribution', () => {
    const names = credited.split(', ');
    assert.equal(names.length, 21);
    const expected = voices
      .filter((voice) => voice.licenseType === 'commercial' && /\bby\b|\battribution\b/i.test(voice.license))
      .map((voice) => voice.name);
    assert.deepEqual(names, expected);
    assert.ok(credited.includes('Google'), 'a licence spelled "Attribution" counts');
  });

  test('a CC BY licence that is unclear or non-commercial is not credited', () => {
    const names = credited.split(', ');
    for (const id of ['en_US-sam-medium', 'ku_TR-berfin_renas-medium', 'en_US-amy-medium', 'fr_FR-upmc-medium']) {
      const voice = voiceById(id);
      assert.match(voice.license, /\bBY\b/);
      assert.notEqual(voice.licenseType, 'commercial');
      assert.ok(!names.includes(voice.name), id);
    }
  });

  test('public-domain and CC0 rows are not credited', () => {
    assert.ok(!credited.split(', ').includes('Thorsten'));
    assert.ok(!credited.split(', ').includes('LJ Speech'));
  });

  test('is computed once', async (t) => {
    // A copy of the catalogue of its own, so that its first call is seen too.
    const copy = await import('../../../web/src/tts/voice-catalogue.js?computed-once');
    const { filter } = Array.prototype;
    let scanned = 0;
    Array.prototype.filter = function counted(...args) {
      if (this === copy.voices) scanned += 1;
      return filter.apply(this, args);
    };
    t.after(() => {
      Array.prototype.filter = filter;
    });
    assert.equal(copy.creditedVoices(), credited);
    assert.equal(scanned, 1, 'the first call goes through the catalogue');
    copy.creditedVoices();
    copy.creditedVoices();
    assert.equal(scanned, 1, 'later calls answer the text already made');
  });
});
