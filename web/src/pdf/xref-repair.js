// A file whose cross-reference table points beside its objects, or one of
// whose streams is framed wrongly, opens in PDF.js, but the page that needs
// such an object fails. PDF.js rebuilds a table it cannot trust from the
// objects it finds in the file; so the file is handed to it again with an
// ending whose table must be rebuilt. Two faults its rebuilding cannot mend
// are mended first, by writing the object out again after the file's own
// bytes: an object whose header is garbled (its number unreadable where the
// table points), and a stream never closed by "endstream" whose length is
// given.

import { joinedBytes } from '../core/bytes.js';
import { entryText, fileText, textBytes } from './pdf-syntax.js';
import { lastTrailer } from './page-tree-repair.js';

const objectStart = /(?:^|[^0-9])(\d+)\s+(\d+)\s+obj\b/g;
/** A header whose number is garbled: any word where the number stands. */
const garbledHeader = /^\s*[^\s\d<>[\]()/%]\S*\s+(\d+)\s+obj\b/;
const tableEntry = /(\d{10})\s(\d{5})\s([nf])/y;

/**
 * The in-use entries of the file's cross-reference tables (not streams):
 * object number → its offset and generation; a later table overrides.
 * @param {string} text
 * @returns {Map<number, {offset: number, generation: number}>}
 */
export function tableEntries(text) {
  const entries = new Map();
  for (const table of text.matchAll(/(?:^|[\s>])xref\s+/g)) {
    let at = table.index + table[0].length;
    for (;;) {
      const section = /(\d+)\s+(\d+)\s+/y;
      section.lastIndex = at;
      const found = section.exec(text);
      if (!found) break;
      at = section.lastIndex;
      const [first, count] = [Number(found[1]), Number(found[2])];
      for (let index = 0; index < count; index += 1) {
        tableEntry.lastIndex = at;
        const entry = tableEntry.exec(text);
        if (!entry) break;
        at = tableEntry.lastIndex;
        while (at < text.length && /\s/.test(text[at])) at += 1;
        if (entry[3] === 'n') entries.set(first + index, { offset: Number(entry[1]), generation: Number(entry[2]) });
      }
    }
  }
  return entries;
}

/**
 * The file with the mended objects after it and an ending that points to
 * no table, so that PDF.js rebuilds its table from the objects it finds;
 * later definitions win there, so a mended object replaces its damaged one.
 * @param {Uint8Array} data the whole file
 * @returns {Uint8Array}
 */
export function withRebuiltXref(data) {
  const text = fileText(data);
  const headers = [...text.matchAll(objectStart)].map((match) => ({
    number: Number(match[1]),
    generation: Number(match[2]),
    at: match.index + match[0].indexOf(match[1]),
    bodyStart: match.index + match[0].length,
  }));
  const defined = new Set(headers.map(({ number }) => number));
  /** @type {Array<{number: number, generation: number, body: Uint8Array}>} */
  const mended = [];
  for (const [number, { offset, generation }] of tableEntries(text)) {
    if (defined.has(number) || offset <= 0 || offset >= text.length) continue;
    const found = garbledHeader.exec(text.slice(offset, offset + 64));
    if (!found || Number(found[1]) !== generation) continue;
    const bodyStart = offset + found[0].length;
    const body = objectBody(data, text, bodyStart, nextHeader(headers, bodyStart));
    if (body) mended.push({ number, generation, body });
  }
  headers.forEach((header, index) => {
    const end = headers[index + 1]?.at ?? text.length;
    const body = unclosedStream(data, text, header.bodyStart, end);
    if (body) mended.push({ number: header.number, generation: header.generation, body });
  });
  const trailer = lastTrailer(text);
  const kept = ['Root', 'Info', 'Encrypt', 'ID'].map((key) => entryText(trailer, key)).filter(Boolean);
  const parts = [data, textBytes('\n')];
  for (const { number, generation, body } of mended) parts.push(textBytes(`${number} ${generation} obj\n`), body, textBytes('\nendobj\n'));
  const tail = joinedBytes(parts);
  // The ending points at the trailer's keyword, where no table begins.
  const ending = `trailer\n<< ${kept.join(' ')} >>\nstartxref\n${tail.length}\n%%EOF\n`;
  return joinedBytes([tail, textBytes(ending)]);
}

function nextHeader(headers, at) {
  return headers.find((header) => header.at > at)?.at ?? Infinity;
}

/**
 * The bytes of an object's body from `start` to its "endobj" (or the next
 * object), with a stream never closed closed after its given length.
 */
function objectBody(data, text, start, limit) {
  const endobj = text.indexOf('endobj', start);
  const end = Math.min(endobj < 0 ? text.length : endobj, limit, text.length);
  return unclosedStream(data, text, start, end) ?? data.subarray(start, end);
}

/**
 * The body of an object holding a stream that no "endstream" closes before
 * `end`, its dictionary and its given length of data then closed; null for
 * any other object.
 */
function unclosedStream(data, text, start, end) {
  const streamAt = text.indexOf('stream', start);
  if (streamAt < 0 || streamAt >= end) return null;
  const dictionary = text.slice(start, streamAt);
  if (/\bendobj\b/.test(dictionary) || !/^\s*<</.test(dictionary)) return null;
  let dataStart = streamAt + 'stream'.length;
  if (text[dataStart] === '\r') dataStart += 1;
  if (text[dataStart] === '\n') dataStart += 1;
  if (text.slice(dataStart, end).includes('endstream')) return null;
  const length = streamLength(text, dictionary);
  if (!(length >= 0) || dataStart + length > data.length) return null;
  return joinedBytes([data.subarray(start, dataStart), data.subarray(dataStart, dataStart + length), textBytes('\nendstream')]);
}

/** The stream's given length: a number, or a reference to an object holding one. */
function streamLength(text, dictionary) {
  const direct = /\/Length\s+(\d+)(?!\s+\d+\s+R)/.exec(dictionary);
  if (direct) return Number(direct[1]);
  const reference = /\/Length\s+(\d+)\s+(\d+)\s+R/.exec(dictionary);
  if (!reference) return NaN;
  const held = new RegExp(String.raw`(?:^|[^0-9])${reference[1]}\s+${reference[2]}\s+obj\s*(\d+)\s*endobj`).exec(text);
  return held ? Number(held[1]) : NaN;
}
