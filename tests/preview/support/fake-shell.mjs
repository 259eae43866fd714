// A stand-in for the desktop shell's page API in Chromium: a frozen
// `window.__PAGORA__` (invoke, shell, listen, platform, version) put on every
// page of a browser context before its scripts run, so that the interface
// takes its desktop paths without the native program.
//
//   await installFakeShell(context, {
//     files: { '/books/Book.pdf': pdfBytes },   // read_file, files_exist
//     openFiles: ['/books/Book.pdf'],            // answered once by take_opened_files
//     models: ['opus-mt-de-en'],                 // installed translation models
//     hold: ['translate_download'],              // wait for `release`
//   });
//   await answerCommands(context, (fake, blocks) => ({ manga_detect: (args, headers) => ... }), blocks);
//
// In the page, `window.__fakeShell` records and drives it:
//   calls: [{name, args, headers}] of every invoke and shell call in order; a
//     command's name has underscores, a shell operation's a dot. Raw bodies
//     are recorded as {bytes: length}.
//   answers: name -> (args, headers) => answer, for commands and shell
//     operations alike; a test replaces an entry to answer otherwise.
//   files, store (Maps), models, voices (Sets), mangaInstalled: the state the
//     answers read and write; files holds the books write_book saved.
//   hold (Set), failures (name -> error text), delays (name -> ms), asks
//     (answers of the question dialogs in turn; true once none is left).
//   emit(event, payload), listening(event), heldCount(name), release(name, error?).

/**
 * Puts the fake page API on every page of the context.
 * @param {import('playwright-core').BrowserContext} context
 * @param {object} [options]
 * @param {Record<string, Uint8Array|ArrayBuffer|string>} [options.files] path -> bytes (a string is stored as UTF-8)
 * @param {string[]} [options.openFiles]
 * @param {Record<string, string>} [options.store] store documents by name
 * @param {string[]} [options.models] installed translation model ids
 * @param {string[]} [options.voices] installed voice paths
 * @param {boolean} [options.mangaInstalled]
 * @param {string[]} [options.hold] commands that wait for `release`
 * @param {Record<string, string>} [options.failures] command or shell operation -> error text
 * @param {Record<string, number>} [options.delays] command -> milliseconds before it answers
 * @param {boolean[]} [options.asks] answers of the question dialogs, in turn (true when none is left)
 * @param {number} [options.sampleSeconds] length of the voice sample sound
 */
export async function installFakeShell(context, options = {}) {
  const files = Object.fromEntries(
    Object.entries(options.files ?? {}).map(([path, bytes]) => [
      path,
      Buffer.from(typeof bytes === 'string' ? Buffer.from(bytes, 'utf8') : new Uint8Array(bytes)).toString('base64'),
    ]),
  );
  await context.addInitScript(fakeShell, {
    openFiles: [],
    store: {},
    models: [],
    voices: [],
    mangaInstalled: false,
    hold: [],
    failures: {},
    delays: {},
    asks: [],
    sampleSeconds: 0.4,
    ...options,
    files,
  });
}

/**
 * Replaces some answers of the fake on every page of the context, after
 * `installFakeShell`. `answers` runs in the page with the fake and `arg` and
 * returns name -> (args, headers) => answer.
 * @template T
 * @param {import('playwright-core').BrowserContext} context
 * @param {(fake: object, arg: T) => Record<string, Function>} answers
 * @param {T} [arg]
 */
export async function answerCommands(context, answers, arg) {
  await context.addInitScript(
    ({ source, arg }) => {
      const fake = window.__fakeShell;
      Object.assign(fake.answers, new Function(`return (${source})`)()(fake, arg));
    },
    { source: answers.toString(), arg },
  );
}

// Runs in the page: keep it self-contained.
function fakeShell(seed) {
  const listeners = new Map();
  const held = new Map();
  let queued = [...seed.openFiles];

  const bytesOf = (base64) => {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
    return bytes.buffer;
  };
  const base64Of = (body) => {
    const bytes = ArrayBuffer.isView(body) ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength) : new Uint8Array(body);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const wait = (ms) => new Promise((done) => setTimeout(done, ms));
  const isRaw = (body) => body instanceof ArrayBuffer || ArrayBuffer.isView(body);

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

  const fake = {
    calls: [],
    files: new Map(Object.entries(seed.files)),
    store: new Map(Object.entries(seed.store)),
    covers: new Map(),
    models: new Set(seed.models),
    voices: new Set(seed.voices),
    mangaInstalled: seed.mangaInstalled,
    hold: new Set(seed.hold),
    failures: { ...seed.failures },
    delays: { ...seed.delays },
    asks: [...seed.asks],
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listening(event) {
      return listeners.get(event)?.size ?? 0;
    },
    heldCount(name) {
      return held.get(name)?.length ?? 0;
    },
    /** Settles the oldest held call of a command: with an error text it fails. */
    release(name, error) {
      const waiting = held.get(name)?.shift();
      if (!waiting) throw new Error(`no ${name} call is waiting`);
      if (error === undefined) waiting.answer();
      else waiting.reject(error);
    },
  };

  const notAvailable = () => {
    throw 'manga models are not available in this test';
  };

  fake.answers = {
    read_file({ path }) {
      if (!fake.files.has(path)) throw 'No such file or directory (os error 2)';
      return bytesOf(fake.files.get(path));
    },
    files_exist: ({ paths }) => paths.map((path) => fake.files.has(path)),
    store_read: ({ name }) => fake.store.get(name) ?? null,
    store_write({ name, contents }) {
      fake.store.set(name, contents);
      return null;
    },
    store_delete({ name }) {
      fake.store.delete(name);
      return null;
    },
    cover_read() {
      throw 'cover not found';
    },
    cover_write(body, headers) {
      fake.covers.set(headers?.['x-id'], body.byteLength);
      return null;
    },
    cover_delete({ ids }) {
      for (const id of ids) fake.covers.delete(id);
      return null;
    },
    write_book(body, headers) {
      // Kept like any file, so that the made book opens and a test can read it.
      const path = `/Documents/${decodeURIComponent(headers?.['x-name'] ?? 'Book')}.pdf`;
      fake.files.set(path, base64Of(body));
      return path;
    },
    take_opened_files() {
      const answer = queued;
      queued = [];
      return answer;
    },
    translate_installed: ({ models }) => models.map((model) => fake.models.has(model)),
    translate_texts: ({ texts }) => texts.map((text) => text.toUpperCase()),
    translate_load: () => null,
    translate_download({ model }) {
      fake.models.add(model);
      return null;
    },
    translate_delete({ model }) {
      fake.models.delete(model);
      return null;
    },
    manga_installed: () => fake.mangaInstalled,
    manga_detect: notAvailable,
    manga_read: notAvailable,
    piper_installed: ({ paths }) => paths.map((path) => fake.voices.has(path)),
    piper_load({ path }) {
      fake.voices.add(path);
      return { sampleRate: 22050, espeakVoice: 'en-us' };
    },
    piper_sample: () => wav(seed.sampleSeconds),
    piper_delete({ path }) {
      fake.voices.delete(path);
      return null;
    },

    'dialog.open': () => [],
    'dialog.message': () => null,
    'dialog.ask': () => (fake.asks.length ? fake.asks.shift() : true),
    'opener.open_url'({ url }) {
      if (!/^(https?|mailto|tel):/i.test(url)) throw `operation opener.open_url is not allowed`;
      return null;
    },
    'opener.reveal': () => null,
    'window.set_title': () => null,
    'window.set_theme': () => null,
    'window.toggle_maximize': () => null,
    'window.set_fullscreen': () => null,
    'window.set_focus': () => null,
    'app.version': () => '1.0.0',
  };

  async function call(name, args, headers, missing) {
    const record = { name, args: isRaw(args) ? { bytes: args.byteLength } : args };
    if (headers !== undefined) record.headers = headers;
    fake.calls.push(record);
    const answer = fake.answers[name];
    if (!answer) throw missing;
    const body = isRaw(args) ? args : (args ?? {});
    await Promise.resolve();
    if (fake.delays[name]) await wait(fake.delays[name]);
    if (name in fake.failures) throw fake.failures[name];
    if (fake.hold.has(name)) {
      return new Promise((resolve, reject) => {
        if (!held.has(name)) held.set(name, []);
        held.get(name).push({ answer: () => Promise.resolve().then(() => answer(body, headers)).then(resolve, reject), reject });
      });
    }
    return answer(body, headers);
  }

  window.__fakeShell = fake;
  Object.defineProperty(window, '__PAGORA__', {
    value: Object.freeze({
      platform: 'linux',
      version: '1.0.0',
      invoke: (command, args, headers) => call(command, args, headers, `Command ${command} not found`),
      shell: (operation, args) => call(operation, args, undefined, `operation ${operation} is not allowed`),
      listen(event, handler) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(handler);
        return () => listeners.get(event)?.delete(handler);
      },
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
}

/**
 * Opens the interface in a fresh context over the fake with the book `path`
 * opened at start, and waits until the reader has drawn it.
 * @param {{browser: import('playwright-core').Browser, origin: string}} preview from startPreview
 * @param {{path: string, bytes: Uint8Array, shell?: object,
 *   prepare?: (context: import('playwright-core').BrowserContext) => Promise<void>}} book
 *   `shell`: more options of the fake; `prepare` runs before the page opens
 */
export async function openBookOverFakeShell(preview, { path, bytes, shell = {}, prepare }) {
  const context = await preview.browser.newContext({ viewport: { width: 1180, height: 760 } });
  await installFakeShell(context, { files: { [path]: bytes }, openFiles: [path], ...shell });
  await prepare?.(context);
  const tab = await context.newPage();
  const errors = [];
  tab.on('pageerror', (error) => errors.push(String(error)));
  await tab.goto(`${preview.origin}/index.html`);
  await tab.waitForSelector('.reader.ready');
  const frame = tab.frames().find((f) => f.url().endsWith('/reader.html'));
  await frame.waitForSelector('#wrap.ready');
  return { context, tab, frame, errors };
}

/** The calls of one command or shell operation, as their arguments. */
export function callsOf(page, name) {
  return page.evaluate((name) => __fakeShell.calls.filter((call) => call.name === name).map((call) => call.args), name);
}

/** The dialogs the page showed: [kind, message] for each, in order. */
export function dialogsShown(page) {
  return page.evaluate(() =>
    __fakeShell.calls
      .filter((call) => call.name === 'dialog.message' || call.name === 'dialog.ask')
      .map((call) => [call.args.kind, call.args.message]),
  );
}
