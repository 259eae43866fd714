// The page API: the start-up script the shell runs at document start in the
// top frame of the app's own pages. The build bundles it into the program
// (scripts/page-api-script.mjs), which runs it with the launch's settings.
// It keeps the per-launch key in a closure and defines the frozen page API
// (`pageGlobals.api`: invoke, shell, listen, releaseMemory, pageTurned,
// platform, version), the event delivery and the file receiver.

import { pageGlobals, requestNames } from './page-names.js';

/**
 * The receiver of files handed to the page apart from their answers.
 *
 * A file answer's bytes arrive apart from the answer itself: the web view's
 * own process copies them, piece by piece, into the buffer kept here under
 * the request's answer id, and then says they are all in (end) or why they
 * are not (fail). The program answers the request as it hands the file over,
 * so the answer may come before the bytes or after them; the page takes the
 * bytes once both have come.
 */
export function fileHandOff() {
  const files = new Map();
  function fileFor(id) {
    let file = files.get(id);
    if (!file) {
      const settled = {};
      settled.promise = new Promise((resolve, reject) => Object.assign(settled, { resolve, reject }));
      // Failures before the answer has come are taken when it comes.
      settled.promise.catch(() => {});
      file = { bytes: null, settled };
      files.set(id, file);
    }
    return file;
  }
  const receiver = Object.freeze({
    begin(id, size) {
      fileFor(id).bytes = new Uint8Array(size);
    },
    piece(id, at, bytes) {
      const target = files.get(id)?.bytes;
      if (target) target.set(bytes, at);
    },
    end(id) {
      const file = files.get(id);
      if (file?.bytes) file.settled.resolve(file.bytes.buffer);
      else fileFor(id).settled.reject('the file did not reach the page');
    },
    fail(id, reason) {
      fileFor(id).settled.reject(String(reason));
    },
  });
  return {
    receiver,
    /** The file of an answer id, once its bytes are in; forgotten then. */
    async take(id) {
      try {
        return await fileFor(id).settled.promise;
      } finally {
        files.delete(id);
      }
    },
    /** Forgets an answer id whose request failed. */
    forget(id) {
      files.delete(id);
    },
  };
}

/**
 * Puts the page API on a window.
 * @param {Window} window
 * @param {{key: string, commandBase: string, shellBase: string, platform: string, version: string}} settings
 */
export function installPageApi(window, { key, commandBase, shellBase, platform, version }) {
  const { keyHeader, answerHeader, fileDelivered } = requestNames;
  const send = window.fetch.bind(window);
  const listeners = new Map();
  const handOff = fileHandOff();
  let lastAnswer = 0;

  async function post(url, body, headers, answer) {
    let response;
    try {
      response = await send(url, { method: 'POST', body, headers });
    } catch (error) {
      handOff.forget(answer);
      throw String(error && error.message ? error.message : error);
    }
    if (!response.ok) {
      handOff.forget(answer);
      throw await response.text();
    }
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith(fileDelivered)) return handOff.take(answer);
    if (type.startsWith('application/octet-stream')) return response.arrayBuffer();
    const text = await response.text();
    return text === '' ? null : JSON.parse(text);
  }

  // Only a page whose process has the program's part (it sets
  // `pageGlobals.pagePart`) sends an answer id; any other gets the bytes in
  // the answer.
  function invoke(command, args, headers) {
    const sent = {};
    if (headers && typeof headers === 'object') {
      for (const [name, value] of Object.entries(headers)) sent[name] = String(value);
    }
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      body = args;
      sent['Content-Type'] = 'application/octet-stream';
    } else if (args !== undefined) {
      body = JSON.stringify(args);
      sent['Content-Type'] = 'application/json';
    }
    sent[keyHeader] = key;
    let answer;
    if (window[pageGlobals.pagePart] === true) {
      answer = ++lastAnswer;
      sent[answerHeader] = String(answer);
    }
    return post(commandBase + encodeURIComponent(String(command)), body, sent, answer);
  }

  function shell(operation, args) {
    const sent = { 'Content-Type': 'application/json' };
    sent[keyHeader] = key;
    const body = args === undefined ? undefined : JSON.stringify(args);
    return post(shellBase + encodeURIComponent(String(operation)), body, sent);
  }

  function listen(event, handler) {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(name).add(entry);
    return () => {
      const set = listeners.get(name);
      if (set) set.delete(entry);
    };
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  // The web view's own process gives the system back what a closed book
  // freed, when the program's part there is present; it plans when itself.
  function releaseMemory() {
    const memory = window[pageGlobals.memory];
    if (memory && typeof memory.release === 'function') memory.release();
  }

  // A page turned in the open book: what the pages gone far behind freed is
  // given back once the reader keeps still.
  function pageTurned() {
    const memory = window[pageGlobals.memory];
    if (memory && typeof memory.turned === 'function') memory.turned();
  }

  Object.defineProperty(window, pageGlobals.events, { value: deliver });
  Object.defineProperty(window, pageGlobals.fileReceiver, { value: handOff.receiver });
  Object.defineProperty(window, pageGlobals.api, {
    value: Object.freeze({ invoke, shell, listen, releaseMemory, pageTurned, platform, version }),
    enumerable: true,
  });
}
