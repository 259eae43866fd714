// Layout workers that have had nothing to do for a while end, so that what a
// long book's layout left in their heaps does not stay for as long as the
// window is open; one asked again before that is kept for the next request.
// None ends while another still lays out or while a book is made; then the
// idle ones end together, a made book's at once.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';

/**
 * Stands in for the page's Worker: answers every request with one byte, at
 * once, or, while `holding`, when the test lets it (`answer`).
 */
class FakeWorker {
  static made = [];
  static holding = false;
  listeners = new Map();
  held = [];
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
    if (FakeWorker.holding) this.held.push(message);
    else queueMicrotask(() => this.reply(message));
  }
  reply(message) {
    for (const listener of this.listeners.get('message') ?? []) {
      listener({ data: { channel: message.channel, id: message.id, value: { pdf: new Uint8Array([7]), missing: [] } } });
    }
  }
  /** Answers the requests held so far, and lets their answers be heard. */
  async answer() {
    for (const message of this.held.splice(0)) this.reply(message);
    for (let turn = 0; turn < 5; turn += 1) await Promise.resolve();
  }
  terminate() {
    this.ended = true;
  }
}

/**
 * A fresh copy of the layout client (its workers are its own), with fake
 * workers, a fake clock and room for several workers.
 */
async function layoutClient(t, name) {
  FakeWorker.made = [];
  FakeWorker.holding = false;
  globalThis.Worker = FakeWorker;
  const navigator = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  Object.defineProperty(globalThis, 'navigator', { value: { hardwareConcurrency: 8 }, configurable: true });
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => {
    mock.timers.reset();
    delete globalThis.Worker;
    if (navigator) Object.defineProperty(globalThis, 'navigator', navigator);
    else delete globalThis.navigator;
  });
  return import(`../../../web/src/create/pdf-layout-client.js?${name}`);
}

const fontFiles = { platform: 'linux', filesExist: async () => [], readFile: async () => new ArrayBuffer(0) };
const ended = () => FakeWorker.made.map((worker) => worker.ended);

test('an idle layout worker ends after a spell, and one asked again in it is kept', async (t) => {
  const { joinPdfs, idleWorkerEnd } = await layoutClient(t, 'one');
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
});

test('no layout worker ends while another lays out, and then the idle ones end together', async (t) => {
  const { layOutPdf, joinPdfs, idleWorkerEnd, maxLayoutWorkers } = await layoutClient(t, 'many');
  assert.equal(maxLayoutWorkers, 4);
  FakeWorker.holding = true;
  // A long book: four parts side by side, one to a worker.
  const parts = [1, 2, 3, 4].map((n) => layOutPdf({ content: [`part ${n}`] }, fontFiles));
  assert.equal(FakeWorker.made.length, 4);
  const [first, second, third, fourth] = FakeWorker.made;

  // Three parts are done long before the last.
  await first.answer();
  await second.answer();
  await third.answer();
  mock.timers.tick(idleWorkerEnd * 4);
  assert.deepEqual(ended(), [false, false, false, false], 'the idle ones wait for the one laying out');
  await fourth.answer();
  await Promise.all(parts);

  // The parts are joined in an idle worker; the others still wait.
  const joined = joinPdfs([new Uint8Array([1]), new Uint8Array([2])]);
  assert.equal(FakeWorker.made.length, 4, 'an idle worker takes the join');
  mock.timers.tick(idleWorkerEnd * 4);
  assert.deepEqual(ended(), [false, false, false, false]);
  await FakeWorker.made.find((worker) => worker.held.length > 0).answer();
  await joined;

  // Then they end together, once none has worked for the spell.
  mock.timers.tick(idleWorkerEnd - 1);
  assert.deepEqual(ended(), [false, false, false, false]);
  mock.timers.tick(1);
  assert.deepEqual(ended(), [true, true, true, true]);
});

test('while a book is made its layout workers are kept, however long the page reads between parts, and end once it is made', async (t) => {
  const { layOutPdf, keepingLayoutWorkers, idleWorkerEnd } = await layoutClient(t, 'making');
  FakeWorker.holding = true;
  let readNext;
  const made = keepingLayoutWorkers(async () => {
    const first = [1, 2].map((n) => layOutPdf({ content: [`part ${n}`] }, fontFiles));
    for (const worker of FakeWorker.made) await worker.answer();
    await Promise.all(first);
    // The page reads a long chapter: nothing is laid out for many spells.
    await new Promise((resolve) => {
      readNext = resolve;
    });
    const last = layOutPdf({ content: ['part 3'] }, fontFiles);
    await FakeWorker.made[0].answer();
    return last;
  });
  for (let turn = 0; turn < 50 && !readNext; turn += 1) await Promise.resolve();
  mock.timers.tick(idleWorkerEnd * 6);
  assert.deepEqual(ended(), [false, false], 'kept while the book is made');
  readNext();
  await made;
  assert.equal(FakeWorker.made.length, 2, 'the last part went to a worker kept');
  assert.deepEqual(ended(), [true, true], 'all ended as soon as the book is made');
});
