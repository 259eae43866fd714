// A loopback stand-in for the translation model hub: every Opus-MT model it
// serves is the same tiny generated one (by default the "echo" model, whose
// decoder answers a text's words in reverse order).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot, serveLocal } from '../../support/local-server.mjs';

export const modelFiles = ['onnx/encoder_model_quantized.onnx', 'onnx/decoder_model_merged_quantized.onnx', 'tokenizer.json', 'config.json'];

/**
 * Starts the hub. `requests` lists every address asked for, `models` the model
 * of every file served; `base` is the address for PAGORA_MODEL_HUB.
 * @param {{variant?: string, only?: string[]}} [options] `only`: the models it has (all when absent)
 */
export async function startTranslationHub({ variant = 'echo', only } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'pagora-hub-'));
  execFileSync('/usr/bin/python3', [join(repoRoot, 'tests/translate/models/make_translation_model.py'), folder, '--variant', variant]);
  const requests = [];
  const models = [];
  const server = await serveLocal((request, response) => {
    requests.push(request.url);
    const match = request.url.match(/^\/Xenova\/(opus-mt-[A-Za-z-]+)\/resolve\/main\/(.+)$/);
    if (!match || !modelFiles.includes(match[2]) || (only && !only.includes(match[1]))) {
      response.writeHead(404).end();
      return;
    }
    models.push(match[1]);
    const body = readFileSync(join(folder, match[2]));
    response.writeHead(200, { 'content-length': body.length }).end(body);
  });
  return {
    base: server.base,
    requests,
    models,
    close() {
      rmSync(folder, { recursive: true, force: true });
      return server.close();
    },
  };
}
