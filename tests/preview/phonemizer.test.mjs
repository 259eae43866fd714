// The phonemiser worker in Chromium: Vite builds the page side, the module
// worker and the espeak-ng module the same way as for the interface, and the
// page asks the worker for phonemes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readdirSync } from 'node:fs';
import { build } from 'vite';
import { repoRoot, startPreview } from './support/harness.mjs';

const probeRoot = join(repoRoot, 'tests', 'preview', 'support', 'phonemizer-probe');
const probeOut = join(repoRoot, 'build', 'preview', 'phonemizer');

let preview;
before(async () => {
  await build({
    configFile: false,
    root: probeRoot,
    base: '/probe/',
    logLevel: 'error',
    build: { outDir: probeOut, emptyOutDir: true, target: 'es2022', assetsInlineLimit: 0, modulePreload: { polyfill: false } },
    worker: { format: 'es' },
  });
  preview = await startPreview({ mounts: { '/probe/': probeOut } });
});
after(() => preview?.close());

test('the build emits one module worker and one espeak-ng module', () => {
  const assets = readdirSync(join(probeOut, 'assets'));
  assert.equal(assets.filter((name) => /^phonemizer-worker-.*\.js$/.test(name)).length, 1);
  assert.equal(assets.filter((name) => name.endsWith('.wasm')).length, 1);
});

test('the worker answers requests with their own ids, in any order', async () => {
  const { page, errors } = await preview.openPage('/probe/index.html');
  const missing = [];
  page.on('response', (response) => response.status() >= 400 && missing.push(response.url()));
  await page.waitForFunction(() => window.probeReady === true);
  const result = await page.evaluate(async () => {
    const worker = { seen: [] };
    const original = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message) {
      worker.seen.push(message);
      return original.call(this, message);
    };
    const [english, german] = await Promise.all([
      window.requestPhonemes('Hello, world.', 'en-us'),
      window.requestPhonemes('Guten Tag!', 'de'),
    ]);
    const punctuation = await window.requestPhonemes(' … , ! ', 'en-us');
    let failure = null;
    try {
      await window.requestPhonemes('hello', 'zz-nowhere');
    } catch (error) {
      failure = error instanceof Error ? error.message : `not an Error: ${error}`;
    }
    Worker.prototype.postMessage = original;
    return { english, german, punctuation, failure, seen: worker.seen };
  });
  assert.match(result.english, /^h\S+, w\S+\.$/);
  assert.match(result.german, /^ɡˈuːtən t\S+k!$/);
  assert.equal(result.punctuation, '… , !');
  assert.equal(result.failure, 'espeak-ng failed for the voice "zz-nowhere" (exit status 1).');
  assert.deepEqual(result.seen.map((message) => message.id), [1, 2, 3, 4]);
  assert.deepEqual(result.seen[0], { id: 1, text: 'Hello, world.', voice: 'en-us' });
  assert.deepEqual(missing.filter((url) => !url.endsWith('/favicon.ico')), []);
  assert.deepEqual(errors.filter((text) => !text.includes('404')), []);
});
