// The page's side of the phonemiser: one module worker made on first use,
// asked over a worker channel, whose numbered requests and matched replies
// carry the phonemiser's own messages (phonemizer-wire.js).

import { WorkerChannel } from '../core/worker-channel.js';
import { pageEnd, phonemizeAction, phonemizerChannel } from './phonemizer-wire.js';

/** @type {{worker: Worker, channel: WorkerChannel}|null} */
let current = null;
/** Requests asked over the page's life, of every worker. */
let asked = 0;

function startWorker() {
  const worker = new Worker(new URL('./phonemizer-worker.js', import.meta.url), { type: 'module' });
  const started = { worker, channel: new WorkerChannel(pageEnd(worker, asked), { name: phonemizerChannel }) };
  // A worker that cannot start (or dies) fails what waits on it; the next
  // request starts a new one.
  worker.addEventListener('error', (event) => {
    event.preventDefault?.();
    if (current === started) current = null;
    started.channel.close(new Error(event.message || 'The phonemiser could not be started.'));
  });
  return started;
}

/**
 * The IPA phonemes of a text, made in the phonemiser worker.
 * @param {string} text one reading chunk's text
 * @param {string} voice espeak-ng voice name, e.g. "en-us"
 * @returns {Promise<string>} rejects with the worker's error message
 */
export function requestPhonemes(text, voice) {
  current ??= startWorker();
  asked += 1;
  return current.channel.ask(phonemizeAction, { text, voice });
}
