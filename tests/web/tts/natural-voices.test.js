import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { NaturalVoiceEngine, floatSamples, voiceOperations } from '../../../web/src/tts/natural-voices.js';
import { amy, deferred, fakeSettings } from '../support/tts-fakes.js';
import { CancelledError, CommandError } from '../../../web/src/core/errors.js';

const catalogue = new Map([
  ['en_US-amy-medium', { id: 'en_US-amy-medium', path: 'en/en_US/amy/medium/en_US-amy-medium', lang: 'en' }],
  ['ja_JP-test-medium', { id: 'ja_JP-test-medium', path: 'ja/ja_JP/test/medium/ja_JP-test-medium', lang: 'ja', speaker: 0 }],
]);
const voiceById = (id) => catalogue.get(id);
const settle = () => new Promise((done) => setImmediate(done));

function floats(values) {
  const bytes = new ArrayBuffer(values.length * 4);
  const view = new DataView(bytes);
  values.forEach((value, at) => view.setFloat32(at * 4, value, true));
  return bytes;
}

/** A native side whose answers the test gives one by one. */
function fakeNative() {
  const native = {
    loads: [],
    speaks: [],
    phonemes: [],
    piperLoad(path) {
      const answer = deferred();
      native.loads.push({ path, ...answer });
      return answer.promise;
    },
    piperSpeak(path, phonemes, speed, speaker) {
      const answer = deferred();
      native.speaks.push({ path, phonemes, speed, speaker, ...answer });
      return answer.promise;
    },
    async requestPhonemes(text, voice) {
      native.phonemes.push([text, voice]);
      return `/${text}/`;
    },
  };
  return native;
}

function engineOver(native, available = true) {
  return new NaturalVoiceEngine({ available, voiceById, ...native });
}

describe('natural-voice engine: loading', () => {
  test('outside the desktop application and for unknown ids, load rejects with its texts', async () => {
    const native = fakeNative();
    await assert.rejects(engineOver(native, false).load(amy), { message: 'Natural voices are available in the Pagora app.' });
    await assert.rejects(engineOver(native).load('xx_XX-nobody-low'), { message: 'Unknown voice.' });
    assert.equal(native.loads.length, 0);
  });

  test('two loads share one native load; a failed load is tried again; forget drops the stored one', async () => {
    const native = fakeNative();
    const engine = engineOver(native);
    const first = engine.load(amy);
    const second = engine.load(amy);
    await settle();
    assert.equal(native.loads.length, 1);
    assert.equal(native.loads[0].path, 'en/en_US/amy/medium/en_US-amy-medium');
    native.loads[0].reject(new CommandError('piper_load', 'error sending request for url (https://hub/x.onnx)'));
    await assert.rejects(first, { message: 'error sending request for url (https://hub/x.onnx)' });
    await assert.rejects(second, Error);

    const again = engine.load(amy);
    await settle();
    assert.equal(native.loads.length, 2, 'the rejected promise was not kept');
    native.loads[1].resolve({ sampleRate: 22050, espeakVoice: 'en-us' });
    assert.deepEqual(await again, { sampleRate: 22050, espeakVoice: 'en-us' });
    await engine.load(amy);
    assert.equal(native.loads.length, 2);
    engine.forget(amy);
    engine.load(amy);
    await settle();
    assert.equal(native.loads.length, 3);
  });

  test('loaded is true only from a load that succeeded until the voice is forgotten', async () => {
    const native = fakeNative();
    const engine = engineOver(native);
    const failing = engine.load(amy);
    await settle();
    assert.equal(engine.loaded(amy), false, 'while loading');
    native.loads[0].reject(new CommandError('piper_load', 'No such file or directory'));
    await assert.rejects(failing);
    assert.equal(engine.loaded(amy), false, 'after a failed load');
    const loading = engine.load(amy);
    await settle();
    native.loads[1].resolve({ sampleRate: 22050, espeakVoice: 'en-us' });
    await loading;
    assert.equal(engine.loaded(amy), true);
    engine.forget(amy);
    assert.equal(engine.loaded(amy), false, 'after forget');
    // A load forgotten while it ran does not count when it ends.
    const forgotten = engine.load(amy);
    await settle();
    engine.forget(amy);
    native.loads[2].resolve({ sampleRate: 22050, espeakVoice: 'en-us' });
    await forgotten;
    assert.equal(engine.loaded(amy), false);
  });
});

describe('natural-voice engine: synthesis', () => {
  test('syntheses run one after another in order, a failure does not hold up the next', async () => {
    const native = fakeNative();
    const engine = engineOver(native);
    const loaded = engine.load(amy);
    await settle();
    native.loads[0].resolve({ sampleRate: 16000, espeakVoice: 'en-us' });
    await loaded;

    const one = engine.synthesize('One.', amy, 1.25);
    const two = engine.synthesize('Two.', amy, 1.25);
    const three = engine.synthesize('Three.', 'ja_JP-test-medium', 1);
    await settle();
    assert.equal(native.speaks.length, 1, 'the second waits for the first');
    assert.deepEqual(
      [native.speaks[0].path, native.speaks[0].phonemes, native.speaks[0].speed, native.speaks[0].speaker],
      ['en/en_US/amy/medium/en_US-amy-medium', '/One./', 1.25, null],
    );
    native.speaks[0].reject(new CommandError('piper_speak', 'voice not loaded'));
    await assert.rejects(one, { message: 'voice not loaded' });
    await settle();
    assert.equal(native.speaks.length, 2);
    native.speaks[1].resolve(floats([0.5, -0.25, 1]));
    const chunk = await two;
    assert.deepEqual([...chunk.samples], [0.5, -0.25, 1]);
    assert.equal(chunk.rate, 16000);

    // The third voice is loaded in its turn, and passes its speaker number.
    await settle();
    assert.equal(native.loads.length, 2);
    native.loads[1].resolve({ sampleRate: 22050, espeakVoice: 'ja' });
    await settle();
    assert.deepEqual(native.phonemes.at(-1), ['Three.', 'ja']);
    assert.equal(native.speaks[2].speaker, 0);
    native.speaks[2].resolve(floats([]));
    assert.equal((await three).samples.length, 0);
  });

  test('cancelPending fails the queued syntheses with "cancelled"; the running one finishes', async () => {
    const native = fakeNative();
    const engine = engineOver(native);
    const running = engine.synthesize('Running.', amy, 1);
    const queued = [engine.synthesize('Queued one.', amy, 1), engine.synthesize('Queued two.', amy, 1)];
    await settle();
    engine.cancelPending();
    const after = engine.synthesize('After.', amy, 1);
    native.loads[0].resolve({ sampleRate: 22050, espeakVoice: 'en-us' });
    await settle();
    native.speaks[0].resolve(floats([0.1]));
    assert.equal((await running).samples.length, 1);
    for (const promise of queued) await assert.rejects(promise, CancelledError);
    await settle();
    assert.deepEqual(
      native.speaks.map((speak) => speak.phonemes),
      ['/Running./', '/After./'],
    );
    native.speaks[1].resolve(floats([0.2, 0.3]));
    assert.equal((await after).samples.length, 2);
  });

  test('samples are read as little-endian floats, a trailing partial sample is dropped', () => {
    const bytes = new Uint8Array([...new Uint8Array(floats([1.5, -2])), 7]);
    // Off a 4-byte boundary the samples cannot be a view of the bytes.
    const unaligned = new Uint8Array(bytes.length + 1).subarray(1);
    unaligned.set(bytes);
    for (const [name, given] of [['bytes', bytes], ['their buffer', bytes.buffer], ['unaligned bytes', unaligned]]) {
      assert.deepEqual([...floatSamples(given)], [1.5, -2], name);
    }
  });
});

describe('installed voices', () => {
  function operations({ available = true, present = {}, settings = fakeSettings() } = {}) {
    const calls = { installed: [], deleted: [], loads: [] };
    const engine = {
      available,
      forgotten: [],
      forget: (id) => calls.deleted.push(['forget', id]),
      load: async (id) => {
        calls.loads.push(id);
        if (present[id] === 'fail') throw new Error('bad model');
        return { sampleRate: 22050, espeakVoice: 'en-us' };
      },
    };
    const ops = voiceOperations({
      engine,
      available,
      voiceById,
      hasVoices: (lang) => lang === 'en' || lang === 'ja',
      settings,
      piperInstalled: async (paths) => {
        calls.installed.push(paths);
        return paths.map((path) => Boolean(present[path.split('/').at(-1)]));
      },
      piperDelete: async (path) => calls.deleted.push(['delete', path]),
    });
    return { ...ops, calls };
  }

  test('voicesInstalled asks once with the paths; outside the app every id is false without a call', async () => {
    const desktop = operations({ present: { [amy]: true } });
    const answer = await desktop.voicesInstalled([amy, 'ja_JP-test-medium', 'zz-unknown-low']);
    assert.deepEqual([...answer], [
      [amy, true],
      ['ja_JP-test-medium', false],
      ['zz-unknown-low', false],
    ]);
    assert.deepEqual(desktop.calls.installed, [['en/en_US/amy/medium/en_US-amy-medium', 'ja/ja_JP/test/medium/ja_JP-test-medium']]);
    assert.equal(await desktop.isVoiceInstalled(amy), true);

    const preview = operations({ available: false, present: { [amy]: true } });
    assert.deepEqual([...(await preview.voicesInstalled([amy]))], [[amy, false]]);
    assert.equal(await preview.isVoiceInstalled(amy), false);
    assert.equal(preview.calls.installed.length, 0);
  });

  test('deleteVoice forgets the load before removing the files', async () => {
    const ops = operations();
    await ops.deleteVoice(amy);
    assert.deepEqual(ops.calls.deleted, [
      ['forget', amy],
      ['delete', 'en/en_US/amy/medium/en_US-amy-medium'],
    ]);
  });

  test('preloadVoice loads only a downloaded voice, once natural voices were used', async () => {
    const cases = [
      ['outside the app', { available: false, settings: fakeSettings({ used: true }), present: { [amy]: true } }, 'en', []],
      ['engine system', { settings: fakeSettings({ used: true, engine: 'system' }), present: { [amy]: true } }, 'en', []],
      ['never used', { settings: fakeSettings(), present: { [amy]: true } }, 'en', []],
      ['language without voices', { settings: fakeSettings({ used: true }), present: { [amy]: true } }, 'ta', []],
      ['not downloaded', { settings: fakeSettings({ used: true }) }, 'en', []],
      ['downloaded', { settings: fakeSettings({ used: true }), present: { [amy]: true } }, 'en', [amy]],
      ['no language given', { settings: fakeSettings({ used: true }), present: { [amy]: true } }, undefined, [amy]],
      ['a failing load is ignored', { settings: fakeSettings({ used: true }), present: { [amy]: 'fail' } }, 'en', [amy]],
    ];
    for (const [name, options, lang, loads] of cases) {
      const ops = operations(options);
      await ops.preloadVoice(lang);
      assert.deepEqual(ops.calls.loads, loads, name);
    }
  });
});
