// The phonemiser's messages on the wire, and the channel ends that speak
// them. The page and the worker talk through a `WorkerChannel`, which numbers
// requests, matches answers and rebuilds failures; what crosses between them
// stays the phonemiser's own PhonemizeRequest {id, text, voice} and
// PhonemizeReply {id, phonemes} or {id, error}, so these ends translate
// between the two shapes and nothing else.

/** The channel's name on both ends. */
export const phonemizerChannel = 'phonemizer';

/** The one action the worker answers: the phonemes of {text, voice}. */
export const phonemizeAction = 'phonemize';

/**
 * @typedef {import('../core/worker-channel.js').ChannelEnd} ChannelEnd
 */

/**
 * Listeners of the channel kept beside the wrappers installed for them, so
 * that a channel that closes can take its listener off again.
 */
function wrappedListeners(target, wrap) {
  const wrappers = new Map();
  return {
    addEventListener(type, listener) {
      if (type !== 'message' || wrappers.has(listener)) return;
      const wrapper = (event) => {
        const message = wrap(event.data);
        if (message) listener({ data: message });
      };
      wrappers.set(listener, wrapper);
      target.addEventListener('message', wrapper);
    },
    removeEventListener(type, listener) {
      const wrapper = wrappers.get(listener);
      if (type !== 'message' || !wrapper) return;
      wrappers.delete(listener);
      target.removeEventListener('message', wrapper);
    },
  };
}

/**
 * The page's end of the channel over one phonemiser worker. Request numbers
 * run on over the page's life, across the workers that replace one another:
 * a worker's channel counts from 1, so its numbers cross as `before` more.
 * Only messages are heard: the page decides itself what a failing worker does.
 * @param {Worker} worker
 * @param {number} before how many requests the page asked before this worker
 * @returns {ChannelEnd}
 */
export function pageEnd(worker, before) {
  return {
    postMessage({ id, data }) {
      worker.postMessage({ id: before + id, text: data.text, voice: data.voice });
    },
    ...wrappedListeners(worker, (reply) => {
      const { id, phonemes, error } = reply ?? {};
      if (typeof id !== 'number') return null;
      const answer = { channel: phonemizerChannel, id: id - before };
      return error ? { ...answer, error: { name: 'Error', message: String(error) } } : { ...answer, value: phonemes ?? '' };
    }),
  };
}

/**
 * The worker's end of the channel over its global scope. Only messages are
 * heard, so an error thrown elsewhere in the worker cannot close the channel.
 * @param {{postMessage: (message: any) => void, addEventListener: Function, removeEventListener: Function}} scope
 * @returns {ChannelEnd}
 */
export function workerEnd(scope) {
  return {
    postMessage({ id, value, error }) {
      scope.postMessage(error ? { id, error: error.message } : { id, phonemes: value });
    },
    ...wrappedListeners(scope, (request) => {
      if (typeof request !== 'object' || request === null) return null;
      const { id, text, voice } = request;
      return { channel: phonemizerChannel, id, action: phonemizeAction, data: { text, voice } };
    }),
  };
}
