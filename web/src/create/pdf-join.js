// Joins PDFs that the layout wrote into one, byte for byte. A long book is
// laid out in parts of thousands of pages; loading each part into an object
// model, copying every page and saving anew took minutes and several times the
// book's size in memory. The layout writes plain files (one cross-reference
// table, no object streams, no encryption), so the join only renumbers the
// objects of each part past those before it, hangs the parts' page trees under
// one new root, gathers the parts' named destinations (where their internal
// links lead) into the root's name tree and writes one table: streams are
// copied as they are, and only the small dictionaries are read. A file it does not understand is refused
// (null), and the caller joins the slow way.

import { literalEnd } from '../pdf/literal-string.js';

// Bytes and text one to one, each byte a character of the same code: a PDF's
// strings hold any bytes (a title in UTF-16), which must come back unchanged.
// (The decoder named "latin1" reads windows-1252, which changes 80–9F.)
const latin1 = Object.freeze({
  decode(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x2000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x2000));
    return text;
  },
  encode(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  },
});

const isSpace = (byte) => byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09 || byte === 0x0c || byte === 0x00;
const isDelimiter = (byte) => isSpace(byte) || '()<>[]{}/%'.includes(String.fromCharCode(byte));


/**
 * The value of one object, from just after its "n g obj" to the keyword that
 * ends it ("stream" or "endobj"), with every reference "n g R" moved by
 * `shift`; strings and comments are kept as they are. Answers the new text and
 * where the keyword stands, or null when the text ends before it.
 */
function shiftValue(text, shift) {
  let out = '';
  let i = 0;
  let from = 0;
  const reference = /(\d+)(\s+)(\d+)(\s+)R(?=[\s()<>[\]{}/%]|$)/y;
  while (i < text.length) {
    const ch = text[i];
    if (ch === '(') {
      const end = literalEnd(text, i);
      if (end < 0) return null;
      i = end;
    } else if (ch === '<' && text[i + 1] === '<') {
      i += 2;
    } else if (ch === '<') {
      const end = text.indexOf('>', i);
      if (end < 0) return null;
      i = end + 1;
    } else if (ch === '%') {
      const end = text.indexOf('\n', i);
      if (end < 0) return null;
      i = end;
    } else if (ch >= '0' && ch <= '9' && (i === 0 || isDelimiter(text.charCodeAt(i - 1)))) {
      reference.lastIndex = i;
      const found = reference.exec(text);
      if (found) {
        out += `${text.slice(from, i)}${Number(found[1]) + shift}${found[2]}${found[3]}${found[4]}R`;
        i += found[0].length;
        from = i;
      } else {
        i += 1;
      }
    } else if ((ch === 's' || ch === 'e') && (i === 0 || isDelimiter(text.charCodeAt(i - 1))) && /^(stream|endobj)(?=[\s%]|$)/.test(text.slice(i, i + 7))) {
      return { text: out + text.slice(from, i), end: i };
    } else {
      i += 1;
    }
  }
  return null;
}

/** Where the next value from `at` begins (past spaces and comments). */
function skipSpace(text, at) {
  let i = at;
  while (i < text.length) {
    if (isSpace(text.charCodeAt(i))) i += 1;
    else if (text[i] === '%') {
      const end = text.indexOf('\n', i);
      i = end < 0 ? text.length : end + 1;
    } else break;
  }
  return i;
}

/** The end of the value that begins at `at` (a reference "n g R" is one value), or -1 where it does not end. */
function valueEnd(text, at) {
  const ch = text[at];
  if (ch === '(') return literalEnd(text, at);
  if (ch === '<' && text[at + 1] === '<') return itemsEnd(text, at + 2, '>>');
  if (ch === '<') {
    const end = text.indexOf('>', at);
    return end < 0 ? -1 : end + 1;
  }
  if (ch === '[') return itemsEnd(text, at + 1, ']');
  const reference = /\d+\s+\d+\s+R(?=[\s()<>[\]{}/%]|$)/y;
  reference.lastIndex = at;
  if (reference.test(text)) return reference.lastIndex;
  let i = at + 1;
  while (i < text.length && !isDelimiter(text.charCodeAt(i))) i += 1;
  return at < text.length ? i : -1;
}

/** The end of a dictionary's or an array's values from `at`, past its closing `close`. */
function itemsEnd(text, at, close) {
  for (let i = skipSpace(text, at); i < text.length; i = skipSpace(text, i)) {
    if (text.startsWith(close, i)) return i + close.length;
    i = valueEnd(text, i);
    if (i < 0) return -1;
  }
  return -1;
}

/** The values of an array's text, or null when it is no array. */
function arrayItems(text) {
  let i = skipSpace(text, 0);
  if (text[i] !== '[') return null;
  const items = [];
  for (i = skipSpace(text, i + 1); i < text.length && text[i] !== ']'; i = skipSpace(text, i)) {
    const end = valueEnd(text, i);
    if (end < 0) return null;
    items.push(text.slice(i, end));
    i = end;
  }
  return i < text.length ? items : null;
}

/** The entries of a dictionary's text by key (without its "/"), or null when it is no dictionary. */
function dictionaryEntries(text) {
  let i = skipSpace(text, 0);
  if (!text.startsWith('<<', i)) return null;
  const entries = new Map();
  for (i = skipSpace(text, i + 2); !text.startsWith('>>', i); i = skipSpace(text, i)) {
    if (text[i] !== '/') return null;
    const keyEnd = valueEnd(text, i);
    const at = skipSpace(text, keyEnd);
    const end = valueEnd(text, at);
    if (end < 0) return null;
    if (!entries.has(text.slice(i + 1, keyEnd))) entries.set(text.slice(i + 1, keyEnd), text.slice(at, end));
    i = end;
  }
  return entries;
}

const escapes = Object.freeze({ n: '\n', r: '\r', t: '\t', b: '\b', f: '\f' });

/** The bytes (as text) of a string, literal or hexadecimal; null for another value. */
function stringBytes(token) {
  if (token[0] === '<') {
    const digits = token.slice(1, -1).replace(/\s+/g, '');
    if (!/^[0-9a-fA-F]*$/.test(digits)) return null;
    let bytes = '';
    for (let i = 0; i < digits.length; i += 2) bytes += String.fromCharCode(parseInt(digits.slice(i, i + 2).padEnd(2, '0'), 16));
    return bytes;
  }
  if (token[0] !== '(') return null;
  return token.slice(1, -1).replace(/\\(\r\n|[\r\n]|[0-7]{1,3}|.)/gs, (_, escaped) => {
    if (/^[\r\n]/.test(escaped)) return '';
    if (/^[0-7]/.test(escaped)) return String.fromCharCode(parseInt(escaped, 8) & 0xff);
    return escapes[escaped] ?? escaped;
  });
}

const hexString = (bytes) => `<${Array.from(bytes, (ch) => ch.charCodeAt(0).toString(16).padStart(2, '0')).join('')}>`;

/**
 * A part's named destinations, where its links lead: the name tree of its
 * catalog's /Names /Dests (the layout writes no other kind). Each is added to
 * `found` (name bytes to the value's text, references moved by `shift`)
 * unless a name already stands there. False when they cannot be read.
 */
function addDestinations(part, catalog, shift, found) {
  const seen = new Set();
  // A value given by reference is read from its object; each object once, as trees can loop.
  const resolved = (value) => {
    const reference = /^(\d+)\s+\d+\s+R$/.exec(value);
    if (!reference) return value;
    const n = Number(reference[1]) - shift;
    if (seen.has(n) || !part.objects.has(n)) return null;
    seen.add(n);
    return objectParts(part, n, shift)?.value ?? null;
  };
  const addTree = (value) => {
    const node = dictionaryEntries(resolved(value) ?? '');
    if (!node) return false;
    const names = node.has('Names') ? arrayItems(resolved(node.get('Names')) ?? '') : [];
    if (!names || names.length % 2) return false;
    for (let i = 0; i < names.length; i += 2) {
      const name = stringBytes(names[i]);
      if (name === null) return false;
      if (!found.has(name)) found.set(name, names[i + 1]);
    }
    const kids = node.has('Kids') ? arrayItems(resolved(node.get('Kids')) ?? '') : [];
    return Boolean(kids) && kids.every(addTree);
  };
  const entries = dictionaryEntries(catalog);
  if (!entries) return false;
  if (entries.has('Names')) {
    const names = dictionaryEntries(resolved(entries.get('Names')) ?? '');
    if (!names || (names.has('Dests') && !addTree(names.get('Dests')))) return false;
  }
  return true;
}

/** A part's objects, found through its cross-reference table. */
function readPart(bytes) {
  const tail = latin1.decode(bytes.subarray(Math.max(0, bytes.length - 1024)));
  const start = /startxref\s+(\d+)\s+%%EOF\s*$/.exec(tail);
  if (!start) return null;
  const xrefAt = Number(start[1]);
  const head = latin1.decode(bytes.subarray(xrefAt, Math.min(bytes.length, xrefAt + 64)));
  const section = /^xref\s+0\s+(\d+)\s/.exec(head);
  if (!section) return null;
  const count = Number(section[1]);
  const entriesAt = xrefAt + section[0].length;
  const table = latin1.decode(bytes.subarray(entriesAt, entriesAt + count * 20));
  const offsets = [];
  for (let n = 0; n < count; n++) {
    const entry = table.slice(n * 20, n * 20 + 20);
    if (!/^\d{10} \d{5} [nf]/.test(entry)) return null;
    offsets.push(entry[17] === 'n' ? Number(entry.slice(0, 10)) : null);
  }
  const trailer = latin1.decode(bytes.subarray(entriesAt + count * 20, bytes.length));
  if (/\/(Encrypt|Prev|XRefStm)\b/.test(trailer)) return null;
  const root = /\/Root\s+(\d+)\s+0\s+R/.exec(trailer);
  const info = /\/Info\s+(\d+)\s+0\s+R/.exec(trailer);
  if (!root) return null;
  // Objects are written one after the other: each runs to the next one, the last to the table.
  const order = offsets.map((offset, n) => [offset, n]).filter(([offset]) => offset !== null).sort((a, b) => a[0] - b[0]);
  const objects = new Map();
  for (let k = 0; k < order.length; k++) {
    const [offset, n] = order[k];
    const end = k + 1 < order.length ? order[k + 1][0] : xrefAt;
    if (offset >= end || end > bytes.length) return null;
    objects.set(n, { start: offset, end });
  }
  return { bytes, count, objects, root: Number(root[1]), info: info ? Number(info[1]) : null };
}

/** One object of a part: its value's text (references moved) and the bytes from its closing keyword on (a stream, "endobj"). */
function objectParts(part, n, shift) {
  const { start, end } = part.objects.get(n);
  // Only the value is read: a stream's data is never decoded. Most values are
  // short; a long one (a font's widths, a tree of many kids) is read whole.
  for (let size = 512; ; size *= 8) {
    const stop = Math.min(end, start + size);
    const head = latin1.decode(part.bytes.subarray(start, stop));
    const opening = /^\s*(\d+)\s+(\d+)\s+obj(?=[\s<[(/%]|$)/.exec(head);
    if (!opening || Number(opening[1]) !== n) return null;
    const value = shiftValue(head.slice(opening[0].length), shift);
    if (value) return { value: value.text, rest: part.bytes.subarray(start + opening[0].length + value.end, end), generation: opening[2] };
    if (stop === end) return null;
  }
}

/**
 * PDFs written by the layout joined into one, their pages in order; null when
 * one of them is not of that plain kind.
 * @param {Uint8Array[]} pdfs
 * @returns {Uint8Array|null}
 */
export function joinPlainPdfs(pdfs) {
  const parts = [];
  for (const bytes of pdfs) {
    const part = readPart(bytes);
    if (!part) return null;
    parts.push(part);
  }
  const chunks = [];
  let length = 0;
  const push = (chunk) => {
    chunks.push(chunk);
    length += chunk.length;
  };
  const offsets = [null];
  let version = '1.3';
  for (const { bytes } of parts) {
    const header = /^%PDF-(\d\.\d)/.exec(latin1.decode(bytes.subarray(0, 16)));
    if (!header) return null;
    if (header[1] > version) version = header[1];
  }
  push(latin1.encode(`%PDF-${version}\n`));
  // The binary comment that tells readers the file holds binary data.
  push(new Uint8Array([0x25, 0xff, 0xff, 0xff, 0xff, 0x0a]));
  let shift = 0;
  const total = parts.reduce((sum, part) => sum + part.count - 1, 0);
  const pagesNumber = total + 1;
  const catalogNumber = total + 2;
  const trees = [];
  /** @type {Map<string, string>} the parts' named destinations, the first part's where two share a name */
  const destinations = new Map();
  let pageCount = 0;
  let info = null;
  for (const part of parts) {
    const catalog = objectParts(part, part.root, 0);
    const pages = catalog && /\/Pages\s+(\d+)\s+0\s+R/.exec(catalog.value);
    if (!pages) return null;
    const tree = Number(pages[1]);
    if (!addDestinations(part, objectParts(part, part.root, shift).value, shift, destinations)) return null;
    for (let n = 1; n < part.count; n++) {
      if (!part.objects.has(n)) {
        offsets.push(null);
        continue;
      }
      const object = objectParts(part, n, shift);
      if (!object) return null;
      let value = object.value;
      if (n === tree) {
        const count = /\/Count\s+(\d+)/.exec(value);
        if (!count || !/^\s*<</.test(value)) return null;
        pageCount += Number(count[1]);
        value = value.replace(/^(\s*)<</, `$1<<\n/Parent ${pagesNumber} 0 R`);
        trees.push(n + shift);
      }
      offsets.push(length);
      push(latin1.encode(`${n + shift} ${object.generation} obj${/^\s/.test(value) ? '' : ' '}${value}`));
      push(object.rest);
    }
    if (info === null && part.info !== null) info = part.info + shift;
    shift += part.count - 1;
  }
  offsets.push(length);
  push(latin1.encode(`${pagesNumber} 0 obj\n<<\n/Type /Pages\n/Count ${pageCount}\n/Kids [${trees.map((n) => `${n} 0 R`).join(' ')}]\n>>\nendobj\n`));
  offsets.push(length);
  const namesNumber = catalogNumber + 1;
  push(latin1.encode(`${catalogNumber} 0 obj\n<<\n/Type /Catalog\n/Pages ${pagesNumber} 0 R\n${destinations.size ? `/Names ${namesNumber} 0 R\n` : ''}>>\nendobj\n`));
  if (destinations.size) {
    // One leaf of the names in the order of their bytes, as readers look them up.
    const names = [...destinations.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    const limits = `[${hexString(names[0])} ${hexString(names[names.length - 1])}]`;
    offsets.push(length);
    push(latin1.encode(`${namesNumber} 0 obj\n<<\n/Dests <<\n/Limits ${limits}\n/Names [\n${names.map((name) => `${hexString(name)} ${destinations.get(name)}\n`).join('')}]\n>>\n>>\nendobj\n`));
  }
  const xrefAt = length;
  let table = `xref\n0 ${offsets.length}\n0000000000 65535 f \n`;
  for (const offset of offsets.slice(1)) table += offset === null ? '0000000000 00000 f \n' : `${String(offset).padStart(10, '0')} 00000 n \n`;
  table += `trailer\n<<\n/Size ${offsets.length}\n/Root ${catalogNumber} 0 R\n${info !== null ? `/Info ${info} 0 R\n` : ''}>>\nstartxref\n${xrefAt}\n%%EOF\n`;
  push(latin1.encode(table));
  const joined = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    joined.set(chunk, at);
    at += chunk.length;
  }
  return joined;
}
