// The translation commands from the page's bridge in the real program, with
// the model hub played by a loopback server holding a tiny generated model
// whose decoder answers a text's words in reverse order.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, repoRoot } from './support/app.mjs';

const files = [
  'onnx/encoder_model_quantized.onnx',
  'onnx/decoder_model_merged_quantized.onnx',
  'tokenizer.json',
  'config.json',
];
const models = mkdtempSync(join(tmpdir(), 'pagora-hub-'));
const requests = [];
let server;
let app;

before(async () => {
  execFileSync('/usr/bin/python3', [join(repoRoot, 'tests/translate/models/make_translation_model.py'), models, '--variant', 'echo']);
  server = createServer((request, response) => {
    requests.push(request.url);
    const match = request.url.match(/^\/Helsinki-NLP\/opus-mt-en-de\/resolve\/main\/(.+)$/);
    if (!match || !files.includes(match[1])) {
      response.writeHead(404).end();
      return;
    }
    const body = readFileSync(join(models, match[1]));
    response.writeHead(200, { 'content-length': body.length }).end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const base = `http://127.0.0.1:${server.address().port}/`;
  app = await launchApp({ env: { PAGORA_MODEL_HUB: base } });
});
after(async () => {
  await app?.quit();
  server?.close();
  rmSync(models, { recursive: true, force: true });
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
  assert.equal(requests.length, 4);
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
  assert.equal(requests.length, 4, 'installed files are not fetched again');

  assert.deepEqual(await call('translate_delete', { model: 'opus-mt-en-de' }), { value: null });
  assert.deepEqual(await call('translate_installed', { models: ['opus-mt-en-de'] }), { value: [false] });
  assert.deepEqual(await call('translate_texts', { model: 'opus-mt-en/de', texts: ['b'], prefix: null }), {
    error: 'invalid model',
  });
});
