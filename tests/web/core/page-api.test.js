// The page API's file hand-off: a file answer's bytes reach the page apart
// from the answer, and the request settles once both are in, whichever came
// first; a failure told before the answer is the request's failure.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import vm from 'node:vm';
import { installPageApi } from '../../../web/src/core/page-api.js';
import { pageGlobals, requestNames } from '../../../web/src/core/page-names.js';
import { limit } from '../../support/time-limits.mjs';

// A request that never settles fails its own test rather than the file's.
const settles = { timeout: limit(10000) };

const settings = { key: 'k3y', commandBase: 'ipc://localhost/', shellBase: 'ipc://shell/', platform: 'linux', version: '1.0.0' };
const fileAnswer = () => new Response('', { headers: { 'Content-Type': requestNames.fileDelivered } });

/** A window with the program's part whose requests wait for `answer`. */
function pageWindow() {
  const requests = [];
  const window = {
    [pageGlobals.pagePart]: true,
    fetch(url, init) {
      return new Promise((answer) => requests.push({ url, init, answer }));
    },
  };
  installPageApi(window, settings);
  return { window, api: window[pageGlobals.api], receiver: window[pageGlobals.fileReceiver], requests };
}

const turns = async (count = 5) => {
  for (let i = 0; i < count; i += 1) await new Promise((resolve) => setImmediate(resolve));
};

/** Hands the bytes of a file to the page in two pieces and ends it. */
function handBytes(receiver, id, bytes) {
  receiver.begin(id, bytes.length);
  receiver.piece(id, 0, bytes.subarray(0, 2));
  receiver.piece(id, 2, bytes.subarray(2));
  receiver.end(id);
}

const outcome = (promise) =>
  promise.then(
    (value) => ({ bytes: [...new Uint8Array(value)] }),
    (error) => ({ error }),
  );

const bytes = Uint8Array.of(1, 2, 3, 4, 5);
const orders = [
  {
    name: 'the answer before the bytes',
    run: async ({ receiver, requests }, settled) => {
      requests[0].answer(fileAnswer());
      await turns();
      assert.equal(settled(), false, 'the request waits for the bytes');
      handBytes(receiver, 1, bytes);
    },
    expected: { bytes: [...bytes] },
  },
  {
    name: 'the bytes before the answer',
    run: async ({ receiver, requests }, settled) => {
      handBytes(receiver, 1, bytes);
      await turns();
      assert.equal(settled(), false, 'the request waits for its answer');
      requests[0].answer(fileAnswer());
    },
    expected: { bytes: [...bytes] },
  },
  {
    name: 'a failure before the answer',
    run: async ({ receiver, requests }) => {
      receiver.begin(1, 5);
      receiver.fail(1, 'Permission denied');
      await turns();
      requests[0].answer(fileAnswer());
    },
    expected: { error: 'Permission denied' },
  },
  {
    name: 'a failure after the answer',
    run: async ({ receiver, requests }) => {
      requests[0].answer(fileAnswer());
      await turns();
      receiver.fail(1, 'Input/output error');
    },
    expected: { error: 'Input/output error' },
  },
  {
    name: 'an end with no bytes begun',
    run: async ({ receiver, requests }) => {
      receiver.end(1);
      requests[0].answer(fileAnswer());
    },
    expected: { error: 'the file did not reach the page' },
  },
];

describe('a file handed to the page', () => {
  for (const { name, run, expected } of orders) {
    test(name, settles, async () => {
      const page = pageWindow();
      let done = false;
      const result = outcome(page.api.invoke('read_file', { path: '/book.pdf' })).finally(() => (done = true));
      assert.equal(page.requests[0].init.headers[requestNames.answerHeader], '1');
      await run(page, () => done);
      assert.deepEqual(await result, expected);
    });
  }

  test('each request has its own answer id, and bytes go to the request they were handed for', settles, async () => {
    const { api, receiver, requests } = pageWindow();
    const first = outcome(api.invoke('read_file', { path: '/a.pdf' }));
    const second = outcome(api.invoke('read_file', { path: '/b.pdf' }));
    assert.deepEqual(requests.map((r) => r.init.headers[requestNames.answerHeader]), ['1', '2']);
    handBytes(receiver, 2, Uint8Array.of(9, 9, 9));
    requests[1].answer(fileAnswer());
    requests[0].answer(fileAnswer());
    handBytes(receiver, 1, bytes);
    assert.deepEqual(await first, { bytes: [...bytes] });
    assert.deepEqual(await second, { bytes: [9, 9, 9] });
  });

  test('a refused request is the refusal, its id forgotten', async () => {
    const { api, receiver, requests } = pageWindow();
    const result = outcome(api.invoke('read_file', { path: '/a.pdf' }));
    requests[0].answer(new Response('the file could not be opened', { status: 400 }));
    assert.deepEqual(await result, { error: 'the file could not be opened' });
    // Bytes for a forgotten id have nowhere to go.
    receiver.piece(1, 0, bytes);
  });

  test('a page without the program\'s part sends no answer id and takes the bytes in the answer', async () => {
    const { window, api, requests } = pageWindow();
    window[pageGlobals.pagePart] = false;
    const result = outcome(api.invoke('read_file', { path: '/a.pdf' }));
    assert.equal(requests[0].init.headers[requestNames.answerHeader], undefined);
    assert.equal(requests[0].init.headers[requestNames.keyHeader], 'k3y');
    requests[0].answer(new Response(bytes, { headers: { 'Content-Type': 'application/octet-stream' } }));
    assert.deepEqual(await result, { bytes: [...bytes] });
  });
});

test('the script the program embeds puts the same page API on the page', async () => {
  const out = mkdtempSync(join(tmpdir(), 'page-api-'));
  try {
    execFileSync(process.execPath, ['scripts/page-api-script.mjs', out]);
    const header = readFileSync(join(out, 'page_api_script.h'), 'utf8');
    const script = header.slice(header.indexOf('R"PAGEJS(') + 9, header.lastIndexOf(')PAGEJS"'));
    const names = readFileSync(join(out, 'page_names.h'), 'utf8');
    for (const name of [...Object.values(pageGlobals), ...Object.values(requestNames)]) assert.ok(names.includes(`"${name}"`), name);

    const requests = [];
    const window = {
      [pageGlobals.pagePart]: true,
      fetch: (url, init) => new Promise((answer) => requests.push({ url, init, answer })),
    };
    const context = vm.createContext({ window, Promise, Uint8Array, ArrayBuffer, Object, Map, Set, String, JSON, encodeURIComponent, console });
    vm.runInContext(`((pageSettings) => {\n'use strict';\n${script}})(${JSON.stringify(settings)});`, context);
    const api = window[pageGlobals.api];
    assert.equal(Object.isFrozen(api), true);
    assert.deepEqual([api.platform, api.version], ['linux', '1.0.0']);
    const result = api.invoke('read_file', { path: '/a.pdf' });
    assert.equal(requests[0].url, 'ipc://localhost/read_file');
    handBytes(window[pageGlobals.fileReceiver], 1, bytes);
    requests[0].answer(fileAnswer());
    assert.deepEqual([...new Uint8Array(await result)], [...bytes]);
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});
