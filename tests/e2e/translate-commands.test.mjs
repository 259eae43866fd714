// The translation commands from the page's bridge in the real program, with
// the model hub played by a loopback server holding a tiny generated model
// whose decoder answers a text's words in reverse order.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp } from './support/app.mjs';
import { startTranslationHub } from './support/translation-hub.mjs';

let hub;
let app;

before(async () => {
  hub = await startTranslationHub({ only: ['opus-mt-en-de'] });
  app = await launchApp({ env: { PAGORA_MODEL_HUB: hub.base } });
});
after(async () => {
  await app?.quit();
  hub?.close();
});

// Calls a bridge-shaped request through the page API and collects progress.
const call = (command, args) =>
  app.driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__progress ??= [];
     window.__unlisten ??= window.__PAGORA__.listen('model-progress', (p) => window.__progress.push(p));
     window.__PAGORA__.invoke(command, args).then((value) => done({ value }), (error) => done({ error }));`,
    command,
    args,
  );

test('a language pack is downloaded with progress, translates, and is removed', async () => {
  assert.deepEqual(await call('translate_installed', { models: ['opus-mt-en-de'] }), { value: [false] });
  assert.deepEqual(await call('translate_download', { model: 'opus-mt-en-de' }), { value: null });
  assert.equal(hub.requests.length, 4);
  const progress = await app.driver.executeScript('return window.__progress;');
  assert.deepEqual(
    [...new Set(progress.map((p) => p.file))],
    ['encoder_model_quantized.onnx', 'decoder_model_merged_quantized.onnx', 'tokenizer.json', 'config.json'],
  );
  for (const p of progress) assert.ok(p.loaded <= p.total && p.total > 0, JSON.stringify(p));
  assert.deepEqual(await call('translate_installed', { models: ['opus-mt-en-de'] }), { value: [true] });

  assert.deepEqual(await call('translate_load', { model: 'opus-mt-en-de' }), { value: null });
  assert.deepEqual(
    await call('translate_texts', { model: 'opus-mt-en-de', texts: ['b c', 'd', 'e f g'], prefix: null }),
    { value: ['c b', 'd', 'g f e'] },
  );
  assert.equal(hub.requests.length, 4, 'installed files are not fetched again');

  assert.deepEqual(await call('translate_delete', { model: 'opus-mt-en-de' }), { value: null });
  assert.deepEqual(await call('translate_installed', { models: ['opus-mt-en-de'] }), { value: [false] });
  assert.deepEqual(await call('translate_texts', { model: 'opus-mt-en/de', texts: ['b'], prefix: null }), {
    error: 'invalid model',
  });
});
