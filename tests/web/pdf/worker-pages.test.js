import { test } from 'node:test';
import assert from 'node:assert/strict';
import v8 from 'node:v8';
import vm from 'node:vm';
import { WorkerPages, openInWorker } from '../../../web/src/pdf/worker-pages.js';
import { PdfBook } from '../../../web/src/pdf/pdf-book.js';

const limits = { open: 300, page: 150 };

/**
 * Stand-ins for the engine's workers. Each opens the bytes it is sent and
 * answers renders and word readings at once, except for the pages listed
 * in `stuck`, which it never answers (as a page that draws forever); an
 * open is never answered when `stuckOpen` is set, and refused with
 * `openError` when that is given.
 */
function fakeWorkers({ stuck = [], stuckOpen = false, openError = null } = {}) {
  const made = [];
  class FakeWorker extends EventTarget {
    terminated = false;
    opened = null;
    postMessage({ channel, id, action, data: request }) {
      if (this.terminated) return;
      const answer = (value, error) =>
        setTimeout(() => {
          const data = { channel, id, ...(error ? { error: { name: 'Error', message: error } } : { value }) };
          if (!this.terminated) this.dispatchEvent(Object.assign(new Event('message'), { data }));
        });
      if (action === 'open') {
        this.opened = request.bytes.slice();
        if (!stuckOpen) answer({ pageCount: 3, pageSize: { width: 100, height: 100 } }, openError);
      } else if (!stuck.includes(request.index)) {
        answer(action === 'words' ? [[0, 0, 1, 1, `word ${request.index}`, {}]] : new Uint8Array([made.length, request.index]).buffer);
      }
    }
    terminate() {
      this.terminated = true;
    }
  }
  const start = async () => {
    const worker = new FakeWorker();
    made.push(worker);
    return worker;
  };
  return { made, start };
}

const file = () => new Uint8Array([37, 80, 68, 70, 1, 2, 3]);

test('a page that never finishes fails alone; the next page is drawn by a fresh worker on the same file', async () => {
  const workers = fakeWorkers({ stuck: [1] });
  const pages = await openInWorker(file(), { start: workers.start, limits });
  assert.equal(pages.pageCount, 3);
  const cases = [
    ['render', (index) => pages.render(index, { longSide: 100 }, null), 'This page took too long to draw.'],
    ['words', (index) => pages.words(index), 'The text of this page took too long to read.'],
  ];
  for (const [name, ask, text] of cases) {
    const before = workers.made.length;
    const stuckWorker = workers.made.at(-1);
    await assert.rejects(ask(1), { message: text }, name);
    assert.ok(stuckWorker.terminated, `${name}: the stuck worker is ended`);
    assert.ok(await ask(2), `${name}: the page after it is answered`);
    assert.equal(workers.made.length, before + 1, `${name}: one fresh worker`);
    assert.deepEqual([...workers.made.at(-1).opened], [...file()], `${name}: the fresh worker opened the same bytes`);
  }
  pages.destroy();
});

test('a fresh worker opens the whole file, whatever its size against the pieces its copy is kept in', async () => {
  const piece = 1 << 20;
  for (const size of [1, piece - 1, piece, piece + 1, 2 * piece + 5]) {
    const bytes = new Uint8Array(size).map((_, at) => (at * 7 + (at >> 20)) & 255);
    const workers = fakeWorkers({ stuck: [1] });
    // Copying a big file in and out of the stand-in takes longer than the usual limit to open.
    const pages = await openInWorker(bytes.slice(), { start: workers.start, limits: { ...limits, open: 60_000 } });
    await assert.rejects(pages.render(1, { longSide: 100 }, null));
    await pages.render(2, { longSide: 100 }, null);
    assert.equal(workers.made.length, 2, `${size}: a fresh worker`);
    assert.ok(Buffer.from(workers.made[1].opened).equals(bytes), `${size}: it opened the same bytes`);
    pages.destroy();
  }
});

test('an opening that fails or never answers leaves no worker running', async () => {
  const cases = [
    ['never answers', { stuckOpen: true }, 'This file is not a valid PDF or is damaged.'],
    ['refused', { openError: 'This PDF is protected by a password.' }, 'This PDF is protected by a password.'],
  ];
  for (const [name, behaviour, message] of cases) {
    const workers = fakeWorkers(behaviour);
    await assert.rejects(openInWorker(file(), { start: workers.start, limits }), { message }, name);
    assert.ok(workers.made.every((worker) => worker.terminated), name);
  }
});

test('closing ends the worker at once: its running page and later calls are cancelled, covers still come', async () => {
  const workers = fakeWorkers({ stuck: [0, 1] });
  // Limits far beyond the test's own: closing must not wait for them.
  const pages = await openInWorker(file(), { start: workers.start, limits: { open: 60_000, page: 60_000 } });
  const book = new PdfBook(pages);
  const stuck = book.pageURL(1);
  const waiting = book.thumbnailURL(2);
  await new Promise((resolve) => setTimeout(resolve, 20));
  book.destroy();
  await assert.rejects(stuck, { message: 'cancelled' }, 'the page being drawn');
  await assert.rejects(waiting, { message: 'cancelled' }, 'a waiting thumbnail');
  assert.ok(workers.made[0].terminated, 'the worker ended at once');
  await assert.rejects(book.words(2), { message: 'cancelled' }, 'asked after closing');

  // A cover asked before closing is made by a fresh worker, which then ends.
  const others = fakeWorkers({ stuck: [1] });
  const other = new PdfBook(await openInWorker(file(), { start: others.start, limits: { open: 60_000, page: 60_000 } }));
  const page = other.pageURL(1);
  const cover = other.cover();
  await new Promise((resolve) => setTimeout(resolve, 20));
  other.destroy();
  await assert.rejects(page, { message: 'cancelled' });
  assert.ok((await cover) instanceof Uint8Array, 'the cover is made');
  assert.equal(others.made.length, 2, 'by a fresh worker');
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.ok(others.made.every((worker) => worker.terminated), 'every worker ended');
});

test('a closed document lets its copy of the file go, though the document itself is still held', async () => {
  v8.setFlagsFromString('--expose-gc');
  const collect = vm.runInNewContext('gc');
  const workers = fakeWorkers();
  let freed = false;
  const watch = new FinalizationRegistry(() => {
    freed = true;
  });
  const pages = await (async () => {
    const source = new Blob([new Uint8Array(1 << 20)]);
    watch.register(source, 'file');
    const opened = new WorkerPages(source, { start: workers.start, limits });
    await opened.open(await workers.start(), file());
    return opened;
  })();
  pages.destroy();
  for (let round = 0; round < 20 && !freed; round += 1) {
    collect();
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  assert.ok(freed, 'the file was collected');
  await assert.rejects(pages.words(0), { message: 'cancelled' }, 'the document stays closed');
});

test('after its first page ran out of time, a closed book fails its cover at once and starts no worker', async () => {
  // Either the cover draws the stuck page when the book closes, or it waits
  // behind another drawing of that page.
  const cases = [
    ['the cover is drawing', (book) => [book.pageURL(0).catch(() => {})]],
    ['the cover is waiting', (book) => [book.pageURL(0).catch(() => {}), book.pageImage(0, 100).catch(() => {})]],
  ];
  for (const [name, ask] of cases) {
    const workers = fakeWorkers({ stuck: [0] });
    const book = new PdfBook(await openInWorker(file(), { start: workers.start, limits }));
    const [first, ...rest] = ask(book);
    const cover = book.cover();
    await first;
    await new Promise((resolve) => setTimeout(resolve, 20));
    const made = workers.made.length;
    book.destroy();
    assert.ok(workers.made.every((worker) => worker.terminated), `${name}: every worker ended at closing`);
    await assert.rejects(cover, { message: 'This page took too long to draw.' }, name);
    assert.equal(workers.made.length, made, `${name}: no fresh worker`);
    await Promise.all(rest);
  }
});

test('a worker whose first try at opening fails gets the file again from the window, as often as it asks', async () => {
  // Stands in for a worker that could not open the bytes it was sent and
  // asks for the file, once at each opening, before it answers.
  const made = [];
  class AskingWorker extends EventTarget {
    files = [];
    terminated = false;
    #asked = new Map();
    #send(data) {
      setTimeout(() => !this.terminated && this.dispatchEvent(Object.assign(new Event('message'), { data })));
    }
    postMessage({ channel, id, action, data, value }) {
      if (this.terminated) return;
      if (action === 'open') {
        const asking = 1000 + id;
        this.#asked.set(asking, id);
        this.#send({ channel, id: asking, action: 'file' });
      } else if (action === 'words') {
        this.#send({ channel, id, value: [] });
      } else if (!action && this.#asked.has(id)) {
        this.files.push([...value]);
        this.#send({ channel, id: this.#asked.get(id), value: { pageCount: 1, pageSize: { width: 10, height: 10 } } });
      }
    }
    terminate() {
      this.terminated = true;
    }
  }
  const start = async () => {
    made.push(new AskingWorker());
    return made.at(-1);
  };
  const pages = await openInWorker(file(), { start, limits });
  assert.deepEqual(made[0].files, [[...file()]], 'the first worker got the file');
  pages.interrupt();
  await pages.words(0);
  assert.equal(made.length, 2);
  assert.deepEqual(made[1].files, [[...file()]], 'a fresh worker gets it as well');
  pages.destroy();
});

test('a worker started ahead opens the first book; one that had to end is replaced by a fresh one', async () => {
  const workers = fakeWorkers({ stuck: [1] });
  const ahead = await workers.start();
  const pages = await openInWorker(file(), { started: Promise.resolve(ahead), start: workers.start, limits });
  assert.equal(workers.made.length, 1, 'no second worker for the opening');
  assert.deepEqual([...ahead.opened], [...file()]);
  await assert.rejects(pages.render(1, { longSide: 100 }, null), { message: 'This page took too long to draw.' });
  assert.ok(ahead.terminated);
  await pages.render(0, { longSide: 100 }, null);
  assert.equal(workers.made.length, 2, 'the next page is drawn by a new worker');
  assert.notEqual(workers.made[1], ahead);
  pages.destroy();
});
