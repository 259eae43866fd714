// The objects that a file's cross-reference streams place in object
// streams. A repair that reads only some objects finds a packed one there
// without inflating every object stream of the file.
import { inflatedAsFarAsItGoes } from './page-tree-repair.js';
import { ValueKind, arrayItems, readValue, skipSpace } from './pdf-syntax.js';

/**
 * For each object that some cross-reference stream of the file places in
 * an object stream, the numbers of the streams that hold it, in every
 * section of the file, older ones too; null when one of the file's
 * cross-reference streams cannot be read whole.
 * @param {{data: Uint8Array, text: string}[]} streams each stream's object
 *   from after "obj" to the end of the file, and as text (`fileText`) as far
 *   as its data begins at least
 * @returns {Promise<Map<number, Set<number>> | null>}
 */
export async function packedPlaces(streams) {
  const places = new Map();
  for (const { data, text } of streams) {
    const rows = await streamRows(data, text);
    if (!rows) return null;
    for (const [number, type, holder] of rows) {
      if (type !== 2) continue;
      const holders = places.get(number) ?? new Set();
      holders.add(holder);
      places.set(number, holders);
    }
  }
  return places;
}

const numberOf = (value) => (value?.kind === ValueKind.number && Number.isInteger(value.value) && value.value >= 0 ? value.value : null);

/** The rows [number, type, field 2] of one cross-reference stream, or null when it cannot be read whole. */
async function streamRows(data, text) {
  const dictionary = readValue(text, 0);
  if (dictionary.kind !== ValueKind.dictionary || !dictionary.whole) return null;
  const { entries } = dictionary;
  let dataStart = skipSpace(text, dictionary.end);
  if (!text.startsWith('stream', dataStart)) return null;
  dataStart += 'stream'.length;
  if (text[dataStart] === '\r') dataStart += 1;
  if (text[dataStart] === '\n') dataStart += 1;
  const length = numberOf(entries.get('Length'));
  const widths = (arrayItems(text, entries.get('W')?.start ?? -1) ?? []).map(numberOf);
  const size = numberOf(entries.get('Size'));
  if (length === null || dataStart + length > data.length || widths.length !== 3 || widths.some((width) => width === null || width > 4)) return null;
  const index = entries.has('Index') ? (arrayItems(text, entries.get('Index').start) ?? []).map(numberOf) : [0, size];
  if (index.length % 2 !== 0 || index.some((item) => item === null)) return null;

  const filter = entries.get('Filter');
  const filters = filter?.kind === ValueKind.array ? (arrayItems(text, filter.start) ?? [null]) : filter ? [filter] : [];
  if (filters.length > 1 || filters.some((item) => item?.kind !== ValueKind.name || item.name !== 'FlateDecode')) return null;
  let bytes = data.subarray(dataStart, dataStart + length);
  const rowLength = widths[0] + widths[1] + widths[2];
  if (filters.length === 1) {
    bytes = await inflatedAsFarAsItGoes(bytes);
    bytes = unpredicted(text, entries.get('DecodeParms'), bytes, rowLength);
    if (!bytes) return null;
  } else if (entries.has('DecodeParms')) return null;

  const count = index.reduce((sum, item, at) => (at % 2 ? sum + item : sum), 0);
  if (bytes.length < count * rowLength) return null;
  const rows = [];
  let at = 0;
  const field = (width, fallback) => {
    if (width === 0) return fallback;
    let value = 0;
    for (let end = at + width; at < end; at += 1) value = value * 256 + bytes[at];
    return value;
  };
  for (let section = 0; section < index.length; section += 2) {
    for (let number = index[section]; number < index[section] + index[section + 1]; number += 1) {
      rows.push([number, field(widths[0], 1), field(widths[1], 0), field(widths[2], 0)]);
    }
  }
  return rows;
}

/**
 * The rows of a stream written with a PNG predictor (each row led by the
 * byte that names its filter), one byte to a sample; the bytes as they are
 * without a predictor; null for any other.
 */
function unpredicted(text, parameters, bytes, rowLength) {
  if (!parameters) return bytes;
  if (parameters.kind !== ValueKind.dictionary || !parameters.whole) return null;
  const { entries } = parameters;
  const predictor = numberOf(entries.get('Predictor')) ?? 1;
  if (predictor === 1) return bytes;
  const columns = numberOf(entries.get('Columns')) ?? 1;
  const colors = numberOf(entries.get('Colors')) ?? 1;
  const bits = numberOf(entries.get('BitsPerComponent')) ?? 8;
  if (predictor < 10 || colors !== 1 || bits !== 8 || columns !== rowLength) return null;
  const rows = Math.floor(bytes.length / (columns + 1));
  const out = new Uint8Array(rows * columns);
  for (let row = 0; row < rows; row += 1) {
    const kind = bytes[row * (columns + 1)];
    const from = row * (columns + 1) + 1;
    const to = row * columns;
    for (let column = 0; column < columns; column += 1) {
      const left = column > 0 ? out[to + column - 1] : 0;
      const up = row > 0 ? out[to - columns + column] : 0;
      const upLeft = row > 0 && column > 0 ? out[to - columns + column - 1] : 0;
      const raw = bytes[from + column];
      let guess;
      if (kind === 0) guess = 0;
      else if (kind === 1) guess = left;
      else if (kind === 2) guess = up;
      else if (kind === 3) guess = (left + up) >> 1;
      else if (kind === 4) {
        const estimate = left + up - upLeft;
        const [toLeft, toUp, toUpLeft] = [Math.abs(estimate - left), Math.abs(estimate - up), Math.abs(estimate - upLeft)];
        guess = toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
      } else return null;
      out[to + column] = (raw + guess) & 0xff;
    }
  }
  return out;
}
