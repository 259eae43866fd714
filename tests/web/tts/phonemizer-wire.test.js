// The phonemiser's channel ends: the page and the worker talk through worker
// channels while the wire carries the phonemiser's own messages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WorkerChannel } from '../../../web/src/core/worker-channel.js';
import { pageEnd, phonemizeAction, phonemizerChannel, workerEnd } from '../../../web/src/tts/phonemizer-wire.js';

/** One side of a message pipe: what it posts reaches the other side's listeners, and is kept. */
class PipeEnd {
  posted = [];
  listeners = { message: [], error: [] };
  other = null;
  addEventListener(type, listener) {
    this.listeners[type].push(listener);
  }
  removeEventListener(type, listener) {
    this.listeners[type] = this.listeners[type].filter((entry) => entry !== listener);
  }
  postMessage(message) {
    this.posted.push(message);
    queueMicrotask(() => this.other.deliver(message));
  }
  deliver(data) {
    for (const listener of this.listeners.message) listener({ data });
  }
  fail(message) {
    for (const listener of this.listeners.error) listener({ message, preventDefault() {} });
  }
}

function pipe() {
  const page = new PipeEnd();
  const worker = new PipeEnd();
  page.other = worker;
  worker.other = page;
  return { page, worker };
}

const settled = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));

test('requests and replies cross as the phonemiser messages, numbered on from the earlier workers', async () => {
  const { page, worker } = pipe();
  const asking = new WorkerChannel(pageEnd(page, 5), { name: phonemizerChannel });
  const answering = new WorkerChannel(workerEnd(worker), { name: phonemizerChannel });
  const seen = [];
  answering.handle(phonemizeAction, async (request) => {
    seen.push(request);
    if (request.voice === 'zz') throw new Error('espeak-ng failed');
    return request.text ? `/${request.text}/` : '';
  });
  const results = await Promise.all([
    settled(asking.ask(phonemizeAction, { text: 'hello', voice: 'en-us' })),
    settled(asking.ask(phonemizeAction, { text: '', voice: 'en-us' })),
    settled(asking.ask(phonemizeAction, { text: 'x', voice: 'zz' })),
  ]);
  assert.deepEqual(page.posted, [
    { id: 6, text: 'hello', voice: 'en-us' },
    { id: 7, text: '', voice: 'en-us' },
    { id: 8, text: 'x', voice: 'zz' },
  ]);
  assert.deepEqual(seen, [
    { text: 'hello', voice: 'en-us' },
    { text: '', voice: 'en-us' },
    { text: 'x', voice: 'zz' },
  ]);
  assert.deepEqual(worker.posted, [
    { id: 6, phonemes: '/hello/' },
    { id: 7, phonemes: '' },
    { id: 8, error: 'espeak-ng failed' },
  ]);
  assert.deepEqual(results.slice(0, 2), [{ value: '/hello/' }, { value: '' }]);
  assert.ok(results[2].error instanceof Error);
  assert.equal(results[2].error.message, 'espeak-ng failed');
});

test('the page drops replies that are not its own; the worker answers no message that is not a request', async () => {
  const { page, worker } = pipe();
  const asking = new WorkerChannel(pageEnd(page, 2), { name: phonemizerChannel });
  const waiting = settled(asking.ask(phonemizeAction, { text: 'a', voice: 'en-us' }));
  for (const stray of [{ id: 1, phonemes: 'earlier worker' }, { id: '3', phonemes: 'text id' }, null, { phonemes: 'no id' }]) {
    page.deliver(stray);
  }
  assert.equal(asking.waiting, 1);
  page.deliver({ id: 3, phonemes: 'eɪ' });
  assert.deepEqual(await waiting, { value: 'eɪ' });

  const answering = new WorkerChannel(workerEnd(worker), { name: phonemizerChannel });
  answering.handle(phonemizeAction, () => 'ok');
  for (const message of [null, 'text', 42]) worker.deliver(message);
  worker.fail('thrown elsewhere in the worker');
  worker.deliver({ id: 9, text: 'b', voice: 'en-us' });
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(worker.posted, [{ id: 9, phonemes: 'ok' }]);
});

test('a closed page channel leaves the worker unheard', async () => {
  const { page } = pipe();
  const asking = new WorkerChannel(pageEnd(page, 0), { name: phonemizerChannel });
  const waiting = settled(asking.ask(phonemizeAction, { text: 'a', voice: 'en-us' }));
  asking.close(new Error('The phonemiser could not be started.'));
  assert.equal((await waiting).error.message, 'The phonemiser could not be started.');
  assert.deepEqual(page.listeners.message, []);
});
