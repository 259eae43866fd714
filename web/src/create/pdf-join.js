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

import { arrayItems, dictionaryEntries, isDelimiter, skipSpace, stringBytes, tokenEndClass, valueEnd, whiteSpaceClass } from '../pdf/pdf-syntax.js';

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

/** A reference "n g R", its white space kept; sticky, so set `lastIndex` first. */
const reference = new RegExp(String.raw`(\d+)([${whiteSpaceClass}]+)(\d+)([${whiteSpaceClass}]+)R(?=[${tokenEndClass}]|$)`, 'y');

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
  while (i < text.length) {
    const ch = text[i];
    if (ch === '(' || (ch === '<' && text[i + 1] !== '<')) {
      const end = valueEnd(text, i);
      if (end < 0) return null;
      i = end;
    } else if (ch === '<') {
      i += 2;
    } else if (ch === '%') {
      i = skipSpace(text, i);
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

/** The texts of the values of an array's text, or null when it is no whole array. */
function arrayTexts(text) {
  return arrayItems(text)?.map((item) => text.slice(item.start, item.end)) ?? null;
}

/** The texts of the values of a dictionary's text by key (without its "/"), or null when it is no whole dictionary. */
function dictionaryTexts(text) {
  const entries = dictionaryEntries(text);
  return entries && new Map(Array.from(entries, ([key, value]) => [key, text.slice(value.start, value.end)]));
}

/** The bytes (as text) of a string, literal or hexadecimal; null for another value. */
function stringText(token) {
  const string = stringBytes(token, 0);
  return string && latin1.decode(string.bytes);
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
    const node = dictionaryTexts(resolved(value) ?? '');
    if (!node) return false;
    const names = node.has('Names') ? arrayTexts(resolved(node.get('Names')) ?? '') : [];
    if (!names || names.length % 2) return false;
    for (let i = 0; i < names.length; i += 2) {
      const name = stringText(names[i]);
      if (name === null) return false;
      if (!found.has(name)) found.set(name, names[i + 1]);
    }
    const kids = node.has('Kids') ? arrayTexts(resolved(node.get('Kids')) ?? '') : [];
    return Boolean(kids) && kids.every(addTree);
  };
  const entries = dictionaryTexts(catalog);
  if (!entries) return false;
  if (entries.has('Names')) {
    const names = dictionaryTexts(resolved(entries.get('Names')) ?? '');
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
    const catalog = objectParts(part, part.root, shift);
    const pages = catalog && /\/Pages\s+(\d+)\s+0\s+R/.exec(catalog.value);
    if (!pages) return null;
    const tree = Number(pages[1]) - shift;
    if (!addDestinations(part, catalog.value, shift, destinations)) return null;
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
    const names = [...destinations.keys()].sort();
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
