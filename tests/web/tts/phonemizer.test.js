// The page side of the phonemiser against a fake worker.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

const pageModule = new URL('../../../web/src/tts/phonemizer.js', import.meta.url);
let created;
let fresh = 0;

class FakeWorker {
  constructor(url, options) {
    this.url = String(url);
    this.options = options;
    this.posted = [];
    this.listeners = { message: [], error: [] };
    created.push(this);
  }
  addEventListener(type, handler) {
    this.listeners[type].push(handler);
  }
  removeEventListener(type, handler) {
    this.listeners[type] = this.listeners[type].filter((listener) => listener !== handler);
  }
  postMessage(message) {
    this.posted.push(message);
  }
  reply(data) {
    for (const handler of this.listeners.message) handler({ data });
  }
  fail(message) {
    for (const handler of this.listeners.error) handler({ message, preventDefault() {} });
  }
}

beforeEach(() => {
  created = [];
  globalThis.Worker = FakeWorker;
});
afterEach(() => {
  delete globalThis.Worker;
});

const load = async () => (await import(`${pageModule.href}?${++fresh}`)).requestPhonemes;
const settled = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));

test('one module worker, numbered requests, replies matched by id in any order', async () => {
  const requestPhonemes = await load();
  assert.equal(created.length, 0, 'no worker before the first request');
  const first = requestPhonemes('Hello, world.', 'en-us');
  const second = requestPhonemes('Guten Tag', 'de');
  assert.equal(created.length, 1);
  const [worker] = created;
  assert.ok(worker.url.endsWith('/phonemizer-worker.js'));
  assert.deepEqual(worker.options, { type: 'module' });
  assert.deepEqual(worker.posted, [
    { id: 1, text: 'Hello, world.', voice: 'en-us' },
    { id: 2, text: 'Guten Tag', voice: 'de' },
  ]);
  worker.reply({ id: 2, phonemes: 'ɡˈuːtən tˈɑːk' });
  worker.reply({ id: 99, phonemes: 'stray' });
  worker.reply({ id: 1, phonemes: 'həlˈoʊ, wˈɜːld.' });
  worker.reply({ id: 1, phonemes: 'again' });
  assert.equal(await first, 'həlˈoʊ, wˈɜːld.');
  assert.equal(await second, 'ɡˈuːtən tˈɑːk');
  requestPhonemes('x', 'en-us');
  assert.equal(created.length, 1, 'later requests reuse the worker');
  assert.equal(worker.posted.at(-1).id, 3);
});

test('an error reply rejects with an Error carrying its text; an empty error does not', async () => {
  const requestPhonemes = await load();
  const failing = settled(requestPhonemes('hello', 'zz'));
  const empty = settled(requestPhonemes('', 'en-us'));
  created[0].reply({ id: 1, error: 'espeak-ng failed' });
  created[0].reply({ id: 2, error: '', phonemes: '' });
  const failure = await failing;
  assert.ok(failure.error instanceof Error);
  assert.equal(failure.error.message, 'espeak-ng failed');
  assert.deepEqual(await empty, { value: '' });
});

test('a worker that fails rejects what waits on it; the next request starts a new one', async () => {
  const requestPhonemes = await load();
  const waiting = [settled(requestPhonemes('a', 'en-us')), settled(requestPhonemes('b', 'en-us'))];
  created[0].fail('SyntaxError: Unexpected token');
  for (const result of await Promise.all(waiting)) assert.equal(result.error.message, 'SyntaxError: Unexpected token');
  const next = requestPhonemes('c', 'en-us');
  assert.equal(created.length, 2);
  assert.equal(created[1].posted[0].id, 3, 'the numbering goes on');
  created[1].reply({ id: 3, phonemes: 'siː' });
  assert.equal(await next, 'siː');
  const unnamed = settled(requestPhonemes('d', 'en-us'));
  created[1].fail('');
  assert.equal((await unnamed).error.message, 'The phonemiser could not be started.');
});
