// The repairs as they run in the web view, whose decoder named "latin1"
// reads windows-1252 (node's reads Latin-1): the bytes 80-9F of a file
// come out as other characters there, and must be read and written back as
// the bytes they are.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { encryptedPage } from '../support/encrypted-pdfs.js';
import { writePdf } from '../support/hostile-pdfs.js';

const windows1252High =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';
const NodeDecoder = globalThis.TextDecoder;
globalThis.TextDecoder = class WebViewDecoder extends NodeDecoder {
  #windows1252;
  constructor(label, options) {
    super(label, options);
    this.#windows1252 = label === 'latin1';
  }
  decode(bytes, options) {
    const text = super.decode(bytes, options);
    return this.#windows1252 ? text.replace(/[\x80-\x9f]/g, (char) => windows1252High[char.charCodeAt(0) - 0x80]) : text;
  }
};
const { withoutResourceCycles } = await import('../../../web/src/pdf/resource-cycles.js');
const { openWithEmptyOwnerPassword } = await import('../../../web/src/pdf/empty-owner-password.js');

const high = Buffer.from(Array.from({ length: 0x20 }, (_, index) => 0x80 + index));
const stream = (dict, content) => ({ dict, stream: content });
const tiling = '/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50';

test('a pattern written again to break a loop keeps the bytes of its stream', async () => {
  const content = Buffer.concat([Buffer.from('/Again Do\n% '), high, Buffer.from('\n')]);
  const file = writePdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /XObject << /Outer 4 0 R >> >> >>',
    stream('/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Pattern << /Cells 5 0 R >> >>', Buffer.from('/Pattern cs /Cells scn 0 0 9 9 re f')),
    stream(`/Type /Pattern ${tiling} /Resources << /XObject << /Again 4 0 R >> >>`, content),
  ]);
  const update = Buffer.from((await withoutResourceCycles(file)).subarray(file.length));
  const written = update.indexOf('\n5 0 obj\n');
  assert.ok(written >= 0, 'the pattern is written again');
  assert.ok(update.indexOf(content, written) > written, 'with its stream byte for byte');
});

/** An AES-256 file whose owner password is empty, its /O and /OE written as literal strings that hold bytes 80-9F. */
function literalOwnerStrings() {
  for (;;) {
    const file = Buffer.from(encryptedPage({ revision: 6, user: 'secret', owner: '' }));
    const text = file.toString('latin1');
    const strings = ['O', 'OE'].map((key) => Buffer.from(new RegExp(String.raw`/${key} <([0-9a-f]+)>`).exec(text)[1], 'hex'));
    if (!strings.every((bytes) => bytes.some((byte) => byte >= 0x80 && byte <= 0x9f))) continue;
    const literal = (bytes) => `(${Array.from(bytes, (byte) => ([0x28, 0x29, 0x5c].includes(byte) ? `\\${String.fromCharCode(byte)}` : byte === 0x0d ? '\\r' : String.fromCharCode(byte))).join('')})`;
    const changed = text.replace(/\/(O|OE) <([0-9a-f]+)>/g, (_, key, hex) => `/${key} ${literal(Buffer.from(hex, 'hex'))}`);
    return new Uint8Array(Buffer.from(changed, 'latin1'));
  }
}

test('an owner password is checked against the bytes of its literal strings', async () => {
  assert.equal(await openWithEmptyOwnerPassword(literalOwnerStrings()), true);
});
