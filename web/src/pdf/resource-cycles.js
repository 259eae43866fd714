// A form may draw a tiling pattern whose cell draws that same form again,
// through their resources. A reader draws such a loop once round and stops;
// PDF.js builds the pattern's drawing anew each time round, so the page
// never finishes and fills memory until its time runs out. Such a file is
// opened with an update in which each reference that closes a loop names an
// empty form or pattern instead: the page draws all that lies outside the
// loop, and the loop once.
import { indexOfText } from './file-bytes.js';
import { appendUpdate, fileEnding } from './file-update.js';
import { ObjectIndex } from './object-index.js';
import { lastTrailer } from './page-tree-repair.js';
import { ValueKind, fileText, readValue } from './pdf-syntax.js';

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
  const ending = fileEnding(data);
  const trailer = lastTrailer(ending);
  const root = /\/Root\s+(\d+\s+\d+\s+R)/.exec(trailer)?.[1];
  if (!root || /\/Encrypt\b/.test(trailer)) return null;
  const objects = await ObjectIndex.open(data);
  const nodes = await drawingNodes(objects);
  const closing = loopClosingEdges(nodes);
  if (closing.length === 0) return null;

  const next = Math.max(objects.largestNumber + 1, Number(/\/Size\s+(\d+)/.exec(trailer)?.[1] ?? 0));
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
    const object = await objects.definition(number);
    let body = object.body;
    for (const edge of [...edges].sort((a, b) => b.start - a.start)) {
      body = `${body.slice(0, edge.start)}${stand[edge.kind]} 0 R${body.slice(edge.end)}`;
    }
    written.push([number, body, object.generation]);
  }
  return appendUpdate(data, ending, trailer, written, root, stand.pattern + 1);
}

/** How much of the file around a pattern's type is read to find its resources. */
const nearby = 4096;

/**
 * Whether some tiling pattern of the file may draw a form or pattern, read
 * from the bytes around each pattern's type alone: reading the whole file
 * costs far more, and most files hold no such pattern.
 */
function tilingPatternsDrawOthers(data) {
  for (let at = indexOfText(data, tilingMarker); at >= 0; at = indexOfText(data, tilingMarker, at + 1)) {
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
 * The forms and tiling patterns that the file's tiling patterns can reach
 * through their resources, each with the forms and patterns its resources
 * name: where the reference is written (in which object, at which offset of
 * its text) and what it names. A loop that PDF.js draws without end passes
 * through a tiling pattern, so nothing else is read. They come in the order
 * they are first defined in the file, the order the walk starts from them.
 * @param {ObjectIndex} objects
 * @returns {Promise<Map<number, {kind: string, edges: {holder: number, start: number, end: number, child: number}[]}>>}
 */
async function drawingNodes(objects) {
  /** @type {Map<number, import('./pdf-syntax.js').PdfValue | null>} */
  const dictionaries = new Map();
  const dictionary = async (number) => {
    if (!dictionaries.has(number)) {
      const value = readValue((await objects.definition(number))?.body ?? '', 0);
      dictionaries.set(number, value.kind === ValueKind.dictionary ? value : null);
    }
    return dictionaries.get(number);
  };
  const kindOf = async (number) => {
    const entries = (await dictionary(number))?.entries;
    if (entries?.get('Subtype')?.name === 'Form') return 'form';
    return entries?.get('PatternType')?.value === 1 ? 'pattern' : null;
  };
  // A dictionary given directly, or the object a reference names.
  const resolve = async (value, holder) => {
    if (value?.kind === ValueKind.dictionary) return { dict: value, holder };
    const named = value?.kind === ValueKind.reference ? await dictionary(value.number) : null;
    return named ? { dict: named, holder: value.number } : null;
  };

  const found = new Map();
  const waiting = [];
  for (const number of objects.numbersHolding(tilingMarker)) {
    if (!found.has(number) && (await kindOf(number)) === 'pattern') {
      found.set(number, { kind: 'pattern', edges: [] });
      waiting.push(number);
    }
  }
  while (waiting.length > 0) {
    const number = waiting.pop();
    const { edges } = found.get(number);
    const resources = await resolve((await dictionary(number)).entries.get('Resources'), number);
    for (const key of ['XObject', 'Pattern']) {
      const named = resources && (await resolve(resources.dict.entries.get(key), resources.holder));
      if (!named) continue;
      for (const value of named.dict.entries.values()) {
        if (value.kind !== ValueKind.reference) continue;
        const kind = found.get(value.number)?.kind ?? (await kindOf(value.number));
        if (!kind) continue;
        edges.push({ holder: named.holder, start: value.start, end: value.end, child: value.number });
        if (!found.has(value.number)) {
          found.set(value.number, { kind, edges: [] });
          waiting.push(value.number);
        }
      }
    }
  }
  const order = new Map();
  for (const number of found.keys()) order.set(number, (await objects.definition(number)).order);
  const sorted = [...found.keys()].sort((a, b) => order.get(a)[0] - order.get(b)[0] || order.get(a)[1] - order.get(b)[1]);
  return new Map(sorted.map((number) => [number, found.get(number)]));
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
