// The objects of a file found by number, for a repair that reads only the
// few it reaches. One scan finds where each "n g obj" stands; an object
// packed in an object stream is looked for only in the streams that the
// file's cross-reference streams name for it, each inflated when first
// needed. Where those cannot be trusted to name every stream that may hold
// an object, every object stream is read at once, as before.
//
// An object defined more than once is read from its last definition in the
// file, a packed one standing where its object stream starts.
import { objectStreamContents, packedObjects } from './page-tree-repair.js';
import { ValueKind, readValue, skipSpace, tokenEndClass } from './pdf-syntax.js';
import { packedPlaces } from './xref-streams.js';

const objectStart = /(?:^|[^0-9])(\d+)\s+(\d+)\s+obj\b/g;
// "stream" may follow at once where the dictionary is cut short; the object is then read as one all the same.
const objectStreamType = new RegExp(String.raw`/Type\s*/ObjStm(?=[${tokenEndClass}]|$|stream)`, 'g');
const xrefStreamType = /\/Type\s*\/XRef\b/g;

/**
 * One definition of an object: its text after "obj" (for a stream, up to
 * the end of its data), and where it stands among all definitions.
 * @typedef {{number: number, generation: number, body: string, order: number[]}} ObjectDefinition
 */

/** The objects of one file, read by number as they are asked for. */
export class ObjectIndex {
  #data;
  #text;
  /** @type {RegExpMatchArray[]} */
  #starts;
  /** @type {Map<number, number>} the first and last of `#starts` defining each number */
  #first = new Map();
  #last = new Map();
  /** @type {Map<number, Set<number>> | null} the object streams that may hold each packed object */
  #places = null;
  /** @type {Map<number, RegExpMatchArray[]>} the definitions of object streams, by their number */
  #holders = new Map();
  /** @type {Map<RegExpMatchArray, Promise<object[]>>} */
  #contents = new Map();
  /** @type {Map<number, {at: number, body: string, sequence: number}[]> | null} every packed object, when all were read */
  #allPacked = null;
  /** @type {Map<number, ObjectDefinition | null>} */
  #read = new Map();
  #largest = 0;

  /**
   * @param {Uint8Array} data the whole file
   * @param {string} text the same read with `fileText`
   */
  static async open(data, text) {
    const index = new ObjectIndex(data, text);
    await index.#findPackedObjects();
    return index;
  }

  constructor(data, text) {
    this.#data = data;
    this.#text = text;
    this.#starts = [...text.matchAll(objectStart)];
    this.#starts.forEach((match, at) => {
      const number = Number(match[1]);
      if (!this.#first.has(number)) this.#first.set(number, at);
      this.#last.set(number, at);
      this.#largest = Math.max(this.#largest, number);
    });
  }

  /** The largest number of an object the file defines, packed ones counted. */
  get largestNumber() {
    return this.#largest;
  }

  /**
   * The numbers of the objects whose text, as written in the file, holds
   * `marker` before any later object begins.
   * @param {string} marker
   * @returns {number[]}
   */
  numbersHolding(marker) {
    const numbers = new Set();
    for (let at = this.#text.indexOf(marker); at >= 0; at = this.#text.indexOf(marker, at + 1)) {
      const start = this.#startBefore(at);
      if (start >= 0) numbers.add(Number(this.#starts[start][1]));
    }
    for (const [number, list] of this.#allPacked ?? []) if (list.some(({ body }) => body.includes(marker))) numbers.add(number);
    return [...numbers];
  }

  /**
   * The object's last definition in the file, or null when it has none.
   * @param {number} number
   * @returns {Promise<ObjectDefinition | null>}
   */
  async definition(number) {
    if (this.#read.has(number)) return this.#read.get(number);
    const candidates = [];
    const last = this.#last.get(number);
    if (last !== undefined) {
      const match = this.#starts[last];
      candidates.push({
        at: match.index,
        sequence: -1,
        generation: Number(match[2]),
        body: objectBody(this.#text, match.index + match[0].length, this.#starts[last + 1]?.index ?? this.#text.length),
      });
    }
    for (const packed of await this.#packedDefinitions(number)) candidates.push({ ...packed, generation: 0 });
    // Definitions in the order they stand, a packed one after a direct one at the same place.
    const rank = (candidate) => [candidate.at, candidate.sequence];
    const before = (a, b) => a[0] < b[0] || (a[0] === b[0] && a[1] < b[1]);
    let latest = null;
    for (const candidate of candidates) if (!latest || !before(rank(candidate), rank(latest))) latest = candidate;
    let order = null;
    const first = this.#first.get(number);
    if (first !== undefined) order = [this.#starts[first].index, -1];
    for (const candidate of candidates) if (candidate.sequence >= 0 && (!order || before(rank(candidate), order))) order = rank(candidate);
    const definition = latest && { number, generation: latest.generation, body: latest.body, order };
    this.#read.set(number, definition);
    return definition;
  }

  /** The last of `#starts` that begins at or before `at`, or -1. */
  #startBefore(at) {
    let [low, high] = [0, this.#starts.length - 1];
    let found = -1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (this.#starts[middle].index <= at) {
        found = middle;
        low = middle + 1;
      } else high = middle - 1;
    }
    return found;
  }

  async #findPackedObjects() {
    const text = this.#text;
    const holders = new Set();
    for (const found of text.matchAll(objectStreamType)) {
      // The objects whose dictionary, up to the next "stream", holds this type.
      const streamAt = text.lastIndexOf('stream', found.index - 1);
      for (let start = this.#startBefore(found.index); start >= 0; start -= 1) {
        const match = this.#starts[start];
        if (match.index + match[0].length <= streamAt) break;
        if (match.index + match[0].length > found.index) continue;
        const number = Number(match[1]);
        holders.add(match);
        this.#holders.set(number, [...(this.#holders.get(number) ?? []), match]);
      }
    }
    if (holders.size === 0) return;
    const xrefStarts = [];
    for (const found of text.matchAll(xrefStreamType)) {
      const start = this.#startBefore(found.index);
      if (start >= 0) xrefStarts.push(this.#starts[start].index + this.#starts[start][0].length);
    }
    const places = xrefStarts.length > 0 ? await packedPlaces(this.#data, text, [...new Set(xrefStarts)]) : null;
    const named = new Set();
    for (const streams of places?.values() ?? []) for (const stream of streams) named.add(stream);
    if (places && [...this.#holders.keys()].every((number) => named.has(number))) {
      this.#places = places;
      for (const [number, streams] of places) if ([...streams].some((stream) => this.#holders.has(stream))) this.#largest = Math.max(this.#largest, number);
      return;
    }
    this.#allPacked = new Map();
    let sequence = 0;
    for (const { number, at, body } of await packedObjects(this.#data, text)) {
      this.#allPacked.set(number, [...(this.#allPacked.get(number) ?? []), { at, body, sequence: (sequence += 1) }]);
      this.#largest = Math.max(this.#largest, number);
    }
  }

  async #packedDefinitions(number) {
    if (this.#allPacked) return this.#allPacked.get(number) ?? [];
    const found = [];
    for (const stream of this.#places?.get(number) ?? []) {
      for (const match of this.#holders.get(stream) ?? []) {
        if (!this.#contents.has(match)) this.#contents.set(match, objectStreamContents(this.#data, this.#text, match).then((held) => held ?? []));
        const held = await this.#contents.get(match);
        held.forEach((object, place) => {
          if (object.number === number) found.push({ at: object.at, body: object.body, sequence: match.index * 1e6 + place });
        });
      }
    }
    return found;
  }
}

/** An object's text from after "obj": its value, and its stream's data up to "endstream". */
function objectBody(text, start, limit) {
  const value = readValue(text, start);
  const after = skipSpace(text, value.end);
  if (value.kind !== ValueKind.dictionary || !text.startsWith('stream', after)) return text.slice(start, Math.min(value.end, limit));
  let dataStart = after + 'stream'.length;
  if (text[dataStart] === '\r') dataStart += 1;
  if (text[dataStart] === '\n') dataStart += 1;
  const length = value.entries.get('Length');
  const declared = length?.kind === ValueKind.number ? dataStart + length.value : -1;
  const ending = text.indexOf('endstream', declared >= dataStart ? declared : dataStart);
  const end = ending < 0 ? text.length : ending + 'endstream'.length;
  return text.slice(start, end);
}
