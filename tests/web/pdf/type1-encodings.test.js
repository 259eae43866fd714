import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { readType1Encodings } from '../../../web/src/pdf/type1-encodings.js';

const bytesOf = (name) => new Uint8Array(readFileSync(fileURLToPath(new URL(`../../fixtures/tex/${name}`, import.meta.url))));

test('the built-in encodings of the embedded Type 1 programs, by font name', async () => {
  const encodings = await readType1Encodings(bytesOf('tex-text-builtin.pdf'));
  const symbols = [...encodings].find(([name]) => name.endsWith('+CMSY10'));
  assert.ok(symbols, [...encodings.keys()].join());
  assert.equal(symbols[1][54], 'negationslash');
  const roman = [...encodings].find(([name]) => name.endsWith('+CMR10'))[1];
  assert.equal(roman[92], 'quotedblleft');
  assert.equal(roman[34], 'quotedblright');
});

test('files without readable Type 1 programs give none', async () => {
  const broken = new TextEncoder().encode('%PDF-1.5\n1 0 obj << /Length1 10 /Length2 20 /Length 5 /Filter /FlateDecode >>\nstream\nxxxxx\nendstream\nendobj\n');
  const cases = [
    ['a stream that does not inflate', broken],
    ['no font programs', new TextEncoder().encode('%PDF-1.4\n%%EOF')],
    ['fonts with encodings of their own in the document', bytesOf('tex-text-dvips.pdf')],
  ];
  for (const [name, bytes] of cases) assert.equal((await readType1Encodings(bytes)).size, 0, name);
});
