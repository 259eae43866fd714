// A file whose page tree is broken (its root lost in a damaged stretch, a
// root that is a page itself, a list of kids that is no list) still holds
// its pages as objects of their own. PDF.js rebuilds a broken cross-reference
// table but never the page tree, so such a file shows no page at all. Given
// a new tree over the page objects found in the file, in the order they
// appear, PDF.js reads each page that is itself intact.

import { joinedBytes } from '../core/bytes.js';
import { ValueKind, entryText, fileText, readValue, textBytes, tokenEndClass } from './pdf-syntax.js';

/** The delimiters and white space that end a PDF name or keyword. */
const nameEnd = String.raw`(?=[${tokenEndClass}]|$)`;
const objectStart = /(?:^|[^0-9])(\d+)\s+(\d+)\s+obj\b/g;
const pageType = new RegExp(String.raw`/Type\s*/Page${nameEnd}`);

/**
 * The file with a new page tree and catalog appended as an update of the
 * file, every page object it holds a kid of the new tree; earlier bytes are
 * unchanged. A page held in a compressed object stream is written out again
 * in the update, as the file's own table of such objects may be what is
 * damaged.
 * @param {Uint8Array} data the whole file
 * @returns {Promise<Uint8Array | null>} null when the file holds no page object
 */
export async function withRebuiltPageTree(data) {
  const text = fileText(data);
  const trailer = lastTrailer(text);
  // The streams of an encrypted file cannot be read here, and a page copied
  // out of one would have its strings decrypted as an object of its own.
  const packed = /\/Encrypt\b/.test(trailer) ? [] : await packedObjects(data, text);
  const pages = pageObjects(text, packed);
  if (pages.length === 0) return null;
  const largest = packed.reduce((most, { number }) => Math.max(most, number), largestObjectNumber(text));
  const size = Math.max(largest + 1, Number(/\/Size\s+(\d+)/.exec(trailer)?.[1] ?? 0));
  const tree = size;
  const catalog = size + 1;
  const kids = pages.map(({ number, generation }) => `${number} ${generation} R`).join(' ');
  const copies = pages.filter((page) => page.body !== undefined);
  const objects = [
    ...copies.map(({ number, body }) => `${number} 0 obj\n${body}\nendobj\n`),
    `${tree} 0 obj\n<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>\nendobj\n`,
    `${catalog} 0 obj\n<< /Type /Catalog /Pages ${tree} 0 R >>\nendobj\n`,
  ];
  let at = data.length + 1;
  const offsets = objects.map((object) => {
    const offset = at;
    at += object.length;
    return offset;
  });
  const copyOffsets = new Map(copies.map(({ number }, index) => [number, offsets[index]]));
  const entry = (offset, generation = 0) => `${String(offset).padStart(10, '0')} ${String(generation).padStart(5, '0')} n \n`;
  // The pages are listed where they really are: a damaged table may point
  // elsewhere.
  const pageEntries = pages
    .map(({ number, generation, at: offset }) => `${number} 1\n${entry(copyOffsets.get(number) ?? offset, generation)}`)
    .join('');
  // An encrypted file stays encrypted: the new trailer names the same
  // encryption and identifier, and the new objects hold no strings.
  const kept = ['Encrypt', 'ID'].map((key) => entryText(trailer, key)).filter(Boolean);
  const previous = startOfLastXref(text);
  const update = [
    '\n',
    ...objects,
    `xref\n0 1\n0000000000 65535 f \n${pageEntries}${tree} 2\n${offsets.slice(copies.length).map((offset) => entry(offset)).join('')}`,
    `trailer\n<< /Size ${catalog + 1} /Root ${catalog} 0 R ${kept.join(' ')}${previous === null ? '' : ` /Prev ${previous}`} >>\n`,
    `startxref\n${at}\n%%EOF\n`,
  ].join('');
  return joinedBytes([data, textBytes(update)]);
}

/**
 * An object held in a compressed object stream: its number, the offset of
 * the stream's own number in the file, and its text.
 * @typedef {{number: number, at: number, body: string}} PackedObject
 */

/**
 * The page objects of the file in the order they appear; of an object
 * defined more than once, the last definition, as a reader takes it. The
 * objects of an object stream are defined where the stream is, in their
 * order in it.
 * @param {string} text the file as Latin-1
 * @param {PackedObject[]} [packed] the objects of the file's object streams
 * @returns {{number: number, generation: number, at: number, body?: string}[]} `at`: the offset of the object's
 *   number (of its stream's, for a packed one); `body`: the text of a packed page
 */
export function pageObjects(text, packed = []) {
  /** @type {{number: number, generation: number, at: number, page: boolean, body?: string}[]} */
  const definitions = [];
  const starts = [...text.matchAll(objectStart)];
  starts.forEach((match, index) => {
    const bodyStart = match.index + match[0].length;
    const bodyEnd = Math.min(...[text.indexOf('endobj', bodyStart), starts[index + 1]?.index ?? -1].filter((at) => at >= 0), text.length);
    const body = text.slice(bodyStart, bodyEnd);
    // A page is a dictionary, never a stream; another object's dictionary
    // merely naming the page type (a stream's) is no page.
    const page = isPage(body) && !/\bstream\b/.test(body);
    definitions.push({ number: Number(match[1]), generation: Number(match[2]), at: match.index + match[0].indexOf(match[1]), page });
  });
  for (const { number, at, body } of packed) definitions.push({ number, generation: 0, at, page: isPage(body), body: body.trim() });
  // Stable: the objects of a stream come after the stream's own definition, in their order.
  definitions.sort((a, b) => a.at - b.at);
  /** @type {Map<number, (typeof definitions)[number]>} */
  const latest = new Map();
  for (const definition of definitions) {
    latest.delete(definition.number);
    latest.set(definition.number, definition);
  }
  return [...latest.values()].filter((object) => object.page).map(({ page, ...object }) => object);
}

function isPage(body) {
  const dictionary = body.split(/\bstream\b/, 1)[0];
  return /^\s*<</.test(body) && pageType.test(dictionary) && !/\/Kids\b/.test(dictionary);
}

const objectStreamType = new RegExp(String.raw`/Type\s*/ObjStm${nameEnd}`);
/** Deflate alone: streams with other filters or a predictor are not read here. */
const deflated = new RegExp(String.raw`/Filter\s*(?:/FlateDecode|\[\s*/FlateDecode\s*\])${nameEnd}`);

/**
 * The objects held in the file's compressed object streams (/Type /ObjStm,
 * deflated). A stream that cannot be read gives what was inflated of it
 * before the fault; one that cannot be read at all gives nothing.
 * @param {Uint8Array} data the whole file
 * @param {string} text the same as Latin-1
 * @returns {Promise<PackedObject[]>}
 */
export async function packedObjects(data, text) {
  const found = [];
  for (const match of text.matchAll(objectStart)) {
    const held = await objectStreamContents(data, text, match.index + match[0].length, match.index + match[0].indexOf(match[1]));
    if (held === undefined) break;
    found.push(...held);
  }
  return found;
}

/**
 * The objects held in one object stream, whose dictionary begins at
 * `dictionaryStart` (after "obj") and whose number stands at `at`: none when
 * it is no deflated object stream, undefined when no stream follows anywhere
 * after it.
 * @param {Uint8Array} data the whole file
 * @param {string} text the same as Latin-1
 * @param {number} dictionaryStart
 * @param {number} at
 * @returns {Promise<PackedObject[] | undefined>}
 */
export async function objectStreamContents(data, text, dictionaryStart, at) {
  const found = [];
  const streamAt = text.indexOf('stream', dictionaryStart);
  if (streamAt < 0) return undefined;
  const dictionary = text.slice(dictionaryStart, streamAt);
  if (!objectStreamType.test(dictionary) || /\bendobj\b/.test(dictionary)) return found;
  if (!deflated.test(dictionary) || /\/DecodeParms\b/.test(dictionary)) return found;
  const first = Number(/\/First\s+(\d+)/.exec(dictionary)?.[1]);
  const count = Number(/\/N\s+(\d+)/.exec(dictionary)?.[1]);
  if (!Number.isInteger(first) || !Number.isInteger(count)) return found;
  let bodyStart = streamAt + 'stream'.length;
  if (text[bodyStart] === '\r') bodyStart += 1;
  if (text[bodyStart] === '\n') bodyStart += 1;
  const declared = /\/Length\s+(\d+)(?!\s+\d+\s+R)/.exec(dictionary);
  const ending = text.indexOf('endstream', bodyStart);
  const bodyEnd = declared ? bodyStart + Number(declared[1]) : ending < 0 ? text.length : ending;
  const inflated = fileText(await inflatedAsFarAsItGoes(data.subarray(bodyStart, Math.min(bodyEnd, data.length))));
  const header = inflated.slice(0, first).trim().split(/\s+/).map(Number);
  for (let index = 0; index < count && 2 * index + 1 < header.length; index += 1) {
    const [number, offset] = [header[2 * index], header[2 * index + 1]];
    const next = 2 * index + 2 < header.length && index + 1 < count ? header[2 * index + 3] : inflated.length - first;
    if (!Number.isInteger(number) || !Number.isInteger(offset) || !(next >= offset) || first + offset > inflated.length) continue;
    found.push({ number, at, body: inflated.slice(first + offset, first + next) });
  }
  return found;
}

/** Inflates a deflated stream, keeping what came out before any fault in it. */
export async function inflatedAsFarAsItGoes(bytes) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
  const parts = [];
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      parts.push(value);
    }
  } catch {
    // A truncated or damaged stream: what came out so far stands.
  }
  return joinedBytes(parts);
}

/** The largest object number defined in the file's text. */
export function largestObjectNumber(text) {
  let largest = 0;
  for (const match of text.matchAll(objectStart)) largest = Math.max(largest, Number(match[1]));
  return largest;
}

/**
 * The dictionary of the file's last trailer: after the keyword, or that of
 * its last cross-reference stream, whichever comes later.
 */
export function lastTrailer(text) {
  const keyword = text.lastIndexOf('trailer');
  const streams = [...text.matchAll(/\/Type\s*\/XRef\b/g)];
  const stream = streams.at(-1)?.index ?? -1;
  if (keyword < 0 && stream < 0) return '';
  if (stream > keyword) {
    const start = text.lastIndexOf('obj', stream);
    const end = text.indexOf('stream', stream);
    return text.slice(start, end < 0 ? text.length : end);
  }
  const dictionary = readValue(text, keyword + 'trailer'.length);
  if (dictionary.kind === ValueKind.dictionary && dictionary.whole) return text.slice(keyword, dictionary.end);
  // A damaged trailer: up to its first ">>", where its keys may still be found.
  const end = text.indexOf('>>', keyword);
  return text.slice(keyword, end < 0 ? text.length : end);
}

/**
 * Where the file's last cross-reference section starts, when that offset is plausible.
 * @param {string} text the file's text, or its end (its last 1024 characters at least)
 * @param {number} [length] the file's length, where `text` is its end
 * @returns {number | null}
 */
export function startOfLastXref(text, length = text.length) {
  const match = /startxref\s+(\d+)\s*%%EOF\s*$/.exec(text.slice(-1024));
  if (!match) return null;
  const offset = Number(match[1]);
  return offset > 0 && offset < length ? offset : null;
}
