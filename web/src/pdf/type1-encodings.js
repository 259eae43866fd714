// The built-in encodings of the Type 1 font programs embedded in a PDF:
// which glyph name each character code draws. A font without an encoding of
// its own in the document (TeX's fonts, as pdfTeX writes them) keeps its
// glyph names only there, and PDF.js does not hand them to the page.

const latin1 = new TextDecoder('latin1');

/** Index of `pattern` (bytes) in `bytes` from `from`, or -1. */
function indexOf(bytes, pattern, from = 0) {
  const first = pattern[0];
  for (let at = bytes.indexOf(first, from); at >= 0 && at <= bytes.length - pattern.length; at = bytes.indexOf(first, at + 1)) {
    let match = true;
    for (let step = 1; step < pattern.length && match; step += 1) match = bytes[at + step] === pattern[step];
    if (match) return at;
  }
  return -1;
}

const ascii = (text) => Uint8Array.from(text, (char) => char.charCodeAt(0));
const length1Key = ascii('/Length1');
const streamKey = ascii('stream');

/** The value of /Length in a stream dictionary: a number, or a reference to an object holding one. */
function streamLength(bytes, dict) {
  const direct = /\/Length\s+(\d+)(?!\s+\d+\s+R)/.exec(dict);
  if (direct) return Number(direct[1]);
  const reference = /\/Length\s+(\d+)\s+(\d+)\s+R/.exec(dict);
  if (!reference) return -1;
  const header = ascii(`${reference[1]} ${reference[2]} obj`);
  for (let at = indexOf(bytes, header); at >= 0; at = indexOf(bytes, header, at + 1)) {
    const before = at === 0 ? 0x0a : bytes[at - 1];
    if (before !== 0x0a && before !== 0x0d && before !== 0x20) continue;
    const value = /^\s*(\d+)/.exec(latin1.decode(bytes.subarray(at + header.length, at + header.length + 32)));
    return value ? Number(value[1]) : -1;
  }
  return -1;
}

async function inflate(data) {
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/** The font name and code → glyph name table of a Type 1 program's clear-text part. */
function parseClearText(text) {
  const name = /\/FontName\s*\/([^\s/[\]{}()<>]+)/.exec(text)?.[1];
  if (!name || !/\/Encoding\s+\d+\s+array/.test(text)) return null;
  const names = [];
  for (const [, code, glyph] of text.matchAll(/dup\s+(\d+)\s*\/([^\s/[\]{}()<>]+)\s+put/g)) {
    if (Number(code) < 256) names[Number(code)] = glyph;
  }
  return { name, names };
}

/**
 * The built-in encodings of every embedded Type 1 font program of a file.
 * Streams that cannot be read (another filter, encryption) are left out.
 * @param {Uint8Array} bytes the whole PDF file
 * @returns {Promise<Map<string, string[]>>} font name (with its subset tag) → glyph name per code
 */
export async function readType1Encodings(bytes) {
  const encodings = new Map();
  for (let at = indexOf(bytes, length1Key); at >= 0; at = indexOf(bytes, length1Key, at + 1)) {
    try {
      const open = bytes.lastIndexOf(0x3c, at);
      const begin = indexOf(bytes, streamKey, at);
      if (open < 1 || begin < 0 || begin - at > 512) continue;
      const dict = latin1.decode(bytes.subarray(open - 1, begin));
      if (!/\/Length2\b/.test(dict)) continue;
      const filter = /\/Filter\s*\/(\w+)/.exec(dict)?.[1];
      if (filter && filter !== 'FlateDecode') continue;
      const clearLength = Number(/\/Length1\s+(\d+)/.exec(dict)?.[1] ?? 0);
      const length = streamLength(bytes, dict);
      let start = begin + streamKey.length;
      if (bytes[start] === 0x0d) start += 1;
      if (bytes[start] === 0x0a) start += 1;
      if (length <= 0 || start + length > bytes.length) continue;
      const data = bytes.subarray(start, start + length);
      const program = filter ? await inflate(data) : data;
      const found = parseClearText(latin1.decode(program.subarray(0, clearLength || program.length)));
      if (found) encodings.set(found.name, found.names);
    } catch {
      // An unreadable stream tells nothing.
    }
  }
  return encodings;
}
