import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ValueKind, arrayItems, dictionaryEntries, entryText, readValue, skipSpace, stringBytes, valueEnd } from '../../../web/src/pdf/pdf-syntax.js';

const text = (bytes) => String.fromCharCode(...bytes);

test('each value ends where PDF syntax ends it, and a value that does not end whole is refused', () => {
  const cases = [
    // [what, text, where the value ends (-1: refused)]
    ['a name ends at a delimiter', '/Type/Page', 5],
    ['a number ends at a delimiter', '12.5]', 4],
    ['a reference is one value', '12 0 R/Next', 6],
    ['a reference across any PDF white space', '12\r\n0\0R ', 7],
    ['digits followed by a word are no reference', '12 0 Rx', 2],
    ['nested parentheses and escapes in a literal string', String.raw`(a (b) \) c) rest`, 12],
    ['a hexadecimal string with white space', '< 41 42\n43 > rest', 12],
    ['a hexadecimal string ends at the first ">", then the dictionary at ">>"', '<</A<ab>>>', 10],
    ['a dictionary within a dictionary', '<</A<</B 1>>>>', 14],
    ['a comment ended by CR alone', '<< /A 1 % note\r/B 2 >>', 22],
    ['a comment ended by CRLF', '<< /A 1 % note\r\n/B 2 >>', 23],
    ['a comment ended by LF', '[1 % 2 ]\n3]', 11],
    ['a dictionary never closed', '<< /A 1', -1],
    ['a dictionary closed inside a comment only', '<< /A 1 % >>', -1],
    ['an array never closed', '[1 2', -1],
    ['a literal string never closed', '(abc', -1],
    ['a hexadecimal string never closed', '<41', -1],
    ['a key left without its value', '<< /A (x) /B', -1],
    ['a key with ">>" for its value', '<< /A >>', -1],
    ['a dictionary whose key is no name', '<< 1 2 >>', -1],
    ['a stray delimiter in an array', '[1 ) 2]', -1],
    ['a damaged value within a closed one', '[<< 1 >>]', -1],
    ['nothing at all', ' % only a comment', -1],
  ];
  for (const [what, input, end] of cases) assert.equal(valueEnd(input, 0), end, what);
});

test('white space and comments are skipped to the next value', () => {
  const cases = [
    ['every PDF white space', '\0\t\n\f\r /A', 6],
    ['a comment ended by CR alone', '% one\r/A', 6],
    ['comments after one another', '% one\n% two\r\n /A', 14],
    ['a comment at the end of the text', '  % the end', 11],
    ['no-break space is no white space', '\u00a0/A', 0],
  ];
  for (const [what, input, at] of cases) assert.equal(skipSpace(input, 0), at, what);
});

test('the entries of a dictionary and the items of an array', () => {
  const source = '<< /Type /XObject % a comment\r/Length 12 /Res << /F 3 0 R >> /Kids [1 0 R (x) <41>] /Type /Pattern >>';
  const entries = dictionaryEntries(source);
  assert.deepEqual([...entries.keys()], ['Type', 'Length', 'Res', 'Kids']);
  assert.equal(entries.get('Type').name, 'Pattern', 'a repeated key: the last counts, as PDF.js reads it');
  assert.equal(entries.get('Length').value, 12);
  assert.equal(entries.get('Res').entries.get('F').number, 3);
  const kids = arrayItems(source, entries.get('Kids').start);
  assert.deepEqual(kids.map((item) => source.slice(item.start, item.end)), ['1 0 R', '(x)', '<41>']);
  assert.deepEqual(arrayItems(' [/A 2]').map((item) => item.kind), [ValueKind.name, ValueKind.number]);
  for (const refused of ['[/A', '<< /A 1 >>', '<< /A 1']) assert.equal(arrayItems(refused), null, refused);
  for (const refused of ['<< /A 1', '[/A 1]', '<< /A [1 >>']) assert.equal(dictionaryEntries(refused), null, refused);
});

test('a damaged dictionary is read as far as it goes, so that a repair can use what stands before the damage', () => {
  const cut = readValue('<< /Type /Pattern /Resources << /XObject << /A 5 0 R', 0);
  assert.equal(cut.whole, false);
  assert.equal(cut.entries.get('Resources').entries.get('XObject').entries.get('A').number, 5);
  const broken = readValue('<< /Subtype /Form 12 /Resources 4 0 R >>', 0);
  assert.equal(broken.whole, false);
  assert.equal(broken.entries.get('Subtype').name, 'Form');
  assert.equal(broken.entries.has('Resources'), false, 'read no further than the damage');
});

test('the bytes of strings: escapes, nesting, ends of line and hexadecimal digits', () => {
  const cases = [
    ['nested parentheses', '(a(b)c)', [...'a(b)c'].map((char) => char.charCodeAt(0))],
    ['escapes', String.raw`(\n\r\t\b\f\(\)\\\q)`, [10, 13, 9, 8, 12, 40, 41, 92, 113]],
    ['octal escapes of one to three digits', String.raw`(\101\60\0x\4011)`, [65, 48, 0, 120, 1, 49]],
    ['a line broken with a backslash goes on', '(a\\\r\nb\\\rc\\\nd)', [97, 98, 99, 100]],
    ['a bare CR or CRLF reads as LF', '(a\rb\r\nc\nd)', [97, 10, 98, 10, 99, 10, 100]],
    ['bytes beyond ASCII are kept', text([40, 0x80, 0x9f, 0xff, 41]), [0x80, 0x9f, 0xff]],
    ['hexadecimal digits across PDF white space', '<41 42\0\r\n4a6B>', [0x41, 0x42, 0x4a, 0x6b]],
    ['an odd last digit stands for its high half', '<414>', [0x41, 0x40]],
    ['an empty hexadecimal string', '<>', []],
    ['a character that is no digit', '<4G>', null],
    ['no-break space is no white space', '<41\u00a042>', null],
    ['a literal string never closed', '(abc', null],
    ['a hexadecimal string never closed', '<41', null],
    ['a dictionary is no string', '<< /A 1 >>', null],
    ['a name is no string', '/A', null],
  ];
  for (const [what, input, expected] of cases) {
    const string = stringBytes(input, 0);
    assert.deepEqual(string && [...string.bytes], expected, what);
    if (string) assert.equal(string.end, input.length, `${what}: where it ends`);
  }
});

test('an entry is found with its whole value as written', () => {
  const trailer = '<< /Size 9 /IDX 1 /ID [(a]b) <cd>] /Encrypt << /Filter /Standard /O <ab> >> /Root 1 0 R /Info [1';
  const cases = [
    ['an array whose string holds "]"', 'ID', '/ID [(a]b) <cd>]'],
    ['a dictionary within', 'Encrypt', '/Encrypt << /Filter /Standard /O <ab> >>'],
    ['a reference', 'Root', '/Root 1 0 R'],
    ['a value that is not whole', 'Info', null],
    ['a key that is not there', 'Prev', null],
  ];
  for (const [what, key, expected] of cases) assert.equal(entryText(trailer, key), expected, what);
});
