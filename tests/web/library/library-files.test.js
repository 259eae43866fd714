// The one writer of the library's record files: the same rules for
// history.json and collections.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LibraryFiles, collectionsFile, historyFile } from '../../../web/src/library/library-files.js';
import { fakeBridge } from './fake-bridge.js';

function filesOver(bridge) {
  const toasts = [];
  const log = { errors: [], error: (...args) => log.errors.push(args.map(String).join(' ')) };
  return { files: new LibraryFiles({ bridge, toast: (text) => toasts.push(text), log }), toasts, log };
}

for (const name of [historyFile, collectionsFile]) {
  const other = name === historyFile ? collectionsFile : historyFile;
  const copyPrefix = name.replace('.json', '.bad-');

  test(`${name}: a damaged text is kept aside before the file is written, and a failure is remembered for that file alone`, async () => {
    const bridge = fakeBridge({ files: { [name]: '[{"id":' } });
    const { files, toasts } = filesOver(bridge);
    // The copy cannot be stored at first: the file is not written over.
    const storeWrite = bridge.storeWrite;
    let copyFails = true;
    bridge.storeWrite = async (file, text) => {
      if (file.startsWith(copyPrefix) && copyFails) throw 'disk full';
      return storeWrite(file, text);
    };
    const lists = await files.read('2026-12-16T03:05:12Z');
    assert.deepEqual(lists, { history: [], collections: [] });
    assert.equal(toasts.length, 0, 'no copy kept, so nothing to tell yet');

    await files.write(name, [{ id: 'A' }]);
    assert.equal(bridge.files.get(name), '[{"id":', 'the damaged text stays in place');
    assert.equal(files.failed(name), true);
    await files.write(other, []);
    assert.equal(files.failed(other), false, `${other} is written as usual`);

    copyFails = false;
    await files.write(name, [{ id: 'A' }]);
    assert.equal(bridge.files.get(`${copyPrefix}20261216T030512Z.json`), '[{"id":');
    assert.deepEqual(JSON.parse(bridge.files.get(name)), [{ id: 'A' }]);
    assert.equal(files.failed(name), false);
  });

  test(`${name}: a failed write is logged with the file's name and cleared by the next good one`, async () => {
    const bridge = fakeBridge();
    const { files, log } = filesOver(bridge);
    await files.read('2026-12-16T03:05:12Z');
    bridge.failWrites.add(name);
    await files.write(name, []);
    assert.equal(files.failed(name), true);
    assert.equal(files.failed(other), false);
    assert.match(log.errors[0], new RegExp(`Could not save ${name.replace('.', '\\.')}`));
    bridge.failWrites.clear();
    await files.write(name, []);
    assert.equal(files.failed(name), false);
  });
}
