import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createBridge, dropEventFrom, framesHeader, nameHeader, previewTexts } from '../../../web/src/core/bridge.js';
import { CommandError } from '../../../web/src/core/errors.js';
import { baseName, detectPlatform, extension, fileName, samePathOn } from '../../../web/src/core/paths.js';

describe('path functions', () => {
  test('fileName', () => {
    for (const [path, expected] of [
      ['/a/b.pdf', 'b.pdf'],
      ['C:\\a\\b.pdf', 'b.pdf'],
      ['C:\\Books\\', 'C:\\Books\\'],
      ['/mixed\\sep/name.pdf', 'name.pdf'],
      ['plain.pdf', 'plain.pdf'],
      ['', ''],
    ]) {
      assert.equal(fileName(path), expected, path);
    }
  });

  test('baseName', () => {
    for (const [path, expected] of [
      ['/x/Report.final.pdf', 'Report.final'],
      ['/x/.pdf', ''],
      ['/x/ends.', 'ends.'],
      ['/x/noext', 'noext'],
      ['C:\\x\\Mon livre.PDF', 'Mon livre'],
    ]) {
      assert.equal(baseName(path), expected, path);
    }
  });

  test('extension', () => {
    for (const [path, expected] of [
      ['Book.PDF', 'pdf'],
      ['.pdf', ''],
      ['name.', ''],
      ['noext', ''],
      ['/dir.v2/file', ''],
      ['a.tar.GZ', 'gz'],
    ]) {
      assert.equal(extension(path), expected, path);
    }
  });

  test('samePath by platform', () => {
    for (const [a, b, platform, expected] of [
      ['C:\\A.pdf', 'c:\\a.PDF', 'windows', true],
      ['C:\\A.pdf', 'c:\\a.PDF', 'linux', false],
      ['C:\\A.pdf', 'c:\\a.PDF', 'macos', false],
      ['/a.pdf', '/a.pdf', 'linux', true],
      ['', '', 'linux', false],
      ['', '', 'windows', false],
      ['/a.pdf', '', 'linux', false],
    ]) {
      assert.equal(samePathOn(a, b, platform), expected, `${a} ${b} ${platform}`);
    }
  });

  test('platform from the platform string, else the user agent', () => {
    for (const [nav, expected] of [
      [{ platform: 'MacIntel' }, 'macos'],
      [{ platform: 'Win32' }, 'windows'],
      [{ platform: 'Linux x86_64' }, 'linux'],
      [{ platform: '', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X)' }, 'macos'],
      [{ platform: '', userAgent: 'Mozilla/5.0 (Windows NT 10.0)' }, 'windows'],
      [{ platform: 'linux mac win' }, 'linux'],
      [undefined, 'linux'],
    ]) {
      assert.equal(detectPlatform(nav), expected, JSON.stringify(nav));
    }
    const mac = createBridge({ navigator: { platform: 'MacIntel' } });
    assert.equal(mac.isMac, true);
    assert.equal(mac.fileManagerName, 'Finder');
    assert.equal(createBridge({ navigator: { platform: 'Win32' } }).fileManagerName, 'File Explorer');
    assert.equal(createBridge({ navigator: { platform: 'Linux' } }).fileManagerName, 'Files');
  });
});

describe('request headers', () => {
  test('x-name is the name percent-encoded as a URI component', () => {
    for (const [name, expected] of [
      ['Mon livre', 'Mon%20livre'],
      ["A-z_0.9!~*'()", "A-z_0.9!~*'()"],
      ['Café/ü', 'Caf%C3%A9%2F%C3%BC'],
      ['50% #1?&', '50%25%20%231%3F%26'],
      // A lone surrogate (a name cut in the middle of an emoji) becomes U+FFFD.
      ['Book \uD83D', 'Book%20%EF%BF%BD'],
      ['\uDCA9 x \uD83D\uDCA9', '%EF%BF%BD%20x%20%F0%9F%92%A9'],
    ]) {
      assert.equal(nameHeader(name), expected, name);
    }
  });

  test('x-frames brings every number to one decimal, halves upwards', () => {
    assert.equal(framesHeader([[12.345, 7, 30.06, 4.04]]), '[[12.3,7,30.1,4]]');
    assert.equal(framesHeader([[0.05, 0.25, 1.15, 2.45], [100, 0, 1, 1]]), '[[0.1,0.3,1.2,2.5],[100,0,1,1]]');
    assert.equal(framesHeader([]), '[]');
  });
});

function fakePageAPI({ queued = [], failures = {} } = {}) {
  const calls = [];
  const handlers = new Map();
  return {
    calls,
    handlers,
    emit(event, payload) {
      for (const handler of handlers.get(event) ?? []) handler(payload);
    },
    async invoke(command, args, headers) {
      calls.push({ command, args, headers });
      if (command in failures) throw failures[command];
      if (command === 'take_opened_files') {
        const answer = queued;
        queued = [];
        return answer;
      }
      if (command === 'files_exist') return args.paths.map(() => true);
      if (command === 'cover_read') return new ArrayBuffer(3);
      return null;
    },
    async shell(operation, args) {
      calls.push({ shell: operation, args });
      if (operation in failures) throw failures[operation];
      if (operation === 'dialog.ask') return true;
      if (operation === 'dialog.open') return [];
      return null;
    },
    listen(event, handler) {
      calls.push({ listen: event });
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(handler);
      return () => handlers.set(event, handlers.get(event).filter((h) => h !== handler));
    },
  };
}

describe('desktop requests', () => {
  test('command wrappers send exactly their keys, bodies and headers', async () => {
    const api = fakePageAPI();
    const b = createBridge({ pageAPI: api, navigator: { platform: 'Linux' } });
    const bytes = new Uint8Array([1, 2, 3]);
    assert.equal(b.isDesktop, true);
    await b.readFile('/a.pdf');
    await b.writeBook('Mon livre', bytes);
    await b.storeRead('history.json');
    await b.storeWrite('history.json', '[]');
    await b.storeDelete('x.json');
    await b.storeCopy('history.json', 'history.bad-20261216T030512Z.json');
    await b.coverWrite('ID', bytes);
    await b.coverDelete(['ID']);
    await b.piperSample('v/x.onnx');
    await b.piperSpeak('v/x.onnx', 'həlo', 1.25, 0);
    await b.translateTexts('opus-mt-en-de', ['Hi'], undefined);
    await b.mangaDetect(bytes, 3, 1);
    await b.mangaRead(bytes, 3, 1, [[12.345, 7, 30.06, 4.04]]);
    await b.mangaInstalled();
    assert.deepEqual(api.calls, [
      { command: 'read_file', args: { path: '/a.pdf' }, headers: undefined },
      { command: 'write_book', args: bytes, headers: { 'x-name': 'Mon%20livre' } },
      { command: 'store_read', args: { name: 'history.json' }, headers: undefined },
      { command: 'store_write', args: { name: 'history.json', contents: '[]' }, headers: undefined },
      { command: 'store_delete', args: { name: 'x.json' }, headers: undefined },
      { command: 'store_copy', args: { name: 'history.json', copy: 'history.bad-20261216T030512Z.json' }, headers: undefined },
      { command: 'cover_write', args: bytes, headers: { 'x-id': 'ID' } },
      { command: 'cover_delete', args: { ids: ['ID'] }, headers: undefined },
      { command: 'piper_sample', args: { path: 'v/x.onnx', speaker: null }, headers: undefined },
      { command: 'piper_speak', args: { path: 'v/x.onnx', phonemes: 'həlo', speed: 1.25, speaker: 0 }, headers: undefined },
      { command: 'translate_texts', args: { model: 'opus-mt-en-de', texts: ['Hi'], prefix: null }, headers: undefined },
      { command: 'manga_detect', args: bytes, headers: { 'x-width': '3', 'x-height': '1' } },
      {
        command: 'manga_read',
        args: bytes,
        headers: { 'x-width': '3', 'x-height': '1', 'x-frames': '[[12.3,7,30.1,4]]' },
      },
      { command: 'manga_installed', args: undefined, headers: undefined },
    ]);
  });

  test('the model and window wrappers name their commands and operations', async () => {
    const api = fakePageAPI();
    const b = createBridge({ pageAPI: api });
    await b.piperLoad('en/v.onnx');
    await b.piperInstalled(['a', 'b']);
    await b.piperDelete('en/v.onnx');
    await b.piperSample('en/v.onnx', 3);
    await b.translateDownload('opus-mt-de-en');
    await b.translateInstalled(['opus-mt-de-en']);
    await b.translateDelete('opus-mt-de-en');
    await b.translateTexts('opus-mt-en-ROMANCE', ['a', 'b'], '>>fr<<');
    await b.filesExist(['/a.pdf']);
    await b.revealInFolder('/a.pdf');
    await b.openURL('mailto:help@pagora.app');
    await b.toggleMaximize();
    await b.setWindowTheme('dark');
    const sent = api.calls.map((c) => (c.shell ? [c.shell, c.args] : [c.command, c.args]));
    assert.deepEqual(sent, [
      ['piper_load', { path: 'en/v.onnx' }],
      ['piper_installed', { paths: ['a', 'b'] }],
      ['piper_delete', { path: 'en/v.onnx' }],
      ['piper_sample', { path: 'en/v.onnx', speaker: 3 }],
      ['translate_download', { model: 'opus-mt-de-en' }],
      ['translate_installed', { models: ['opus-mt-de-en'] }],
      ['translate_delete', { model: 'opus-mt-de-en' }],
      ['translate_texts', { model: 'opus-mt-en-ROMANCE', texts: ['a', 'b'], prefix: '>>fr<<' }],
      ['files_exist', { paths: ['/a.pdf'] }],
      ['opener.reveal', { path: '/a.pdf' }],
      ['opener.open_url', { url: 'mailto:help@pagora.app' }],
      ['window.toggle_maximize', undefined],
      ['window.set_theme', { theme: 'dark' }],
    ]);
    assert.equal(Object.isFrozen(b), true);
    for (const name of [
      'fileName', 'baseName', 'extension', 'samePath', 'readFile', 'filesExist', 'writeBook', 'storeRead', 'storeWrite',
      'storeDelete', 'storeCopy', 'coverRead', 'coverWrite', 'coverDelete', 'piperLoad', 'piperSpeak', 'piperInstalled', 'piperSample',
      'piperDelete', 'translateTexts', 'translateDownload', 'translateInstalled', 'translateDelete', 'mangaDetect',
      'mangaRead', 'mangaInstalled', 'chooseFiles', 'confirmDialog', 'alertDialog', 'revealInFolder', 'openURL',
      'toggleMaximize', 'setWindowTitle', 'setWindowTheme', 'onOpenFiles', 'onFileDrop', 'onModelProgress',
      'releaseMemory', 'pageTurned',
    ]) {
      assert.equal(typeof b[name], 'function', name);
    }
  });

  test('a closed book and a turned page reach the page API when it takes them, and cost nothing where it does not', () => {
    for (const name of ['releaseMemory', 'pageTurned']) {
      const api = fakePageAPI();
      let told = 0;
      createBridge({ pageAPI: { ...api, [name]: () => (told += 1) } })[name]();
      assert.equal(told, 1, name);
      // A page API without it (an older program, the preview's stand-in shell) and the preview itself.
      createBridge({ pageAPI: api })[name]();
      createBridge({})[name]();
      assert.deepEqual(api.calls, [], name);
    }
  });

  test('empty lists never reach the shell', async () => {
    const api = fakePageAPI();
    const b = createBridge({ pageAPI: api });
    assert.deepEqual(await b.filesExist([]), []);
    await b.coverDelete([]);
    assert.deepEqual(api.calls, []);
  });

  test('failures pass the text on unchanged, except where an export swallows them', async () => {
    const api = fakePageAPI({
      failures: { read_file: 'No such file', cover_read: 'not found', 'window.set_title': 'x', 'window.set_theme': 'y' },
    });
    const document = { title: '' };
    const b = createBridge({ pageAPI: api, document });
    await assert.rejects(b.readFile('/gone.pdf'), commandError('read_file', 'No such file'));
    assert.equal(await b.coverRead('ID'), null);
    await b.setWindowTitle('Book');
    assert.equal(document.title, 'Book');
    await b.setWindowTheme(null);
    assert.deepEqual(api.calls.at(-1), { shell: 'window.set_theme', args: { theme: null } });
  });

  test('every failed command and shell operation rejects with its CommandError', async () => {
    const native = 'Could not write “Mon livre.pdf”: No space left on device';
    const cases = [
      ['read_file', (b) => b.readFile('/a.pdf')],
      ['files_exist', (b) => b.filesExist(['/a.pdf'])],
      ['write_book', (b) => b.writeBook('Mon livre', new Uint8Array(1))],
      ['store_read', (b) => b.storeRead('history.json')],
      ['store_write', (b) => b.storeWrite('history.json', '[]')],
      ['store_delete', (b) => b.storeDelete('history.json')],
      ['store_copy', (b) => b.storeCopy('history.json', 'copy.json')],
      ['cover_write', (b) => b.coverWrite('ID', new Uint8Array(1))],
      ['cover_delete', (b) => b.coverDelete(['ID'])],
      ['piper_load', (b) => b.piperLoad('v.onnx')],
      ['piper_speak', (b) => b.piperSpeak('v.onnx', 'a', 1, null)],
      ['piper_installed', (b) => b.piperInstalled(['v.onnx'])],
      ['piper_sample', (b) => b.piperSample('v.onnx')],
      ['piper_delete', (b) => b.piperDelete('v.onnx')],
      ['translate_texts', (b) => b.translateTexts('m', ['a'])],
      ['translate_download', (b) => b.translateDownload('m')],
      ['translate_installed', (b) => b.translateInstalled(['m'])],
      ['translate_delete', (b) => b.translateDelete('m')],
      ['manga_detect', (b) => b.mangaDetect(new Uint8Array(1), 1, 1)],
      ['manga_read', (b) => b.mangaRead(new Uint8Array(1), 1, 1, [])],
      ['manga_installed', (b) => b.mangaInstalled()],
      ['take_opened_files', (b) => b.onOpenFiles(() => {})],
      ['dialog.open', (b) => b.chooseFiles()],
      ['dialog.ask', (b) => b.confirmDialog('Delete?')],
      ['dialog.message', (b) => b.alertDialog('Broken')],
      ['opener.reveal', (b) => b.revealInFolder('/a.pdf')],
      ['opener.open_url', (b) => b.openURL('https://example.com')],
      ['window.toggle_maximize', (b) => b.toggleMaximize()],
    ];
    for (const [command, call] of cases) {
      const b = createBridge({ pageAPI: fakePageAPI({ failures: { [command]: native } }) });
      await assert.rejects(call(b), commandError(command, native), command);
    }
    // An answer that breaks on the way (not a native text) still names its command.
    const broken = createBridge({ pageAPI: fakePageAPI({ failures: { store_read: new SyntaxError('Unexpected end of JSON input') } }) });
    await assert.rejects(broken.storeRead('history.json'), commandError('store_read', 'Unexpected end of JSON input'));
  });

  test('dialogs use the shell operations with their defaults', async () => {
    const api = fakePageAPI();
    const b = createBridge({ pageAPI: api });
    assert.equal(await b.confirmDialog('Delete “A”?', { detail: 'The books stay.', okLabel: 'Delete Collection' }), true);
    await b.alertDialog('Broken');
    assert.deepEqual(await b.chooseFiles({ extensions: ['pdf'], title: 'Open Book' }), []);
    await b.chooseFiles({ multiple: true });
    assert.deepEqual(api.calls, [
      {
        shell: 'dialog.ask',
        args: { message: 'Delete “A”?\n\nThe books stay.', title: 'Pagora', kind: 'warning', okLabel: 'Delete Collection', cancelLabel: 'Cancel' },
      },
      { shell: 'dialog.message', args: { message: 'Broken', title: 'Pagora', kind: 'error' } },
      { shell: 'dialog.open', args: { multiple: false, title: 'Open Book', filters: [{ name: 'Files', extensions: ['pdf'] }] } },
      { shell: 'dialog.open', args: { multiple: true, title: undefined, filters: [] } },
    ]);
  });
});

describe('events', () => {
  test('onOpenFiles subscribes before it takes the queue and delivers each list once', async () => {
    const api = fakePageAPI({ queued: ['/start.pdf'] });
    const b = createBridge({ pageAPI: api });
    const got = [];
    const done = b.onOpenFiles((paths) => got.push(paths));
    // A later file announced before the take answers still arrives.
    api.emit('open-files', ['/later.pdf']);
    await done;
    api.emit('open-files', ['/second.pdf']);
    const order = api.calls.map((c) => c.listen ?? c.command);
    assert.deepEqual(order, ['open-files', 'take_opened_files']);
    assert.deepEqual(got, [['/later.pdf'], ['/start.pdf'], ['/second.pdf']]);
  });

  test('onOpenFiles with an empty queue does not call back', async () => {
    const api = fakePageAPI({ queued: [] });
    const b = createBridge({ pageAPI: api });
    const got = [];
    await b.onOpenFiles((paths) => got.push(paths));
    assert.deepEqual(got, []);
  });

  test('file drops become DropEvents', async () => {
    for (const [payload, expected] of [
      [{ type: 'over', paths: ['/a.pdf'], position: { x: 1, y: 2 } }, { type: 'over', paths: ['/a.pdf'] }],
      [{ type: 'enter' }, { type: 'over', paths: [] }],
      [{ type: 'drop', paths: ['/a.pdf', '/b.epub'] }, { type: 'drop', paths: ['/a.pdf', '/b.epub'] }],
      [{ type: 'leave', paths: ['/a.pdf'] }, { type: 'leave', paths: [] }],
      [{ type: 'cancel' }, { type: 'leave', paths: [] }],
    ]) {
      assert.deepEqual(dropEventFrom(payload), expected, JSON.stringify(payload));
    }
    const api = fakePageAPI();
    const b = createBridge({ pageAPI: api });
    const got = [];
    await b.onFileDrop((event) => got.push(event));
    api.emit('file-drop', { type: 'drop', paths: ['/x.pdf'] });
    assert.deepEqual(got, [{ type: 'drop', paths: ['/x.pdf'] }]);
  });

  test('onModelProgress resolves with a function that ends the subscription', async () => {
    const api = fakePageAPI();
    const b = createBridge({ pageAPI: api });
    const got = [];
    const stop = await b.onModelProgress((p) => got.push(p));
    api.emit('model-progress', { file: 'a', loaded: 1, total: 2 });
    stop();
    api.emit('model-progress', { file: 'a', loaded: 2, total: 2 });
    assert.deepEqual(got, [{ file: 'a', loaded: 1, total: 2 }]);
  });
});

/** Whether a rejection is the `CommandError` of one command with exactly one text. */
const commandError = (command, message) => (error) =>
  error instanceof CommandError && error.command === command && error.message === message;

function memoryStorage() {
  const map = new Map();
  return {
    map,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    removeItem: (k) => map.delete(k),
  };
}

describe('browser preview', () => {
  test('rejects the model features with their texts', async () => {
    const b = createBridge({ storage: memoryStorage() });
    assert.equal(b.isDesktop, false);
    for (const [command, call, text] of [
      ['piper_load', () => b.piperLoad('v.onnx'), 'Natural voices are available in the Pagora app.'],
      ['piper_speak', () => b.piperSpeak('v.onnx', 'a', 1, null), 'Natural voices are available in the Pagora app.'],
      ['piper_sample', () => b.piperSample('v.onnx'), 'Natural voices are available in the Pagora app.'],
      ['translate_texts', () => b.translateTexts('m', ['a'], null), 'Translation is available in the Pagora app.'],
      ['translate_download', () => b.translateDownload('m'), 'Translation is available in the Pagora app.'],
      ['manga_detect', () => b.mangaDetect(new Uint8Array(1), 1, 1), 'Manga translation is available in the Pagora app.'],
      ['manga_read', () => b.mangaRead(new Uint8Array(1), 1, 1, []), 'Manga translation is available in the Pagora app.'],
    ]) {
      await assert.rejects(call(), commandError(command, text), command);
    }
    assert.deepEqual(await b.piperInstalled(['a', 'b']), [false, false]);
    assert.deepEqual(await b.translateInstalled(['a']), [false]);
    assert.equal(await b.mangaInstalled(), false);
    const stop = await b.onModelProgress(() => assert.fail('no progress in preview'));
    assert.equal(typeof stop, 'function');
  });

  test('keeps the store and covers in local storage under pg: keys', async () => {
    const storage = memoryStorage();
    const b = createBridge({ storage });
    assert.equal(await b.storeRead('history.json'), null);
    await b.storeWrite('history.json', '[\n]');
    assert.equal(storage.map.get('pg:history.json'), '[\n]');
    assert.equal(await b.storeRead('history.json'), '[\n]');
    await b.coverWrite('ID1', new Uint8Array([255, 216, 255]));
    assert.equal(storage.map.get('pg:cover-ID1'), '/9j/');
    assert.deepEqual([...new Uint8Array(await b.coverRead('ID1'))], [255, 216, 255]);
    assert.equal(await b.coverRead('none'), null);
    await b.coverDelete(['ID1']);
    assert.equal(await b.coverRead('ID1'), null);
    await b.storeCopy('history.json', 'history.bad.json');
    assert.equal(storage.map.get('pg:history.bad.json'), '[\n]');
    await b.storeDelete('history.json');
    assert.equal(storage.map.has('pg:history.json'), false);
    await assert.rejects(b.storeCopy('history.json', 'again.json'), commandError('store_copy', 'No such file or directory'));
  });

  test('a full storage loses the cover without failing', async () => {
    const storage = memoryStorage();
    storage.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    const b = createBridge({ storage });
    await b.coverWrite('ID', new Uint8Array([1]));
    assert.equal(await b.coverRead('ID'), null);
  });

  test('books written in preview are files of the page', async () => {
    const b = createBridge({ storage: memoryStorage(), fetch: async () => ({ ok: false }) });
    const path = await b.writeBook('My Book', new Uint8Array([37, 80, 68, 70]));
    assert.match(path, /^\/browser\/[0-9a-f-]{36}\/My Book\.pdf$/);
    assert.deepEqual(await b.filesExist([path, '/samples/a.pdf', '/elsewhere/a.pdf']), [true, true, false]);
    assert.deepEqual([...new Uint8Array(await b.readFile(path))], [37, 80, 68, 70]);
    await assert.rejects(b.readFile('/books/Lost.pdf'), commandError('read_file', '“Lost.pdf” could not be read.'));
    assert.equal(previewTexts.unreadable('C:\\x\\A.pdf'), '“A.pdf” could not be read.');
  });

  test('the open query names the path to open at start, only in preview', () => {
    const preview = createBridge({ location: new URL('http://127.0.0.1/index.html?open=%2Fsamples%2Fa.pdf') });
    assert.equal(preview.startupOpenPath(), '/samples/a.pdf');
    const desktop = createBridge({ pageAPI: fakePageAPI(), location: new URL('http://x/?open=/a.pdf') });
    assert.equal(desktop.startupOpenPath(), null);
  });

  test('a page loaded again after the web process ended knows it once, and only in the desktop shell', () => {
    // The shell's mark after the start address; taking it leaves the address bare.
    const pageAt = (href, pageAPI) => {
      const location = new URL(href);
      const window = { history: { state: null, replaceState: (_state, _title, url) => { location.href = new URL(url, location).href; } } };
      return { location, bridge: createBridge({ pageAPI, location, window }) };
    };
    const restarted = pageAt('pagora://localhost/index.html#view-restarted', fakePageAPI());
    assert.equal(restarted.bridge.takeViewRestart(), true);
    assert.equal(restarted.location.href, 'pagora://localhost/index.html');
    assert.equal(restarted.bridge.takeViewRestart(), false);
    for (const [href, pageAPI] of [
      ['pagora://localhost/index.html', fakePageAPI()],
      ['pagora://localhost/index.html#other', fakePageAPI()],
      ['http://127.0.0.1/index.html#view-restarted', undefined],
    ]) {
      assert.equal(pageAt(href, pageAPI).bridge.takeViewRestart(), false, href);
    }
  });

  test('only web, mail and telephone links are opened', async () => {
    const opened = [];
    const b = createBridge({ window: { open: (url, target) => opened.push([url, target]) } });
    await b.openURL('mailto:help@example.com');
    await b.openURL('https://example.com/x');
    await assert.rejects(b.openURL('javascript:alert(1)'), commandError('opener.open_url', previewTexts.link));
    await assert.rejects(b.openURL('file:///etc/passwd'), commandError('opener.open_url', previewTexts.link));
    assert.deepEqual(opened, [
      ['mailto:help@example.com', '_blank'],
      ['https://example.com/x', '_blank'],
    ]);
  });
});
