// One request/answer road between a thread and its worker, the same on both
// ends: either side asks an action of the other (`ask`) and answers the
// actions it handles (`handle`). Requests are numbered and answers matched by
// number; a failure crosses as its name, message and command and is rebuilt
// on the asking side as the same kind of error, so a `CancelledError` stays
// one and a `CommandError` keeps its command. Ending the channel (`close`)
// rejects everything still waiting.

import { CancelledError, CommandError } from './errors.js';

/**
 * A value answered together with the buffers to hand over instead of copying.
 * @template T
 */
export class Transferred {
  /**
   * @param {T} value
   * @param {Transferable[]} transfer
   */
  constructor(value, transfer) {
    this.value = value;
    this.transfer = transfer;
  }
}

/**
 * @typedef {object} ChannelEnd what a channel talks over: a Worker, a worker's
 *   global scope or a MessagePort
 * @property {(message: any, transfer?: Transferable[]) => void} postMessage
 * @property {(type: string, listener: (event: any) => void) => void} addEventListener
 * @property {(type: string, listener: (event: any) => void) => void} removeEventListener
 */

/** What an error becomes to cross between threads. */
function errorData(error) {
  if (error instanceof Error) {
    return { name: error.name, message: error.message, command: error.command };
  }
  return { name: 'Error', message: String(error) };
}

export class WorkerChannel {
  /** @type {ChannelEnd} */
  #end;
  #name;
  #lastId = 0;
  /** @type {Map<number, {resolve: Function, reject: Function}>} */
  #waiting = new Map();
  /** @type {Map<string, Function>} */
  #handlers = new Map();
  /** @type {Map<string, new (message: string) => Error>} */
  #errorTypes;
  /** @type {Error | null} */
  #closed = null;
  #onMessage = (event) => this.#receive(event.data);
  #onError = (event) => {
    event.preventDefault?.();
    this.close(new Error(event.message || `The ${this.#name} worker stopped.`));
  };

  /**
   * @param {ChannelEnd} end
   * @param {object} options
   * @param {string} options.name names this channel's messages, so that other messages on the same end pass by
   * @param {Array<new (message: string) => Error>} [options.errors] error classes, besides `CommandError` and
   *   `CancelledError`, rebuilt by name when they come back; any other failure comes back as an `Error`
   */
  constructor(end, { name, errors = [] }) {
    this.#end = end;
    this.#name = name;
    this.#errorTypes = new Map(errors.map((type) => [type.name, type]));
    end.addEventListener('message', this.#onMessage);
    end.addEventListener('error', this.#onError);
    end.start?.();
  }

  /**
   * Asks the other side for `action`.
   * @param {string} action
   * @param {any} [data]
   * @param {Transferable[]} [transfer] buffers of `data` to hand over
   * @returns {Promise<any>} the handler's answer; fails with its error, rebuilt, or with the error the channel was
   *   closed with
   */
  ask(action, data, transfer = []) {
    if (this.#closed) return Promise.reject(this.#closed);
    this.#lastId += 1;
    const id = this.#lastId;
    return new Promise((resolve, reject) => {
      this.#waiting.set(id, { resolve, reject });
      try {
        this.#end.postMessage({ channel: this.#name, id, action, data }, transfer);
      } catch (error) {
        // Data that cannot be copied fails only this request.
        this.#waiting.delete(id);
        reject(error);
      }
    });
  }

  /**
   * Answers the other side's requests for `action` with `handler(data)`: its value, a `Transferred`, or a promise
   * of either; a handler that throws or rejects sends its error back.
   * @param {string} action
   * @param {(data: any) => any} handler
   */
  handle(action, handler) {
    this.#handlers.set(action, handler);
  }

  /** How many requests wait for an answer. */
  get waiting() {
    return this.#waiting.size;
  }

  /**
   * Stops listening and fails every request still waiting with `error`; later requests fail with it too.
   * @param {Error} [error]
   */
  close(error = new CancelledError()) {
    if (this.#closed) return;
    this.#closed = error;
    this.#end.removeEventListener('message', this.#onMessage);
    this.#end.removeEventListener('error', this.#onError);
    const waiting = [...this.#waiting.values()];
    this.#waiting.clear();
    for (const entry of waiting) entry.reject(error);
  }

  #receive(message) {
    if (message?.channel !== this.#name) return;
    if ('action' in message) {
      this.#answer(message);
      return;
    }
    const entry = this.#waiting.get(message.id);
    if (!entry) return;
    this.#waiting.delete(message.id);
    if (message.error) entry.reject(this.#rebuild(message.error));
    else entry.resolve(message.value);
  }

  async #answer({ id, action, data }) {
    const reply = (fields, transfer = []) => {
      if (this.#closed) return;
      this.#end.postMessage({ channel: this.#name, id, ...fields }, transfer);
    };
    const handler = this.#handlers.get(action);
    if (!handler) {
      reply({ error: { name: 'Error', message: `No handler for ${action}.` } });
      return;
    }
    try {
      const answer = await handler(data);
      if (answer instanceof Transferred) reply({ value: answer.value }, answer.transfer);
      else reply({ value: answer });
    } catch (error) {
      reply({ error: errorData(error) });
    }
  }

  #rebuild({ name, message, command }) {
    if (name === 'CancelledError') return new CancelledError();
    if (name === 'CommandError') return new CommandError(command, message);
    const Type = this.#errorTypes.get(name);
    if (Type) return new Type(message);
    const error = new Error(message);
    if (name && name !== 'Error') error.name = name;
    return error;
  }
}
