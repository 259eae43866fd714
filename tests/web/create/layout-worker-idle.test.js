// A layout worker that has had nothing to do for a while ends, so that what
// a long book's layout left in its heap does not stay for as long as the
// window is open; one asked again before that is kept for the next request.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';

/** Stands in for the page's Worker: answers every join at once with one byte. */
class FakeWorker {
  static made = [];
  listeners = new Map();
  ended = false;
  constructor() {
    FakeWorker.made.push(this);
  }
  addEventListener(type, listener) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  removeEventListener(type, listener) {
    this.listeners.set(type, (this.listeners.get(type) ?? []).filter((l) => l !== listener));
  }
  postMessage(message) {
    if (!('action' in message)) return;
    queueMicrotask(() => {
      for (const listener of this.listeners.get('message') ?? []) {
        listener({ data: { channel: message.channel, id: message.id, value: { pdf: new Uint8Array([7]) } } });
      }
    });
  }
  terminate() {
    this.ended = true;
  }
}

test('an idle layout worker ends after a spell, and one asked again in it is kept', async () => {
  globalThis.Worker = FakeWorker;
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    const { joinPdfs, idleWorkerEnd } = await import('../../../web/src/create/pdf-layout-client.js');
    assert.deepEqual([...(await joinPdfs([new Uint8Array([1])]))], [7]);
    assert.equal(FakeWorker.made.length, 1);
    const [first] = FakeWorker.made;

    mock.timers.tick(idleWorkerEnd - 1);
    assert.equal(first.ended, false, 'kept for the next request');
    await joinPdfs([new Uint8Array([2])]);
    assert.equal(FakeWorker.made.length, 1, 'the same worker takes it');
    // The request put the end off by a whole spell.
    mock.timers.tick(idleWorkerEnd - 1);
    assert.equal(first.ended, false);
    mock.timers.tick(1);
    assert.equal(first.ended, true, 'ended once idle for the whole spell');

    // The next request starts a new worker.
    await joinPdfs([new Uint8Array([3])]);
    assert.equal(FakeWorker.made.length, 2);
    assert.equal(FakeWorker.made[1].ended, false);
  } finally {
    mock.timers.reset();
    delete globalThis.Worker;
  }
});
