import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PdfJobQueue, jobPriority } from '../../../web/src/pdf/job-queue.js';
import { CancelledError } from '../../../web/src/core/errors.js';

function gate() {
  let open;
  const promise = new Promise((resolve) => (open = resolve));
  return { promise, open };
}

test('one job at a time, the lowest priority number next, equal ones in arrival order', async () => {
  const queue = new PdfJobQueue();
  const order = [];
  const first = gate();
  let running = 0;
  const job = (name, wait) => async () => {
    running += 1;
    assert.equal(running, 1, 'two jobs ran at once');
    order.push(name);
    await wait;
    running -= 1;
    return name;
  };
  const results = [
    queue.run(jobPriority.text, job('text running', first.promise)),
    queue.run(jobPriority.text, job('text a')),
    queue.run(jobPriority.thumbnail, job('thumb a')),
    queue.run(jobPriority.page, job('page a')),
    queue.run(jobPriority.text, job('text b')),
    queue.run(jobPriority.page, job('page b')),
  ];
  first.open();
  assert.deepEqual(await Promise.all(results), ['text running', 'text a', 'thumb a', 'page a', 'text b', 'page b']);
  assert.deepEqual(order, ['text running', 'page a', 'page b', 'thumb a', 'text a', 'text b']);
});

test('a failing job fails only its caller and the queue goes on', async () => {
  const queue = new PdfJobQueue();
  const failing = queue.run(jobPriority.page, async () => {
    throw new Error('render failed');
  });
  const throwing = queue.run(jobPriority.page, () => {
    throw new Error('thrown at start');
  });
  const after = queue.run(jobPriority.page, async () => 'next');
  await assert.rejects(failing, { message: 'render failed' });
  await assert.rejects(throwing, { message: 'thrown at start' });
  assert.equal(await after, 'next');
});

test('clear cancels the waiting jobs and lets the running one finish', async () => {
  const queue = new PdfJobQueue();
  const running = gate();
  let laterStarted = false;
  const current = queue.run(jobPriority.page, async () => {
    await running.promise;
    return 'page';
  });
  const waiting = [1, 2].map(() =>
    queue.run(jobPriority.thumbnail, async () => {
      laterStarted = true;
    }),
  );
  queue.clear();
  running.open();
  for (const promise of waiting) await assert.rejects(promise, CancelledError);
  assert.equal(await current, 'page');
  assert.equal(laterStarted, false);
  assert.equal(queue.waitingCount, 0);
});

test('clear leaves kept jobs waiting and idle waits for them', async () => {
  const queue = new PdfJobQueue();
  const running = gate();
  const order = [];
  const current = queue.run(jobPriority.page, async () => {
    await running.promise;
    order.push('page');
  });
  const dropped = queue.run(jobPriority.thumbnail, async () => order.push('thumbnail'));
  const kept = queue.run(jobPriority.thumbnail, async () => order.push('cover'), { keep: true });
  queue.clear();
  let idle = false;
  const settled = queue.idle().then(() => {
    idle = true;
  });
  await assert.rejects(dropped, CancelledError);
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(idle, false, 'idle waits for the running job');
  running.open();
  await current;
  await kept;
  await settled;
  assert.deepEqual(order, ['page', 'cover']);
  assert.equal(queue.waitingCount, 0);
  await queue.idle();
});
