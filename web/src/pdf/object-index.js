// The objects of a file found by number, for a repair that reads only the
// few it reaches. One scan finds where each "n g obj" stands; an object
// packed in an object stream is looked for only in the streams that the
// file's cross-reference streams name for it, each inflated when first
// needed. Where those cannot be trusted to name every stream that may hold
// an object, every object stream is read at once, as before.
//
// An object defined more than once is read from its last definition in the
// file, a packed one standing where its object stream starts.
import { indexOfText, isWordByte, lastIndexOfText, objectStarts, typeEntries } from './file-bytes.js';
import { objectStreamContents, packedObjects } from './page-tree-repair.js';
import { ValueKind, fileText, isDelimiter, readValue, skipSpace } from './pdf-syntax.js';
import { packedPlaces } from './xref-streams.js';

/**
 * One definition of an object: its text after "obj" (for a stream, up to
 * the end of its data), and where it stands among all definitions.
 * @typedef {{number: number, generation: number, body: string, order: number[]}} ObjectDefinition
 */

/** The objects of one file, read by number as they are asked for. */
export class ObjectIndex {
  #data;
  /** @type {ReturnType<typeof objectStarts>} */
  #starts;
  /** @type {Map<number, number>} the first and last of `#starts` defining each number */
  #first = new Map();
  #last = new Map();
  /** @type {Map<number, Set<number>> | null} the object streams that may hold each packed object */
  #places = null;
  /** @type {Map<number, number[]>} the definitions of object streams (places in `#starts`), by their number */
  #holders = new Map();
  /** @type {Map<number, Promise<object[]>>} */
  #contents = new Map();
  /** @type {Map<number, {at: number, body: string, sequence: number}[]> | null} every packed object, when all were read */
  #allPacked = null;
  /** @type {Map<number, ObjectDefinition | null>} */
  #read = new Map();
  #largest = 0;

  /**
   * @param {Uint8Array} data the whole file
   * @returns {Promise<ObjectIndex>}
   */
  static async open(data) {
    const index = new ObjectIndex(data);
    await index.#findPackedObjects();
    return index;
  }

  /** @param {Uint8Array} data */
  constructor(data) {
    this.#data = data;
    this.#starts = objectStarts(data);
    this.#starts.forEach(({ number }, at) => {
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
   * `marker` (ASCII) before any later object begins.
   * @param {string} marker
   * @returns {number[]}
   */
  numbersHolding(marker) {
    const numbers = new Set();
    for (let at = indexOfText(this.#data, marker); at >= 0; at = indexOfText(this.#data, marker, at + 1)) {
      const start = this.#startBefore(at);
      if (start >= 0) numbers.add(this.#starts[start].number);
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
      const start = this.#starts[last];
      candidates.push({ at: start.index, sequence: -1, generation: start.generation, body: this.#objectBody(start.end, this.#starts[last + 1]?.index ?? this.#data.length) });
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

  /**
   * An object's text from `start`, after "obj": its value, and its stream's
   * data up to "endstream"; a value that is not one object's alone (one
   * never closed before the next object) is read in the rest of the file.
   */
  #objectBody(start, limit) {
    const data = this.#data;
    let text = fileText(data.subarray(start, limit));
    let value = readValue(text, 0);
    let after = skipSpace(text, value.end);
    if (!value.whole || after + 'stream'.length > text.length) {
      text = fileText(data.subarray(start));
      value = readValue(text, 0);
      after = skipSpace(text, value.end);
    }
    if (value.kind !== ValueKind.dictionary || !text.startsWith('stream', after)) return text.slice(0, Math.min(value.end, limit - start));
    let dataStart = after + 'stream'.length;
    if (text[dataStart] === '\r') dataStart += 1;
    if (text[dataStart] === '\n') dataStart += 1;
    const length = value.entries.get('Length');
    const declared = length?.kind === ValueKind.number ? dataStart + length.value : -1;
    const ending = indexOfText(data, 'endstream', start + (declared >= dataStart ? declared : dataStart));
    return fileText(data.subarray(start, ending < 0 ? data.length : ending + 'endstream'.length));
  }

  async #findPackedObjects() {
    const data = this.#data;
    const types = typeEntries(data, '/ObjStm', (code, at) => isDelimiter(code) || indexOfText(data, 'stream', at) === at);
    for (const found of types) {
      // The objects whose dictionary, up to the next "stream", holds this type.
      const streamAt = lastIndexOfText(data, 'stream', found - 1);
      for (let start = this.#startBefore(found); start >= 0; start -= 1) {
        const { end, number } = this.#starts[start];
        if (end <= streamAt) break;
        if (end > found) continue;
        const list = this.#holders.get(number) ?? [];
        if (!list.includes(start)) list.push(start);
        this.#holders.set(number, list);
      }
    }
    if (this.#holders.size === 0) return;
    const windows = [];
    for (const found of typeEntries(data, '/XRef', (code) => !isWordByte(code))) {
      const start = this.#startBefore(found);
      if (start < 0 || windows.some((window) => window.start === start)) continue;
      const from = this.#starts[start].end;
      windows.push({ start, data: data.subarray(from), text: fileText(data.subarray(from, this.#starts[start + 1]?.index ?? data.length)) });
    }
    const places = windows.length > 0 ? await packedPlaces(windows) : null;
    const named = new Set();
    for (const streams of places?.values() ?? []) for (const stream of streams) named.add(stream);
    if (places && [...this.#holders.keys()].every((number) => named.has(number))) {
      this.#places = places;
      for (const [number, streams] of places) if ([...streams].some((stream) => this.#holders.has(stream))) this.#largest = Math.max(this.#largest, number);
      return;
    }
    // Some object stream is not named where objects are listed: read them all, as the whole file's text.
    this.#allPacked = new Map();
    let sequence = 0;
    for (const { number, at, body } of await packedObjects(data, fileText(data))) {
      this.#allPacked.set(number, [...(this.#allPacked.get(number) ?? []), { at, body, sequence: (sequence += 1) }]);
      this.#largest = Math.max(this.#largest, number);
    }
  }

  async #packedDefinitions(number) {
    if (this.#allPacked) return this.#allPacked.get(number) ?? [];
    const found = [];
    for (const stream of this.#places?.get(number) ?? []) {
      for (const start of this.#holders.get(stream) ?? []) {
        if (!this.#contents.has(start)) this.#contents.set(start, this.#streamContents(this.#starts[start]));
        const held = await this.#contents.get(start);
        held.forEach((object, place) => {
          if (object.number === number) found.push({ at: object.at, body: object.body, sequence: this.#starts[start].index * 1e6 + place });
        });
      }
    }
    return found;
  }

  /** The objects of one object stream, read from its own stretch of the file. */
  async #streamContents({ index, numberAt, end }) {
    const data = this.#data;
    const streamAt = indexOfText(data, 'stream', end);
    if (streamAt < 0) return [];
    // The stretch reaches past the first "endstream" its data may end at.
    const ending = indexOfText(data, 'endstream', streamAt + 'stream'.length + 2);
    const text = fileText(data.subarray(index, ending < 0 ? data.length : ending + 'endstream'.length));
    const held = (await objectStreamContents(data.subarray(index), text, end - index, numberAt - index)) ?? [];
    return held.map((object) => ({ ...object, at: object.at + index }));
  }
}
