// The page's side of the phonemiser: one module worker made on first use,
// numbered requests, and replies matched back to their waiting promises.

/** @type {Worker|null} */
let worker = null;
let lastId = 0;
/** @type {Map<number, {resolve: (phonemes: string) => void, reject: (error: Error) => void}>} */
const pending = new Map();

function startWorker() {
  const started = new Worker(new URL('./phonemizer-worker.js', import.meta.url), { type: 'module' });
  started.addEventListener('message', (event) => {
    const { id, phonemes, error } = event.data ?? {};
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (error) entry.reject(new Error(error));
    else entry.resolve(phonemes ?? '');
  });
  // A worker that cannot start (or dies) fails what waits on it; the next
  // request starts a new one.
  started.addEventListener('error', (event) => {
    event.preventDefault?.();
    if (worker === started) worker = null;
    const message = event.message || 'The phonemiser could not be started.';
    for (const entry of pending.values()) entry.reject(new Error(message));
    pending.clear();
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
  worker ??= startWorker();
  lastId += 1;
  const id = lastId;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    worker.postMessage({ id, text, voice });
  });
}
