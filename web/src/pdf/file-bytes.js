// Searches in a file's bytes, for a repair that reads only parts of a large
// file as text: each finds what the same search in the whole file's text
// (`fileText`) finds, at the same offset.

/** The bytes that a regular expression's "\s" matches in text read with `fileText`. */
const spaces = new Uint8Array(0x100);
for (const code of [0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0xa0]) spaces[code] = 1;
const isDigit = (code) => code >= 0x30 && code <= 0x39;
/**
 * Whether the byte is one a regular expression's "\b" counts as a word's.
 * @param {number} code
 * @returns {boolean}
 */
export const isWordByte = (code) => isDigit(code) || (code >= 0x41 && code <= 0x5a) || (code >= 0x61 && code <= 0x7a) || code === 0x5f;

/**
 * Where `pattern` (ASCII) next stands at or after `from`, or -1.
 * @param {Uint8Array} data
 * @param {string} pattern
 * @param {number} [from]
 * @returns {number}
 */
export function indexOfText(data, pattern, from = 0) {
  // A name is found by the byte after its "/", far rarer in most files.
  const lead = pattern.startsWith('/') && pattern.length > 1 ? 1 : 0;
  const code = pattern.charCodeAt(lead);
  for (let at = data.indexOf(code, Math.max(0, from) + lead) - lead; at >= 0 && at + pattern.length <= data.length; at = data.indexOf(code, at + lead + 1) - lead) {
    if (standsAt(data, pattern, at)) return at;
  }
  return -1;
}

/**
 * Where `pattern` (ASCII) last starts at or before `from`, or -1.
 * @param {Uint8Array} data
 * @param {string} pattern
 * @param {number} [from]
 * @returns {number}
 */
export function lastIndexOfText(data, pattern, from = data.length) {
  const first = pattern.charCodeAt(0);
  for (let at = data.lastIndexOf(first, Math.min(from, data.length - pattern.length)); at >= 0; at = at > 0 ? data.lastIndexOf(first, at - 1) : -1) {
    if (standsAt(data, pattern, at)) return at;
  }
  return -1;
}

function standsAt(data, pattern, at) {
  for (let index = 0; index < pattern.length; index += 1) if (data[at + index] !== pattern.charCodeAt(index)) return false;
  return true;
}

/**
 * Where each `/Type` entry with the name `name` begins (`/Type\s*` and the
 * name), the name followed by a byte `ends` accepts or by the file's end.
 * @param {Uint8Array} data
 * @param {string} name with its "/"
 * @param {(code: number, at: number) => boolean} ends
 * @returns {number[]}
 */
export function typeEntries(data, name, ends) {
  const found = [];
  for (let at = indexOfText(data, name); at >= 0; at = indexOfText(data, name, at + 1)) {
    const after = at + name.length;
    if (after < data.length && !ends(data[after], after)) continue;
    let start = at;
    while (start > 0 && spaces[data[start - 1]]) start -= 1;
    if (start >= 5 && standsAt(data, '/Type', start - 5)) found.push(start - 5);
  }
  return found;
}

/**
 * The definitions "n g obj" of the file, as the expression
 * /(?:^|[^0-9])(\d+)\s+(\d+)\s+obj\b/g finds them in its text: where each
 * match begins (at the byte before the number, but at 0), where its number
 * begins, where it ends past "obj", its number and generation.
 * @param {Uint8Array} data
 * @returns {{index: number, numberAt: number, end: number, number: number, generation: number}[]}
 */
export function objectStarts(data) {
  const found = [];
  // Found by their "j", a rarer byte than "o" in most files' text.
  for (let j = data.indexOf(0x6a, 2); j >= 0; j = data.indexOf(0x6a, j + 1)) {
    const at = j - 2;
    if (data[at] !== 0x6f || data[at + 1] !== 0x62 || (at + 3 < data.length && isWordByte(data[at + 3]))) continue;
    let cursor = at;
    const run = (test) => {
      const end = cursor;
      while (cursor > 0 && test(data[cursor - 1])) cursor -= 1;
      return end - cursor;
    };
    if (run((code) => spaces[code] === 1) === 0) continue;
    const generationEnd = cursor;
    if (run(isDigit) === 0) continue;
    const generationStart = cursor;
    if (run((code) => spaces[code] === 1) === 0) continue;
    const numberEnd = cursor;
    if (run(isDigit) === 0) continue;
    const numberStart = cursor;
    found.push({
      index: numberStart > 0 ? numberStart - 1 : 0,
      numberAt: numberStart,
      end: at + 3,
      number: digitsValue(data, numberStart, numberEnd),
      generation: digitsValue(data, generationStart, generationEnd),
    });
  }
  return found;
}

function digitsValue(data, start, end) {
  // Beyond 15 digits a sum of digits rounds otherwise than the number read from its text.
  if (end - start > 15) return Number(String.fromCharCode(...data.subarray(start, end)));
  let value = 0;
  for (let at = start; at < end; at += 1) value = value * 10 + data[at] - 0x30;
  return value;
}
