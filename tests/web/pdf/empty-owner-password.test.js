import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPdf } from '../support/node-pdf.js';
import { encryptedPage } from '../support/encrypted-pdfs.js';
import { openWithEmptyOwnerPassword, withQuickEmptyPasswordCheck } from '../../../web/src/pdf/empty-owner-password.js';

const wordsOf = async (book) => (await book.words(0)).map((box) => box[4]);

test('a file whose owner password is empty opens without a password and reads as written', async () => {
  for (const revision of [3, 6]) {
    const book = await openPdf(encryptedPage({ revision, user: 'secret', owner: '', word: `Revision${revision}` }));
    assert.deepEqual(await wordsOf(book), [`Revision${revision}`], `revision ${revision}`);
    book.destroy();
  }
});

test('a file that needs a password still asks for one', async () => {
  const cases = [
    ['revision 3, both passwords set', { revision: 3, user: 'secret', owner: 'boss' }],
    ['revision 6, both passwords set', { revision: 6, user: 'secret', owner: 'boss' }],
  ];
  for (const [name, options] of cases) {
    await assert.rejects(openPdf(encryptedPage(options)), { message: 'This PDF is protected by a password.' }, name);
  }
});

test('the AES-256 file is changed in place only when the empty owner password is right', async () => {
  const open = encryptedPage({ revision: 6, user: 'secret', owner: '' });
  const before = open.slice();
  assert.equal(await openWithEmptyOwnerPassword(open), true);
  assert.equal(open.length, before.length);
  const changed = open.findIndex((byte, index) => byte !== before[index]);
  const dictionary = Buffer.from(before).indexOf('/Filter /Standard');
  assert.ok(changed > dictionary, 'only the encryption dictionary changes');
  const locked = encryptedPage({ revision: 6, user: 'secret', owner: 'boss' });
  const kept = locked.slice();
  assert.equal(await openWithEmptyOwnerPassword(locked), false);
  assert.deepEqual(locked, kept);
});

test('an AES-256 file the empty password opens is handed over under the quicker check of revision 5, with its file key and words as they were', async () => {
  const cases = [
    ['the empty user password', { user: '', owner: 'boss' }],
    ['the empty owner password', { user: 'secret', owner: '' }],
  ];
  for (const [name, passwords] of cases) {
    const file = encryptedPage({ revision: 6, ...passwords, word: 'Quick' });
    const before = file.slice();
    assert.equal(await withQuickEmptyPasswordCheck(file), true, name);
    assert.equal(file.length, before.length, name);
    const dictionary = Buffer.from(before).indexOf('/Filter /Standard');
    assert.ok(file.findIndex((byte, index) => byte !== before[index]) > dictionary, `${name}: only the encryption dictionary changes`);
    assert.match(Buffer.from(file).toString('latin1'), /\/R 5\b/, name);
    const book = await openPdf(file);
    assert.deepEqual(await wordsOf(book), ['Quick'], name);
    book.destroy();
  }
  const others = [
    ['both passwords set', encryptedPage({ revision: 6, user: 'secret', owner: 'boss' })],
    ['an older handler', encryptedPage({ revision: 3, user: '', owner: 'boss' })],
  ];
  for (const [name, file] of others) {
    const kept = file.slice();
    assert.equal(await withQuickEmptyPasswordCheck(file), false, name);
    assert.deepEqual(file, kept, name);
  }
});
