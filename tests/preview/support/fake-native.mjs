// A stand-in for the desktop shell's page API in Chromium: a frozen
// `window.__PAGORA__` (invoke, shell, listen, platform, version) put on every
// page of a browser context before its scripts run, so that the interface
// takes its desktop paths without the native program.
//
//   await installFakeNative(context, {
//     files: { '/books/Book.pdf': pdfBytes },   // read_file, files_exist
//     openFiles: ['/books/Book.pdf'],            // answered once by take_opened_files
//     translationModels: ['opus-mt-de-en'],      // translate_installed answers true for these
//   });
//
// In the page, `window.__fakeNative` controls and records it:
//   calls: [{command, args, headers}] of every invoke (raw bodies as their byte length)
//   shellCalls: [{operation, args}]
//   files: path -> Base64 bytes of every file, the books write_book saved among them
//   options: the options above, changeable at run time, plus
//     translateDelay (ms before translate_texts answers), translateError (its
//     rejection text), translationModels, mangaInstalled, piperInstalled (paths)
//   emit(event, payload): sends a shell event ("open-files", "model-progress", "file-drop")
//   translate(model, texts, prefix): the answer of translate_texts; by default
//     every text in capitals. Replace it from a test to answer otherwise.

/**
 * Puts the fake page API on every page of the context.
 * @param {import('playwright-core').BrowserContext} context
 * @param {object} [options]
 * @param {Record<string, Uint8Array|ArrayBuffer|string>} [options.files] path -> bytes (a string is stored as UTF-8)
 * @param {string[]} [options.openFiles]
 * @param {Record<string, string>} [options.store] store documents by name
 * @param {string[]} [options.translationModels]
 * @param {number} [options.translateDelay]
 * @param {string|null} [options.translateError]
 * @param {boolean} [options.mangaInstalled]
 * @param {string[]} [options.piperInstalled]
 * @param {string} [options.askAnswer] "ok" or "cancel" for dialog.ask
 */
export async function installFakeNative(context, options = {}) {
  const files = Object.fromEntries(
    Object.entries(options.files ?? {}).map(([path, bytes]) => [
      path,
      Buffer.from(typeof bytes === 'string' ? Buffer.from(bytes, 'utf8') : new Uint8Array(bytes)).toString('base64'),
    ]),
  );
  await context.addInitScript(fakeNative, {
    files,
    openFiles: options.openFiles ?? [],
    store: options.store ?? {},
    translationModels: options.translationModels ?? [],
    translateDelay: options.translateDelay ?? 0,
    translateError: options.translateError ?? null,
    mangaInstalled: options.mangaInstalled ?? false,
    piperInstalled: options.piperInstalled ?? [],
    askAnswer: options.askAnswer ?? 'ok',
  });
}

// Runs in the page: keep it self-contained.
function fakeNative(seed) {
  const options = { ...seed };
  const files = new Map(Object.entries(seed.files));
  const store = new Map(Object.entries(seed.store));
  const covers = new Map();
  const listeners = new Map();
  let queued = [...seed.openFiles];
  const calls = [];
  const shellCalls = [];

  const bytesOf = (base64) => {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
    return bytes.buffer;
  };
  const wait = (ms) => new Promise((done) => setTimeout(done, ms));
  const size = (body) => (body instanceof ArrayBuffer ? body.byteLength : body?.byteLength);
  const isRaw = (body) => body instanceof ArrayBuffer || ArrayBuffer.isView(body);

  const control = {
    calls,
    shellCalls,
    options,
    files,
    store,
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    translate(model, texts) {
      return texts.map((text) => text.toUpperCase());
    },
  };

  const commands = {
    read_file({ path }) {
      if (!files.has(path)) throw 'No such file or directory (os error 2)';
      return bytesOf(files.get(path));
    },
    files_exist: ({ paths }) => paths.map((path) => files.has(path)),
    store_read: ({ name }) => store.get(name) ?? null,
    store_write({ name, contents }) {
      store.set(name, contents);
      return null;
    },
    store_delete({ name }) {
      store.delete(name);
      return null;
    },
    cover_read() {
      throw 'cover not found';
    },
    cover_write(body, headers) {
      covers.set(headers?.['x-id'], size(body));
      return null;
    },
    cover_delete({ ids }) {
      for (const id of ids) covers.delete(id);
      return null;
    },
    write_book(body, headers) {
      // Kept like any file, so that the made book opens and a test can read it.
      const path = `/Documents/${decodeURIComponent(headers?.['x-name'] ?? 'Book')}.pdf`;
      const bytes = ArrayBuffer.isView(body) ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength) : new Uint8Array(body);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      files.set(path, btoa(text));
      return path;
    },
    take_opened_files() {
      const answer = queued;
      queued = [];
      return answer;
    },
    translate_installed: ({ models }) => models.map((model) => options.translationModels.includes(model)),
    async translate_texts({ model, texts, prefix }) {
      if (options.translateDelay) await wait(options.translateDelay);
      if (options.translateError) throw options.translateError;
      return control.translate(model, texts, prefix);
    },
    translate_load: () => null,
    translate_download: () => null,
    translate_delete({ model }) {
      options.translationModels = options.translationModels.filter((m) => m !== model);
      return null;
    },
    manga_installed: () => options.mangaInstalled,
    manga_detect() {
      throw 'manga models are not available in this test';
    },
    manga_read() {
      throw 'manga models are not available in this test';
    },
    piper_installed: ({ paths }) => paths.map((path) => options.piperInstalled.includes(path)),
    piper_delete: () => null,
  };

  const shellOperations = {
    'dialog.open': () => [],
    'dialog.message': () => null,
    'dialog.ask': () => options.askAnswer === 'ok',
    'opener.open_url': ({ url }) => {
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

  window.__fakeNative = control;
  window.__PAGORA__ = Object.freeze({
    platform: 'linux',
    version: '1.0.0',
    async invoke(command, args, headers) {
      calls.push({ command, args: isRaw(args) ? { bytes: size(args) } : args, headers });
      const run = commands[command];
      if (!run) throw `Command ${command} not found`;
      await Promise.resolve();
      return run(isRaw(args) ? args : (args ?? {}), headers);
    },
    async shell(operation, args) {
      shellCalls.push({ operation, args });
      const run = shellOperations[operation];
      if (!run) throw `operation ${operation} is not allowed`;
      return run(args ?? {});
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
  });
}
