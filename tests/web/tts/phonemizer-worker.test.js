// Runs the real espeak-ng module in node; the worker's fetch of the module is
// served from node_modules.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

const workerModule = new URL('../../../web/src/tts/phonemizer-worker.js', import.meta.url);
const realFetch = globalThis.fetch;
let fetches = [];

/** A fresh copy of the worker module, with its own compiled-module promise. */
const freshWorker = (tag) => import(`${workerModule.href}?${tag}`);

before(() => {
  globalThis.fetch = async (url) => {
    fetches.push(String(url));
    const parsed = new URL(url);
    if (parsed.protocol !== 'file:') throw new TypeError('fetch failed');
    return new Response(await readFile(fileURLToPath(parsed)), { headers: { 'content-type': 'application/wasm' } });
  };
});
after(() => {
  globalThis.fetch = realFetch;
});

describe('punctuationRuns', () => {
  test('finds the punctuation between stretches of words', async () => {
    const { punctuationRuns } = await freshWorker('pattern');
    const runs = (text) => [...text.matchAll(punctuationRuns)].map((match) => match[0]);
    assert.deepEqual(runs('Hello, world.'), [', ', '.']);
    assert.deepEqual(runs('“Yes!” she said'), ['“', '!” ']);
    assert.deepEqual(runs("don't well-known 10–20"), []);
    assert.deepEqual(runs('a ; : b (c) [d] {e} «f» ¡g! ¿h? i… j—k "l"'),
      [' ; : ', ' (', ') [', '] {', '} «', '» ¡', '! ¿', '? ', '… ', '—', ' "', '"']);
  });
});

describe('phonemize with espeak-ng', () => {
  let worker;
  before(async () => {
    worker = await freshWorker('real');
  });

  test('punctuation stays between the phonemes of the runs', async () => {
    const [hello, world] = [await worker.runEspeak('Hello', 'en-us'), await worker.runEspeak('world', 'en-us')];
    assert.match(hello, /^h.*l.*o/);
    assert.ok(!/\s/.test(hello));
    assert.equal(await worker.phonemize('Hello, world.', 'en-us'), `${hello}, ${world}.`);
    assert.equal(await worker.phonemize('  Hello ,\n world .  ', 'en-us'), `${hello} , ${world} .`);
  });

  test('quotes: one run for the words between marks', async () => {
    const yes = await worker.runEspeak('Yes', 'en-us');
    const sheSaid = await worker.runEspeak('she said', 'en-us');
    assert.match(sheSaid, /^\S+ \S+$/, 'two words, one space');
    assert.equal(await worker.phonemize('“Yes!” she said', 'en-us'), `“${yes}!” ${sheSaid}`);
  });

  test('a typographic apostrophe reaches espeak-ng as a plain one; leading hyphens are dropped', async () => {
    assert.equal(await worker.phonemize('don’t', 'en-us'), await worker.runEspeak("don't", 'en-us'));
    assert.equal(await worker.phonemize('-5 degrees', 'en-us'), await worker.runEspeak('5 degrees', 'en-us'));
    assert.equal(await worker.runEspeak('--help', 'en-us'), await worker.runEspeak('help', 'en-us'), 'never read as an option');
  });

  test('another language', async () => {
    const german = await worker.phonemize('Guten Tag, Welt!', 'de');
    assert.match(german, /^ɡˈuːtən t\S+k, vˈɛlt!$/);
    const french = await worker.phonemize('Bonjour le monde.', 'fr-fr');
    assert.match(french, /^bɔ̃ʒˈuʁ .+ mˈɔ̃d\.$/);
  });

  test('a Latin word in a Chinese or Arabic sentence leaves no language-switch marker', async () => {
    for (const [text, voice] of [['我喜欢 Python 编程', 'cmn'], ['أحب Python كثيرا', 'ar']]) {
      const phonemes = await worker.phonemize(text, voice);
      assert.ok(phonemes.length > 0, voice);
      assert.doesNotMatch(phonemes, /[()]/, `${voice}: ${phonemes}`);
      assert.match(phonemes, /θ/, `${voice}: the English word is still read`);
    }
  });

  test('a long run is phonemised whole', async () => {
    const text = Array.from({ length: 3000 }, () => 'word').join(' ');
    const phonemes = await worker.runEspeak(text, 'en-us');
    assert.equal(phonemes.split(' ').length, 3000);
  });

  test('an unknown voice fails', async () => {
    const reply = await worker.answer({ id: 7, text: 'hello', voice: 'zz-nowhere' });
    assert.equal(reply.id, 7);
    assert.equal(reply.phonemes, undefined);
    assert.equal(reply.error, 'espeak-ng failed for the voice "zz-nowhere" (exit status 1).');
  });

  test('the module is fetched once', async () => {
    const mine = fetches.filter((url) => url.endsWith('/espeak-ng.wasm'));
    await worker.phonemize('again', 'en-us');
    assert.equal(fetches.filter((url) => url.endsWith('/espeak-ng.wasm')).length, mine.length);
    assert.ok(mine.length <= 1);
  });

  test('one espeak-ng program serves every run, whatever ran before it', async () => {
    const reused = await freshWorker('reuse');
    const instantiate = WebAssembly.instantiate;
    let instances = 0;
    WebAssembly.instantiate = (...args) => {
      instances += 1;
      return instantiate.apply(WebAssembly, args);
    };
    try {
      const english = await reused.runEspeak('Hello there', 'en-us');
      const french = await reused.runEspeak('Bonjour le monde', 'fr-fr');
      const runs = [];
      for (const [text, voice] of [['Bonjour le monde', 'fr-fr'], ['hello', 'zz-nowhere'], ['Hello there', 'en-us'], ['Bonjour le monde', 'fr-fr'], ['Hello there', 'en-us']]) {
        runs.push(await reused.answer({ id: runs.length, text, voice }));
      }
      assert.deepEqual(runs.map((reply) => reply.phonemes ?? reply.error), [
        french,
        'espeak-ng failed for the voice "zz-nowhere" (exit status 1).',
        english,
        french,
        english,
      ]);
      assert.equal(english, await worker.runEspeak('Hello there', 'en-us'), 'the same as in another worker');
      assert.equal(instances, 1);
    } finally {
      WebAssembly.instantiate = instantiate;
    }
  });

  test('a voice read from its own file after the first run gives the phonemes of the voice looked up by name', async () => {
    // In each worker the first text of a voice is read by name, the later
    // ones through the voice file found then; the two workers take the texts
    // in opposite orders, so every text is read both ways.
    const voices = ['en-us', 'en-gb-x-rp', 'de', 'fr-fr', 'es', 'pt-br', 'ru', 'nl', 'pl', 'cmn', 'ar', 'hi', 'fa', 'ja', 'en-us+f3'];
    const texts = [
      'Chapter 1 The quick brown fox jumps over the lazy dog 42 times',
      'Guten Tag meine Freunde and hello world',
      'Привет мир 我喜欢 Python 编程 مرحبا',
    ];
    const [forward, backward] = [await freshWorker('voice-files-forward'), await freshWorker('voice-files-backward')];
    for (const voice of voices) {
      const first = [];
      for (const text of texts) first.push(await forward.runEspeak(text, voice));
      const second = [];
      for (const text of [...texts].reverse()) second.unshift(await backward.runEspeak(text, voice));
      assert.deepEqual(first, second, voice);
    }
  });
});

describe('requests without espeak-ng', () => {
  test('punctuation only and empty text run no espeak-ng at all', async () => {
    const worker = await freshWorker('punctuation');
    const before = fetches.length;
    assert.deepEqual(await worker.answer({ id: 1, text: ' … , ! ', voice: 'en-us' }), { id: 1, phonemes: '… , !' });
    assert.deepEqual(await worker.answer({ id: 2, text: '', voice: 'en-us' }), { id: 2, phonemes: '' });
    assert.deepEqual(await worker.answer({ id: 3, text: '“(—)”', voice: 'en-us' }), { id: 3, phonemes: '“(—)”' });
    assert.equal(fetches.length, before);
  });

  test('a failed fetch fails this and every later request of the worker', async () => {
    const worker = await freshWorker('offline');
    const working = globalThis.fetch;
    let calls = 0;
    globalThis.fetch = async () => {
      calls += 1;
      throw new TypeError('Load failed');
    };
    try {
      assert.deepEqual(await worker.answer({ id: 4, text: 'Hello', voice: 'en-us' }), { id: 4, error: 'Load failed' });
      globalThis.fetch = working;
      assert.deepEqual(await worker.answer({ id: 5, text: 'Hello', voice: 'en-us' }), { id: 5, error: 'Load failed' });
      assert.equal(calls, 1);
    } finally {
      globalThis.fetch = working;
    }
  });

  test('an HTTP error status fails the request', async () => {
    const worker = await freshWorker('missing');
    const working = globalThis.fetch;
    globalThis.fetch = async () => new Response('not found', { status: 404 });
    try {
      assert.deepEqual(await worker.answer({ id: 6, text: 'Hi', voice: 'en-us' }),
        { id: 6, error: 'The speech module could not be loaded (HTTP 404).' });
    } finally {
      globalThis.fetch = working;
    }
  });
});
