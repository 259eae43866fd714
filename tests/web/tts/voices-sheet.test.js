import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { voiceGroups, voiceLabel, voicesSummary } from '../../../web/src/tts/voices-sheet.js';

const ids = (groups) => groups.map(({ language, voices }) => [language.id, voices.map((voice) => voice.id)]);

describe('search', () => {
  test('a language’s own name lists all its voices, in catalogue order', () => {
    const groups = ids(voiceGroups('  DEUTSCH '));
    assert.deepEqual(groups, [
      ['de', ['de_DE-thorsten-medium', 'de_DE-thorsten-high', 'de_DE-thorsten_emotional-medium', 'de_DE-eva_k-x_low', 'de_DE-kerstin-low', 'de_DE-ramona-low']],
    ]);
  });

  test('a display name borne by one voice lists that voice alone; no match lists nothing', () => {
    assert.deepEqual(ids(voiceGroups('siwis')), [['fr', ['fr_FR-siwis-medium']]]);
    assert.deepEqual(voiceGroups('zzzz'), []);
  });

  test('an empty search lists every language in display order', () => {
    const groups = voiceGroups('');
    assert.equal(groups.length, 50);
    assert.deepEqual(groups.slice(0, 3).map(({ language }) => language.id), ['en', 'fr', 'es']);
    assert.equal(groups.reduce((sum, group) => sum + group.voices.length, 0), 125);
  });
});

describe('labels and summary', () => {
  test('a voice without gender is labelled by its name alone', () => {
    assert.equal(voiceLabel({ name: 'Siwis', gender: 'Female' }), 'Siwis · Female');
    assert.equal(voiceLabel({ name: 'JVS' }), 'JVS');
  });

  test('the summary lists installed voices with their languages, or the download', () => {
    const installed = new Set(['fr_FR-siwis-medium', 'de_DE-kerstin-low']);
    assert.equal(voicesSummary((id) => installed.has(id), null), 'Kerstin (Deutsch), Siwis (Français)', 'catalogue order');
    assert.equal(voicesSummary(() => false, null), 'None downloaded');
    assert.equal(voicesSummary(() => false, { id: 'de_DE-ramona-low', progress: 0.426 }), 'Downloading Ramona… 43%');
  });
});
