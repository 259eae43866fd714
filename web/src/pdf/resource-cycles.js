// A form may draw a tiling pattern whose cell draws that same form again,
// through their resources. A reader draws such a loop once round and stops;
// PDF.js builds the pattern's drawing anew each time round, so the page
// never finishes and fills memory until its time runs out. Such a file is
// opened with an update in which each reference that closes a loop names an
// empty form or pattern instead: the page draws all that lies outside the
// loop, and the loop once.
import { joinedBytes } from '../core/bytes.js';
import { largestObjectNumber, lastTrailer, packedObjects, startOfLastXref } from './page-tree-repair.js';
import { ValueKind, entryText, fileText, readValue, skipSpace, textBytes } from './pdf-syntax.js';

const objectStart = /(?:^|[^0-9])(\d+)\s+(\d+)\s+obj\b/g;
/** A loop needs a tiling pattern, whose dictionary is never packed in an object stream. */
const tilingMarker = '/PatternType';

/**
 * The file with the loops of forms and tiling patterns in its resources
 * broken, or null when it has none (or is encrypted, or names no root).
 * @param {Uint8Array} data the whole file, left as it is
 * @returns {Promise<Uint8Array | null>} a new array: the file followed by the update
 */
export async function withoutResourceCycles(data) {
  if (!tilingPatternsDrawOthers(data)) return null;
  const text = fileText(data);
  const trailer = lastTrailer(text);
  const root = /\/Root\s+(\d+\s+\d+\s+R)/.exec(trailer)?.[1];
  if (!root || /\/Encrypt\b/.test(trailer)) return null;
  const objects = objectTexts(text, await packedObjects(data, text));
  const nodes = drawingNodes(objects);
  const closing = loopClosingEdges(nodes);
  if (closing.length === 0) return null;

  let next = largestObjectNumber(text);
  for (const number of objects.keys()) next = Math.max(next, number);
  next = Math.max(next + 1, Number(/\/Size\s+(\d+)/.exec(trailer)?.[1] ?? 0));
  const stand = { form: next, pattern: next + 1 };
  /** @type {Map<number, {start: number, end: number, kind: string}[]>} */
  const byHolder = new Map();
  for (const edge of closing) {
    const list = byHolder.get(edge.holder) ?? [];
    if (!list.some((other) => other.start === edge.start)) list.push(edge);
    byHolder.set(edge.holder, list);
  }
  const written = [
    [stand.form, '<< /Type /XObject /Subtype /Form /BBox [0 0 0 0] /Length 0 >>\nstream\n\nendstream'],
    [stand.pattern, '<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >> /Length 0 >>\nstream\n\nendstream'],
  ];
  for (const [number, edges] of byHolder) {
    const object = objects.get(number);
    let body = object.body;
    for (const edge of [...edges].sort((a, b) => b.start - a.start)) {
      body = `${body.slice(0, edge.start)}${stand[edge.kind]} 0 R${body.slice(edge.end)}`;
    }
    written.push([number, body, object.generation]);
  }
  return appendUpdate(data, text, written, root, stand.pattern + 1);
}

/** How much of the file around a pattern's type is read to find its resources. */
const nearby = 4096;

/**
 * Whether some tiling pattern of the file may draw a form or pattern, read
 * from the bytes around each pattern's type alone: reading the whole file
 * costs far more, and most files hold no such pattern.
 */
function tilingPatternsDrawOthers(data) {
  const codes = Array.from(tilingMarker, (char) => char.charCodeAt(0));
  for (let at = data.indexOf(codes[0]); at >= 0 && at + codes.length <= data.length; at = data.indexOf(codes[0], at + 1)) {
    let same = 1;
    while (same < codes.length && data[at + same] === codes[same]) same += 1;
    if (same < codes.length) continue;
    const from = Math.max(0, at - nearby);
    const around = fileText(data.subarray(from, Math.min(data.length, at + nearby)));
    const start = around.lastIndexOf('obj', at - from);
    const value = start < 0 ? null : readValue(around, start + 'obj'.length);
    // What cannot be read here is read with the whole file.
    if (value?.kind !== ValueKind.dictionary || !around.startsWith('>>', value.end - 2)) return true;
    if (value.entries.get('PatternType')?.value !== 1) continue;
    const resources = value.entries.get('Resources');
    if (resources?.kind !== ValueKind.dictionary || resources.entries.has('XObject') || resources.entries.has('Pattern')) return true;
  }
  return false;
}

/**
 * The last definition of every object: its generation and its text after
 * "obj" (for a stream, up to the end of its data).
 * @returns {Map<number, {generation: number, body: string}>}
 */
function objectTexts(text, packed) {
  const definitions = [];
  const starts = [...text.matchAll(objectStart)];
  starts.forEach((match, index) => {
    const bodyStart = match.index + match[0].length;
    const limit = starts[index + 1]?.index ?? text.length;
    definitions.push({ at: match.index, number: Number(match[1]), generation: Number(match[2]), body: objectBody(text, bodyStart, limit) });
  });
  for (const { number, at, body } of packed) definitions.push({ at, number, generation: 0, body });
  definitions.sort((a, b) => a.at - b.at);
  const latest = new Map();
  for (const { number, generation, body } of definitions) latest.set(number, { generation, body });
  return latest;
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

/**
 * The forms and tiling patterns of the file, each with the forms and
 * patterns its resources name: where the reference is written (in which
 * object, at which offset of its text) and what it names.
 * @returns {Map<number, {kind: string, edges: {holder: number, start: number, end: number, child: number}[]}>}
 */
function drawingNodes(objects) {
  const kinds = new Map();
  const dictionaries = new Map();
  for (const [number, { body }] of objects) {
    const value = readValue(body, 0);
    if (value.kind !== ValueKind.dictionary) continue;
    dictionaries.set(number, value);
    const { entries } = value;
    if (entries.get('Subtype')?.name === 'Form') kinds.set(number, 'form');
    else if (entries.get('PatternType')?.value === 1) kinds.set(number, 'pattern');
  }
  // A dictionary given directly, or the object a reference names.
  const resolve = (value, holder) =>
    value?.kind === ValueKind.reference ? (dictionaries.has(value.number) ? { dict: dictionaries.get(value.number), holder: value.number } : null) : value?.kind === ValueKind.dictionary ? { dict: value, holder } : null;
  const nodes = new Map();
  for (const [number, kind] of kinds) {
    const edges = [];
    const resources = resolve(dictionaries.get(number).entries.get('Resources'), number);
    for (const key of ['XObject', 'Pattern']) {
      const named = resources && resolve(resources.dict.entries.get(key), resources.holder);
      if (!named) continue;
      for (const value of named.dict.entries.values()) {
        if (value.kind === ValueKind.reference && kinds.has(value.number)) edges.push({ holder: named.holder, start: value.start, end: value.end, child: value.number });
      }
    }
    nodes.set(number, { kind, edges });
  }
  return nodes;
}

/** The edges that lead back into a node still being walked from: one per loop round. */
function loopClosingEdges(nodes) {
  const state = new Map();
  const closing = [];
  for (const start of nodes.keys()) {
    if (state.has(start)) continue;
    const path = [{ number: start, next: 0 }];
    state.set(start, 'walking');
    while (path.length > 0) {
      const frame = path.at(-1);
      const edge = nodes.get(frame.number).edges[frame.next];
      frame.next += 1;
      if (!edge) {
        state.set(frame.number, 'done');
        path.pop();
      } else if (state.get(edge.child) === 'walking') {
        closing.push({ ...edge, kind: nodes.get(edge.child).kind });
      } else if (!state.has(edge.child)) {
        state.set(edge.child, 'walking');
        path.push({ number: edge.child, next: 0 });
      }
    }
  }
  return closing;
}

/** The file followed by an update defining `objects` ([number, text after "obj", generation]). */
function appendUpdate(data, text, objects, root, size) {
  let at = data.length + 1;
  const parts = ['\n'];
  const entries = [];
  for (const [number, body, generation = 0] of objects) {
    const object = `${number} ${generation} obj\n${body}\nendobj\n`;
    entries.push(`${number} 1\n${String(at).padStart(10, '0')} ${String(generation).padStart(5, '0')} n \n`);
    parts.push(object);
    at += object.length;
  }
  const previous = startOfLastXref(text);
  const id = entryText(lastTrailer(text), 'ID') ?? '';
  parts.push(`xref\n0 1\n0000000000 65535 f \n${entries.join('')}`);
  parts.push(`trailer\n<< /Size ${size} /Root ${root} ${id}${previous === null ? '' : ` /Prev ${previous}`} >>\n`);
  parts.push(`startxref\n${at}\n%%EOF\n`);
  return joinedBytes([data, textBytes(parts.join(''))]);
}
