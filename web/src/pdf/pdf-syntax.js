// A reader of PDF object syntax, for the repairs that read a file's own
// objects without PDF.js: white space and comments, the end of each value
// (names, numbers, strings, arrays, dictionaries, references) and the
// entries of a dictionary. It reads text in which each character stands for
// one byte of the file (`fileText`), and gives every value with where it
// starts and ends.
//
// A damaged value is read as far as it goes and marked as not whole, so that
// a repair can still use what stands before the damage; `valueEnd`,
// `dictionaryEntries` and `arrayItems` refuse such a value.

// The repairs read a whole file as text through the decoder named "latin1",
// the fastest on the largest files: one character for each byte, at the
// byte's offset. A web view's decoder of that name reads windows-1252,
// though, where most bytes 80-9F come out as other characters (0x80 as the
// euro sign); the bytes of strings and of text written back are those bytes
// again.
const decoder = new TextDecoder('latin1');
const decodedHigh = decoder.decode(Uint8Array.from({ length: 0x20 }, (_, index) => 0x80 + index));
const byteOfDecoded = new Map(Array.from(decodedHigh, (char, index) => [char.charCodeAt(0), 0x80 + index]));
const byteOf = (code) => (code > 0xff ? byteOfDecoded.get(code) : code);

/**
 * The file's bytes as the text this reader reads.
 * @param {Uint8Array} bytes
 * @returns {string}
 */
export function fileText(bytes) {
  return decoder.decode(bytes);
}

/**
 * The bytes of text read with `fileText`, or written in the same way.
 * @param {string} text
 * @returns {Uint8Array}
 */
export function textBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let index = 0; index < text.length; index += 1) bytes[index] = byteOf(text.charCodeAt(index));
  return bytes;
}

/** The kinds of value `readValue` gives. */
export const ValueKind = Object.freeze({
  name: 'name',
  number: 'number',
  string: 'string',
  array: 'array',
  dictionary: 'dict',
  reference: 'ref',
  /** A keyword, or anything else that is no value of its own. */
  word: 'word',
  /** Nothing more before the end of the text. */
  end: 'end',
});

/**
 * A value of the text.
 * @typedef {{
 *   kind: string, start: number, end: number, whole: boolean,
 *   entries?: Map<string, PdfValue>, name?: string, value?: number, number?: number,
 * }} PdfValue
 * `end`: just past the value, or where reading stopped; `whole`: the value
 * and every value within it end where they should. A dictionary's `entries`
 * are keyed by name without its "/", the last of a repeated key counting, as
 * PDF.js reads them.
 */

const isWhite = (code) => code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09 || code === 0x0c || code === 0x00;
/** By byte: 1 for white space and delimiters. A table, as the loop finder reads every byte of big files. */
const ends = new Uint8Array(0x100);
for (const char of '\0\t\n\f\r ()<>[]{}/%') ends[char.charCodeAt(0)] = 1;

/**
 * Whether the byte is white space or a delimiter: one that ends a name, a
 * number or a keyword.
 * @param {number} code
 * @returns {boolean}
 */
export const isDelimiter = (code) => ends[code] === 1;

/** White space, for a regular expression's character class. */
export const whiteSpaceClass = String.raw`\0\t\n\f\r `;
/** The characters that end a name, a number or a keyword, for a regular expression's character class. */
export const tokenEndClass = String.raw`${whiteSpaceClass}()<>\[\]{}/%`;

const referenceAt = new RegExp(String.raw`(\d+)[${whiteSpaceClass}]+(\d+)[${whiteSpaceClass}]+R(?![^${tokenEndClass}])`, 'y');
const numeral = /^[+-]?(\d+\.?\d*|\.\d+)$/;

/**
 * Where the next value from `at` begins: past white space and comments. A
 * comment runs to the end of its line (CR, LF or both).
 * @param {string} text
 * @param {number} at
 * @returns {number}
 */
export function skipSpace(text, at) {
  while (at < text.length) {
    const code = text.charCodeAt(at);
    if (isWhite(code)) at += 1;
    else if (code === 0x25) {
      while (at < text.length && text[at] !== '\n' && text[at] !== '\r') at += 1;
    } else break;
  }
  return at;
}

/**
 * The end of a PDF literal string that begins at `start` ("("), past its
 * balancing ")", with escaped characters skipped; -1 where the string is
 * never closed.
 * @param {string} text
 * @param {number} start
 * @returns {number}
 */
export function literalEnd(text, start) {
  let depth = 0;
  for (let at = start; at < text.length; at += 1) {
    const char = text[at];
    if (char === '\\') at += 1;
    else if (char === '(') depth += 1;
    else if (char === ')') {
      depth -= 1;
      if (depth === 0) return at + 1;
    }
  }
  return -1;
}

function tokenEnd(text, at) {
  let end = at;
  while (end < text.length && !isDelimiter(text.charCodeAt(end))) end += 1;
  return end;
}

/**
 * The value that begins at `at` or after white space from there.
 * @param {string} text
 * @param {number} at
 * @returns {PdfValue}
 */
export function readValue(text, at) {
  const start = skipSpace(text, at);
  if (start >= text.length) return { kind: ValueKind.end, start, end: start, whole: false };
  const char = text[start];
  if (text.startsWith('<<', start)) return readDictionary(text, start);
  if (char === '<') {
    // A hexadecimal string ends at the first ">", so "<ab>>>" is the string and a dictionary's end.
    const end = text.indexOf('>', start);
    return { kind: ValueKind.string, start, end: end < 0 ? text.length : end + 1, whole: end >= 0 };
  }
  if (char === '(') {
    const end = literalEnd(text, start);
    return { kind: ValueKind.string, start, end: end < 0 ? text.length : end, whole: end >= 0 };
  }
  if (char === '[') return readArray(text, start);
  if (char === '/') {
    const end = tokenEnd(text, start + 1);
    return { kind: ValueKind.name, start, end, whole: true, name: text.slice(start + 1, end) };
  }
  referenceAt.lastIndex = start;
  const reference = referenceAt.exec(text);
  if (reference) return { kind: ValueKind.reference, start, end: referenceAt.lastIndex, whole: true, number: Number(reference[1]) };
  // A delimiter that opens nothing here (a stray ")", ">" or "]") is read as a word of its own.
  const end = Math.max(tokenEnd(text, start), start + 1);
  const word = text.slice(start, end);
  if (numeral.test(word)) return { kind: ValueKind.number, start, end, whole: true, value: Number(word) };
  return { kind: ValueKind.word, start, end, whole: !isDelimiter(text.charCodeAt(start)) };
}

function readDictionary(text, start) {
  const entries = new Map();
  let whole = true;
  let position = start + 2;
  for (;;) {
    position = skipSpace(text, position);
    if (position >= text.length) return { kind: ValueKind.dictionary, start, end: position, whole: false, entries };
    if (text.startsWith('>>', position)) return { kind: ValueKind.dictionary, start, end: position + 2, whole, entries };
    const key = readValue(text, position);
    if (key.kind !== ValueKind.name) {
      // Not a key: a damaged dictionary, read no further.
      return { kind: ValueKind.dictionary, start, end: Math.max(key.end, position + 1), whole: false, entries };
    }
    const value = readValue(text, key.end);
    entries.set(key.name, value);
    whole &&= value.whole;
    position = Math.max(value.end, key.end);
    if (value.kind === ValueKind.end) return { kind: ValueKind.dictionary, start, end: position, whole: false, entries };
  }
}

/** An array; its items are kept in `items` when one is given, as most readers need only its end. */
function readArray(text, start, items = null) {
  let whole = true;
  let position = start + 1;
  for (;;) {
    position = skipSpace(text, position);
    if (position >= text.length) return { kind: ValueKind.array, start, end: position, whole: false };
    if (text[position] === ']') return { kind: ValueKind.array, start, end: position + 1, whole };
    const item = readValue(text, position);
    items?.push(item);
    whole &&= item.whole;
    position = Math.max(item.end, position + 1);
  }
}

/**
 * The end of the value that begins at `at` (a reference "n g R" is one
 * value), or -1 where it does not end whole.
 * @param {string} text
 * @param {number} at
 * @returns {number}
 */
export function valueEnd(text, at) {
  const value = readValue(text, at);
  return value.whole ? value.end : -1;
}

/**
 * The entries of the dictionary that begins at `at` (after white space), or
 * null when it is no dictionary or not whole.
 * @param {string} text
 * @param {number} [at]
 * @returns {Map<string, PdfValue> | null}
 */
export function dictionaryEntries(text, at = 0) {
  const value = readValue(text, at);
  return value.kind === ValueKind.dictionary && value.whole ? value.entries : null;
}

/**
 * The items of the array that begins at `at` (after white space), or null
 * when it is no array or not whole.
 * @param {string} text
 * @param {number} [at]
 * @returns {PdfValue[] | null}
 */
export function arrayItems(text, at = 0) {
  const start = skipSpace(text, at);
  if (text[start] !== '[') return null;
  const items = [];
  return readArray(text, start, items).whole ? items : null;
}

/**
 * The entry of `key` as written in `text`, the key with its value, found
 * where the key first stands; null when it is absent or its value is not
 * whole.
 * @param {string} text
 * @param {string} key without its "/"
 * @returns {string | null}
 */
export function entryText(text, key) {
  const found = new RegExp(String.raw`/${key}(?=[${tokenEndClass}])`).exec(text);
  if (!found) return null;
  const end = valueEnd(text, found.index + found[0].length);
  return end < 0 ? null : text.slice(found.index, end);
}

const escapes = Object.freeze({ n: 10, r: 13, t: 9, b: 8, f: 12 });
const isOctal = (char) => char >= '0' && char <= '7';

/**
 * The bytes of the string, hexadecimal or literal, that begins at `start`,
 * and where its written form ends; null for another value, a string never
 * closed or a hexadecimal one with other characters than digits and white
 * space.
 * @param {string} text
 * @param {number} start
 * @returns {{bytes: Uint8Array, start: number, end: number} | null}
 */
export function stringBytes(text, start) {
  if (text[start] === '<' && text[start + 1] !== '<') return hexBytes(text, start);
  if (text[start] === '(') return literalBytes(text, start);
  return null;
}

function hexBytes(text, start) {
  const end = text.indexOf('>', start);
  if (end < 0) return null;
  const digits = [];
  for (let at = start + 1; at < end; at += 1) {
    const code = text.charCodeAt(at);
    if (isWhite(code)) continue;
    const digit = code < 0x80 ? parseInt(text[at], 16) : NaN;
    if (Number.isNaN(digit)) return null;
    digits.push(digit);
  }
  // An odd last digit stands for its high half.
  const bytes = new Uint8Array(Math.ceil(digits.length / 2));
  for (let index = 0; index < digits.length; index += 1) bytes[index >> 1] |= index % 2 ? digits[index] : digits[index] << 4;
  return { bytes, start, end: end + 1 };
}

function literalBytes(text, start) {
  const end = literalEnd(text, start);
  if (end < 0) return null;
  const bytes = [];
  for (let at = start + 1; at < end - 1; at += 1) {
    const char = text[at];
    if (char === '\\') {
      const next = text[at + 1];
      if (next in escapes) {
        bytes.push(escapes[next]);
        at += 1;
      } else if (isOctal(next)) {
        let digits = 1;
        while (digits < 3 && isOctal(text[at + 1 + digits])) digits += 1;
        bytes.push(parseInt(text.slice(at + 1, at + 1 + digits), 8) & 0xff);
        at += digits;
      } else if (next === '\r' || next === '\n') {
        // A line broken with a backslash goes on without the break.
        at += next === '\r' && text[at + 2] === '\n' ? 2 : 1;
      } else {
        bytes.push(byteOf(next.charCodeAt(0)));
        at += 1;
      }
    } else if (char === '\r') {
      // A bare end of line in a literal string reads as a line feed.
      if (text[at + 1] === '\n') at += 1;
      bytes.push(10);
    } else {
      bytes.push(byteOf(char.charCodeAt(0)));
    }
  }
  return { bytes: new Uint8Array(bytes), start, end };
}
