// The book page's images: a page whose image fails says why, once, and the
// notice goes when an image comes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PageImages } from '../../../web/src/reader/page-images.js';
import { CancelledError } from '../../../web/src/core/errors.js';
import { ImageTooLargeError, PageTooSlowError } from '../../../web/src/pdf/engine-errors.js';

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Page images whose answers are given by `answer(page)`, with the notices shown. */
function images(answer) {
  const notices = [];
  const made = new Map();
  const pageImages = new PageImages({
    pageImage: async (page) => answer(page),
    imageOf: (page) => {
      if (!made.has(page)) made.set(page, { src: '', decode: async () => {} });
      return made.get(page);
    },
    isStill: () => true,
    onNotice: (page, text) => notices.push([page, text]),
  });
  pageImages.side = 800;
  return { pageImages, notices };
}

test('a page whose image fails shows why, and an image that comes later takes the notice away', async () => {
  const failures = new Map([
    [0, new ImageTooLargeError()],
    [1, new PageTooSlowError()],
    [2, new Error('Bad (uncompressed) XRef entry: 4R')],
    [3, new CancelledError()],
  ]);
  const { pageImages, notices } = images((page) => {
    if (failures.has(page)) throw failures.get(page);
    return new Blob(['jpeg']);
  });
  for (const page of [0, 1, 2, 3]) pageImages.load(page);
  for (let turn = 0; turn < 8; turn += 1) await settled();
  assert.deepEqual(notices, [
    [0, 'This page holds an image too large to draw.'],
    [1, 'This page took too long to draw.'],
    [2, 'This page could not be drawn.'],
  ]);
  failures.delete(0);
  notices.length = 0;
  pageImages.load(0);
  for (let turn = 0; turn < 4; turn += 1) await settled();
  assert.deepEqual(notices, [[0, null]]);
  pageImages.releaseAll();
});

test('the first picture is waited for until it shows decoded or its page fails, whichever comes', async () => {
  const answers = new Map();
  const { pageImages } = images((page) => new Promise((resolve, reject) => answers.set(page, { resolve, reject })));
  const decoded = [];
  const shown = (page) => pageImages.settled(page).then(() => decoded.push(page));
  for (const page of [0, 1]) pageImages.load(page);
  const waits = [shown(0), shown(1)];
  for (let turn = 0; turn < 4; turn += 1) await settled();
  assert.deepEqual(decoded, [], 'nothing is shown before its image came');
  answers.get(0).resolve(new Blob(['jpeg']));
  for (let turn = 0; turn < 6; turn += 1) await settled();
  assert.deepEqual(decoded, [0]);
  answers.get(1).reject(new PageTooSlowError());
  await Promise.all(waits);
  assert.deepEqual(decoded, [0, 1], 'a failed page no longer holds anyone back');
  await pageImages.settled(0);
  pageImages.releaseAll();
});
