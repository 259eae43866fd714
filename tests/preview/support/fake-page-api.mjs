// A stand-in for the desktop shell's page API in preview tests: a frozen
// `window.__PAGORA__` with `invoke`, `shell`, `listen`, `platform` and
// `version`, installed before the page's scripts run. Its state lives in the
// page as `window.__fakeNative`, which tests read and drive through
// `page.evaluate`:
//
//   await installFakePageAPI(context, { models: ['opus-mt-fr-en'], hold: ['translate_download'] });
//   await page.evaluate(() => __fakeNative.emit('model-progress', { file: 'encoder_model_quantized.onnx', loaded: 1, total: 2 }));
//   await page.evaluate(() => __fakeNative.release('translate_download'));          // succeeds
//   await page.evaluate(() => __fakeNative.release('translate_download', 'boom'));  // fails with "boom"
//
// Commands: the store and file checks the library needs at start, the
// translation model commands over a set of installed model ids, and the voice
// commands over a set of installed voice paths. A command named in `hold` waits
// until `release`; a command or shell operation named in `failures` fails with
// that text.

/**
 * @param {import('playwright-core').BrowserContext} context
 * @param {object} [options]
 * @param {string[]} [options.models] installed translation model ids
 * @param {string[]} [options.voices] installed voice paths
 * @param {string[]} [options.hold] commands that wait for `release`
 * @param {Record<string, string>} [options.failures] command or shell operation -> error text
 * @param {boolean[]} [options.asks] answers of the question dialogs, in turn (true when none is left)
 * @param {number} [options.sampleSeconds] length of the sample sound
 */
export async function installFakePageAPI(context, options = {}) {
  await context.addInitScript(fakeShell, {
    models: [],
    voices: [],
    hold: [],
    failures: {},
    asks: [],
    sampleSeconds: 0.4,
    ...options,
  });
}

/** Runs inside the page. */
function fakeShell({ models, voices, hold, failures, asks, sampleSeconds }) {
  const listeners = new Map();
  const held = new Map();
  const fake = {
    calls: [],
    shellCalls: [],
    store: {},
    models: new Set(models),
    voices: new Set(voices),
    hold: new Set(hold),
    failures: { ...failures },
    asks: [...asks],
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listening(event) {
      return listeners.get(event)?.size ?? 0;
    },
    heldCount(command) {
      return held.get(command)?.length ?? 0;
    },
    /** Settles the oldest held call of a command: with an error text it fails. */
    release(command, error) {
      const waiting = held.get(command)?.shift();
      if (!waiting) throw new Error(`no ${command} call is waiting`);
      if (error === undefined) waiting.resolve(run(command, waiting.args));
      else waiting.reject(error);
    },
  };

  function wav(seconds) {
    const rate = 8000;
    const count = Math.round(rate * seconds);
    const buffer = new ArrayBuffer(44 + count * 2);
    const view = new DataView(buffer);
    const text = (offset, value) => [...value].forEach((c, i) => view.setUint8(offset + i, c.charCodeAt(0)));
    text(0, 'RIFF');
    view.setUint32(4, 36 + count * 2, true);
    text(8, 'WAVE');
    text(12, 'fmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true);
    view.setUint16(22, 1, true);
    view.setUint32(24, rate, true);
    view.setUint32(28, rate * 2, true);
    view.setUint16(32, 2, true);
    view.setUint16(34, 16, true);
    text(36, 'data');
    view.setUint32(40, count * 2, true);
    return buffer;
  }

  function run(command, args) {
    switch (command) {
      case 'store_read':
        return fake.store[args.name] ?? null;
      case 'store_write':
        fake.store[args.name] = args.contents;
        return null;
      case 'store_delete':
        delete fake.store[args.name];
        return null;
      case 'files_exist':
        return args.paths.map(() => true);
      case 'take_opened_files':
        return [];
      case 'cover_read':
        throw 'no cover';
      case 'translate_installed':
        return args.models.map((model) => fake.models.has(model));
      case 'translate_download':
        fake.models.add(args.model);
        return null;
      case 'translate_delete':
        fake.models.delete(args.model);
        return null;
      case 'piper_installed':
        return args.paths.map((path) => fake.voices.has(path));
      case 'piper_load':
        fake.voices.add(args.path);
        return { sampleRate: 22050, espeakVoice: 'en-us' };
      case 'piper_sample':
        return wav(sampleSeconds);
      case 'piper_delete':
        fake.voices.delete(args.path);
        return null;
      default:
        throw `Command ${command} not found`;
    }
  }

  const api = {
    invoke(command, args, headers) {
      fake.calls.push([command, args instanceof ArrayBuffer || ArrayBuffer.isView(args) ? '<bytes>' : args, headers]);
      if (command in fake.failures) return Promise.reject(fake.failures[command]);
      if (fake.hold.has(command)) {
        return new Promise((resolve, reject) => {
          if (!held.has(command)) held.set(command, []);
          held.get(command).push({ args, resolve, reject });
        });
      }
      try {
        return Promise.resolve(run(command, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    shell(operation, args) {
      fake.shellCalls.push([operation, args]);
      if (operation in fake.failures) return Promise.reject(fake.failures[operation]);
      switch (operation) {
        case 'dialog.ask':
          return Promise.resolve(fake.asks.length ? fake.asks.shift() : true);
        case 'dialog.message':
        case 'opener.open_url':
        case 'opener.reveal':
        case 'window.set_title':
        case 'window.set_theme':
        case 'window.toggle_maximize':
        case 'window.set_fullscreen':
        case 'window.set_focus':
          return Promise.resolve(null);
        case 'dialog.open':
          return Promise.resolve([]);
        case 'app.version':
          return Promise.resolve('1.0.0');
        default:
          return Promise.reject(`operation ${operation} is not allowed`);
      }
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
    platform: 'linux',
    version: '1.0.0',
  };

  Object.defineProperty(window, '__PAGORA__', { value: Object.freeze(api), enumerable: false, configurable: false, writable: false });
  window.__fakeNative = fake;
}

/** The dialogs the page showed: [kind, message] for each, in order. */
export function dialogsShown(page) {
  return page.evaluate(() =>
    __fakeNative.shellCalls
      .filter(([operation]) => operation === 'dialog.message' || operation === 'dialog.ask')
      .map(([, args]) => [args.kind, args.message]),
  );
}

/** The calls of one command, as their arguments. */
export function callsOf(page, command) {
  return page.evaluate((command) => __fakeNative.calls.filter(([name]) => name === command).map(([, args]) => args), command);
}
