import { test, describe, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { ttsSettings } from '../../../web/src/tts/tts-settings.js';
import { voicesFor } from '../../../web/src/tts/voice-catalogue.js';

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return {
    map,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
  };
}

function useStorage(storage) {
  Object.defineProperty(globalThis, 'localStorage', { value: storage, configurable: true, writable: true });
}

const brokenStorage = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
};

function voice(voiceURI, lang, { name = voiceURI, localService = false, isDefault = false } = {}) {
  return { voiceURI, lang, name, localService, default: isDefault };
}

function fakeSynthesis(list = []) {
  const listeners = new Set();
  return {
    list,
    getVoices: () => [...list],
    addEventListener: (type, handler) => type === 'voiceschanged' && listeners.add(handler),
    removeEventListener: (type, handler) => listeners.delete(handler),
    fire() {
      for (const handler of [...listeners]) handler();
    },
    listeners,
  };
}

function useSynthesis(synthesis) {
  Object.defineProperty(globalThis, 'speechSynthesis', { value: synthesis, configurable: true, writable: true });
}

let storage;
beforeEach(() => {
  storage = memoryStorage();
  useStorage(storage);
});
afterEach(() => {
  delete globalThis.localStorage;
  delete globalThis.speechSynthesis;
});

describe('stored settings', () => {
  test('engine: "auto" when absent, stores the given text', () => {
    assert.equal(ttsSettings.engine, 'auto');
    ttsSettings.engine = 'system';
    assert.equal(storage.map.get('ttsEngine'), 'system');
    assert.equal(ttsSettings.engine, 'system');
  });

  test('naturalVoice: defaults, stored choices and foreign ids', () => {
    const firstEnglish = voicesFor('en')[0].id;
    const german = voicesFor('de');
    assert.equal(ttsSettings.naturalVoice(), firstEnglish);
    assert.equal(ttsSettings.naturalVoice(null), firstEnglish);
    assert.equal(ttsSettings.naturalVoice('de'), german[0].id);
    ttsSettings.setNaturalVoice('de', german[2].id);
    assert.equal(storage.map.get('ttsVoice-de'), german[2].id);
    assert.equal(ttsSettings.naturalVoice('de'), german[2].id);
    ttsSettings.setNaturalVoice('de', firstEnglish);
    assert.equal(ttsSettings.naturalVoice('de'), german[0].id, 'an English voice under ttsVoice-de is ignored');
    assert.equal(storage.map.get('ttsVoice-de'), firstEnglish, 'the stored text stays');
    ttsSettings.setNaturalVoice('de', 'no-such-voice');
    assert.equal(ttsSettings.naturalVoice('de'), german[0].id);
    assert.equal(ttsSettings.naturalVoice('ta'), undefined);
  });

  test('systemVoice: empty text by default, stores the voiceURI', () => {
    assert.equal(ttsSettings.systemVoice('fr'), '');
    ttsSettings.setSystemVoice('fr', 'urn:voice:amelie');
    assert.equal(storage.map.get('ttsSystemVoice-fr'), 'urn:voice:amelie');
    assert.equal(ttsSettings.systemVoice('fr'), 'urn:voice:amelie');
  });

  test('speed: stored text read as a number', () => {
    for (const [stored, expected] of [[undefined, 1], ['0', 1], ['abc', 1], ['', 1], ['1.5', 1.5], ['3', 3], ['0.5', 0.5]]) {
      useStorage(memoryStorage(stored === undefined ? {} : { ttsSpeed: stored }));
      assert.equal(ttsSettings.speed, expected, `stored ${stored}`);
    }
  });

  test('speed: writes the shortest decimal text', () => {
    for (const [value, text] of [[0.75, '0.75'], [1, '1'], [1.25, '1.25'], [2, '2']]) {
      ttsSettings.speed = value;
      assert.equal(storage.map.get('ttsSpeed'), text);
      assert.equal(ttsSettings.speed, value);
    }
    assert.deepEqual(ttsSettings.speeds, [0.75, 1, 1.25, 1.5, 2]);
  });

  test('declined: "1" only; clearing overwrites the key with the empty text', () => {
    const id = 'de_DE-thorsten-medium';
    assert.equal(ttsSettings.declined(id), false);
    ttsSettings.setDeclined(id, true);
    assert.equal(storage.map.get(`ttsDeclined-${id}`), '1');
    assert.equal(ttsSettings.declined(id), true);
    ttsSettings.setDeclined(id, false);
    assert.equal(storage.map.has(`ttsDeclined-${id}`), true);
    assert.equal(storage.map.get(`ttsDeclined-${id}`), '');
    assert.equal(ttsSettings.declined(id), false);
    storage.map.set(`ttsDeclined-${id}`, 'true');
    assert.equal(ttsSettings.declined(id), false);
  });

  test('used: "1" or the empty text', () => {
    assert.equal(ttsSettings.used, false);
    ttsSettings.used = true;
    assert.equal(storage.map.get('ttsNaturalUsed'), '1');
    assert.equal(ttsSettings.used, true);
    ttsSettings.used = false;
    assert.equal(storage.map.get('ttsNaturalUsed'), '');
    assert.equal(ttsSettings.used, false);
  });

  test('a storage that throws answers the defaults and drops writes', () => {
    useStorage(brokenStorage);
    assert.equal(ttsSettings.engine, 'auto');
    assert.equal(ttsSettings.naturalVoice('de'), voicesFor('de')[0].id);
    assert.equal(ttsSettings.systemVoice('de'), '');
    assert.equal(ttsSettings.speed, 1);
    assert.equal(ttsSettings.declined('x'), false);
    assert.equal(ttsSettings.used, false);
    assert.doesNotThrow(() => {
      ttsSettings.engine = 'system';
      ttsSettings.setNaturalVoice('de', 'x');
      ttsSettings.setSystemVoice('de', 'x');
      ttsSettings.speed = 2;
      ttsSettings.setDeclined('x', true);
      ttsSettings.used = true;
    });
    delete globalThis.localStorage;
    assert.equal(ttsSettings.engine, 'auto', 'no storage at all');
  });
});

describe('system voices', () => {
  test('without speech synthesis: empty list at once', async () => {
    assert.deepEqual(ttsSettings.systemVoices, []);
    assert.deepEqual(await ttsSettings.loadSystemVoices(), []);
    assert.equal(ttsSettings.bestSystemVoice('en'), undefined);
  });

  test('loadSystemVoices: the current list at once when it is not empty', async () => {
    const synthesis = fakeSynthesis([voice('a', 'en-US')]);
    useSynthesis(synthesis);
    assert.deepEqual((await ttsSettings.loadSystemVoices()).map((v) => v.voiceURI), ['a']);
    assert.equal(synthesis.listeners.size, 0);
  });

  test('loadSystemVoices: the list at the first "voiceschanged"', async () => {
    const synthesis = fakeSynthesis();
    useSynthesis(synthesis);
    const { loadSystemVoices } = ttsSettings;
    const loading = loadSystemVoices();
    synthesis.list.push(voice('b', 'de-DE'));
    synthesis.fire();
    assert.deepEqual((await loading).map((v) => v.voiceURI), ['b']);
    assert.equal(synthesis.listeners.size, 0, 'the listener is removed');
  });

  test('loadSystemVoices: gives up after 1.5 seconds without "voiceschanged"', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      useSynthesis(fakeSynthesis());
      let settled = null;
      ttsSettings.loadSystemVoices().then((list) => (settled = list));
      mock.timers.tick(1499);
      await Promise.resolve();
      assert.equal(settled, null);
      mock.timers.tick(1);
      await new Promise((done) => setImmediate(done));
      assert.deepEqual(settled, []);
    } finally {
      mock.timers.reset();
    }
  });

  test('bestSystemVoice: scores, platform order and the saved voice', () => {
    const local = voice('us', 'en-US', { name: 'Samantha', localService: true, isDefault: true });
    const natural = voice('gb', 'en-GB', { name: 'Microsoft Libby Online (Natural)' });
    const french = voice('fr', 'fr-FR', { name: 'Neural Amélie', localService: true });
    useSynthesis(fakeSynthesis([french, local, natural]));
    assert.equal(ttsSettings.bestSystemVoice('en').voiceURI, 'gb', '2 against 1.5');

    useSynthesis(fakeSynthesis([voice('one', 'en-US', { localService: true }), voice('two', 'en-GB', { localService: true })]));
    assert.equal(ttsSettings.bestSystemVoice('en').voiceURI, 'one', 'equal scores keep the platform order');

    useSynthesis(fakeSynthesis([french, local, natural]));
    ttsSettings.setSystemVoice('en', 'us');
    assert.equal(ttsSettings.bestSystemVoice('en').voiceURI, 'us', 'the saved voice wins');
    ttsSettings.setSystemVoice('en', 'gone');
    assert.equal(ttsSettings.bestSystemVoice('en').voiceURI, 'gb', 'a saved voice that is gone is passed over');
  });

  test('bestSystemVoice: language prefix in any letter case; none without candidates', () => {
    const brazil = voice('br', 'PT-br', { name: 'Luciana' });
    const portugal = voice('pt', 'pt-PT', { name: 'Joana Enhanced' });
    useSynthesis(fakeSynthesis([brazil, portugal, voice('x', 'en-US')]));
    assert.equal(ttsSettings.bestSystemVoice('pt').voiceURI, 'pt');
    assert.equal(ttsSettings.bestSystemVoice('ja'), undefined);
    for (const name of ['premium', 'ENHANCED', 'Natural', 'neural', 'Siri']) {
      useSynthesis(fakeSynthesis([voice('plain', 'en-US', { localService: true, isDefault: true }), voice('fancy', 'en-US', { name })]));
      assert.equal(ttsSettings.bestSystemVoice('en').voiceURI, 'fancy', name);
    }
  });
});
