// The phonemiser worker in the real window: the worker script and the
// espeak-ng module come from the embedded assets under the page's security
// policy, and the worker answers a request with phonemes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, repoRoot } from './support/app.mjs';
import { limit } from '../support/time-limits.mjs';

const assetsDir = join(repoRoot, 'dist', 'assets');
const workerAsset = existsSync(assetsDir)
  ? readdirSync(assetsDir).find((name) => /^phonemizer-worker-.*\.js$/.test(name))
  : undefined;

let app;
before(async () => {
  if (workerAsset) app = await launchApp();
});
after(async () => {
  await app?.quit();
});

test('the worker answers a phonemize request', { skip: !workerAsset && 'the interface does not load the phonemiser' }, async () => {
  // The first run compiles espeak-ng's 18 MB module, slow on a loaded machine.
  await app.driver.manage().setTimeouts({ script: limit(90000) });
  const reply = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const worker = new Worker('/assets/' + arguments[0], { type: 'module' });
     const timer = setTimeout(() => done({ timeout: true }), arguments[1]);
     worker.addEventListener('error', (event) => { clearTimeout(timer); done({ workerError: event.message || 'error' }); });
     const replies = [];
     worker.addEventListener('message', (event) => {
       replies.push(event.data);
       if (replies.length === 2) { clearTimeout(timer); worker.terminate(); done(replies); }
     });
     worker.postMessage({ id: 1, text: 'Hello, world.', voice: 'en-us' });
     worker.postMessage({ id: 2, text: 'Bonjour!', voice: 'fr-fr' });`,
    workerAsset,
    limit(60000),
  );
  assert.ok(Array.isArray(reply), JSON.stringify(reply));
  const byId = Object.fromEntries(reply.map((answer) => [answer.id, answer]));
  assert.match(byId[1].phonemes, /^h\S+, w\S+\.$/, JSON.stringify(byId[1]));
  assert.match(byId[2].phonemes, /^bɔ̃ʒ\S+!$/, JSON.stringify(byId[2]));
});
