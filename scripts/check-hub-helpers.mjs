// The web side's part of scripts/check-hub.sh, from the program's own
// modules: the models of a translation route, the default natural voice of
// a language, and the phonemes of a text.
//
//   node scripts/check-hub-helpers.mjs route <from> <to>     one "<model> <tag or ->" line per step
//   node scripts/check-hub-helpers.mjs voice <lang>          "<voice path> <speaker or ->"
//   node scripts/check-hub-helpers.mjs phonemize <espeak voice> <text>
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { translationRoute } from '../web/src/translate/language-routing.js';
import { voicesFor } from '../web/src/tts/voice-catalogue.js';

const [command, ...args] = process.argv.slice(2);

if (command === 'route') {
  const route = translationRoute(args[0], args[1]);
  if (!route) throw new Error(`no route from ${args[0]} to ${args[1]}`);
  for (const step of route) console.log(`${step.model} ${step.prefix ?? '-'}`);
} else if (command === 'voice') {
  const [voice] = voicesFor(args[0]);
  if (!voice) throw new Error(`no natural voice for ${args[0]}`);
  console.log(`${voice.path} ${voice.speaker ?? '-'}`);
} else if (command === 'phonemize') {
  // The worker fetches its espeak-ng module beside the sources.
  globalThis.fetch = async (url) => new Response(await readFile(fileURLToPath(url)));
  const { phonemize } = await import('../web/src/tts/phonemizer-worker.js');
  console.log(await phonemize(args[1], args[0]));
} else {
  throw new Error('usage: check-hub-helpers.mjs route <from> <to> | voice <lang> | phonemize <voice> <text>');
}
