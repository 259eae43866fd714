import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPdf } from '../support/node-pdf.js';
import { encryptedPage } from '../support/encrypted-pdfs.js';
import { openWithEmptyOwnerPassword } from '../../../web/src/pdf/empty-owner-password.js';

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
