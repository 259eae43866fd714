// An image is drawn at the size of its soft mask when the mask is the
// larger: a 2 × 2 picture under a mask of 35,000 × 4,000 pixels becomes an
// image of 140 million pixels, which PDF.js builds, hands over and scales
// down again each time the page draws it, for minutes. Such a mask is
// handed over in an update of the file at a size the page can show, its
// pixels averaged into grey levels: the same shape, drawn from the pixels a
// page image holds.
import { appendUpdate, fileEnding } from './file-update.js';
import { indexOfText } from './file-bytes.js';
import { imageDetail } from './large-jpegs.js';
import { ObjectIndex } from './object-index.js';
import { inflatedAsFarAsItGoes, lastTrailer } from './page-tree-repair.js';
import { ValueKind, arrayItems, fileText, readValue, skipSpace, textBytes } from './pdf-syntax.js';

/** A side is made smaller only when it holds this many times `imageDetail` and more. */
const excess = 1.5;
/** Entries of a mask's dictionary written anew; the others are kept as they are. */
const rewritten = new Set(['Width', 'Height', 'BitsPerComponent', 'Filter', 'DecodeParms', 'Length']);

/**
 * The file with every soft mask far larger than a page shows given at a
 * smaller size, or null when it has none (or is encrypted, or names no root).
 * @param {Uint8Array} data the whole file, left as it is
 * @param {number} [detail] pixels kept along a side
 * @returns {Promise<Uint8Array | null>} a new array: the file followed by the update
 */
export async function withSmallerMasks(data, detail = imageDetail) {
  if (indexOfText(data, '/SMask') < 0 || !sizeOver(data, excess * detail)) return null;
  const ending = fileEnding(data);
  const trailer = lastTrailer(ending);
  const root = /\/Root\s+(\d+\s+\d+\s+R)/.exec(trailer)?.[1];
  if (!root || /\/Encrypt\b/.test(trailer)) return null;
  const objects = await ObjectIndex.open(data);
  const masks = new Set();
  for (const number of objects.numbersHolding('/SMask')) {
    const value = readValue((await objects.definition(number))?.body ?? '', 0);
    const mask = value.kind === ValueKind.dictionary ? value.entries.get('SMask') : null;
    if (mask?.kind === ValueKind.reference) masks.add(mask.number);
  }
  const written = [];
  for (const number of masks) {
    const definition = await objects.definition(number);
    const smaller = definition && (await smallerMask(definition.body, objects, detail));
    if (smaller) written.push([number, smaller, definition.generation]);
  }
  if (written.length === 0) return null;
  const size = Math.max(objects.largestNumber + 1, Number(/\/Size\s+(\d+)/.exec(trailer)?.[1] ?? 0));
  return appendUpdate(data, ending, trailer, written, root, size);
}

/**
 * Whether some image's width or height, as written in the file, is over
 * `bound`: an image's dictionary is a stream's, never packed in an object
 * stream, so it stands in the file's bytes as written.
 */
function sizeOver(data, bound) {
  for (const key of ['/Width', '/Height']) {
    for (let at = indexOfText(data, key); at >= 0; at = indexOfText(data, key, at + 1)) {
      let digit = at + key.length;
      while (digit < data.length && (data[digit] === 0x20 || data[digit] === 0x0a || data[digit] === 0x0d || data[digit] === 0x09)) digit += 1;
      let value = 0;
      while (digit < data.length && data[digit] >= 0x30 && data[digit] <= 0x39 && value <= bound) value = value * 10 + data[digit++] - 0x30;
      if (value > bound) return true;
    }
  }
  return false;
}

/** A direct number, or one an indirect reference names; null otherwise. */
async function numberOf(value, objects) {
  if (value?.kind === ValueKind.number) return value.value;
  if (value?.kind !== ValueKind.reference) return null;
  const named = readValue((await objects.definition(value.number))?.body ?? '', 0);
  return named.kind === ValueKind.number ? named.value : null;
}

/**
 * The text after "obj" of a mask made smaller, or null when the mask is
 * small enough or not one read here: grey samples of 1 or 8 bits, deflated
 * without a predictor.
 */
async function smallerMask(body, objects, detail) {
  const dict = readValue(body, 0);
  if (dict.kind !== ValueKind.dictionary || !dict.whole) return null;
  const { entries } = dict;
  const width = entries.get('Width')?.value;
  const height = entries.get('Height')?.value;
  const bits = entries.get('BitsPerComponent')?.value;
  const filter = entries.get('Filter');
  const filters = filter?.kind === ValueKind.array ? arrayItems(body, filter.start) : [filter];
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1) return null;
  if (Math.max(width, height) <= excess * detail || (bits !== 1 && bits !== 8)) return null;
  if (filters?.length !== 1 || filters[0]?.name !== 'FlateDecode' || entries.has('DecodeParms') || entries.has('Matte')) return null;
  if (entries.get('ImageMask')?.name === 'true' || (entries.has('ColorSpace') && entries.get('ColorSpace').name !== 'DeviceGray')) return null;

  const streamAt = skipSpace(body, dict.end);
  if (!body.startsWith('stream', streamAt)) return null;
  let start = streamAt + 'stream'.length;
  if (body[start] === '\r') start += 1;
  if (body[start] === '\n') start += 1;
  const length = await numberOf(entries.get('Length'), objects);
  const end = length !== null && length >= 0 ? Math.min(start + length, body.length) : body.lastIndexOf('endstream');
  const samples = await inflatedAsFarAsItGoes(textBytes(body.slice(start, end)));

  // Both sides in the same measure: a mask is drawn in the shape of its picture.
  const scale = detail / Math.max(width, height);
  const size = { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
  const grey = averaged(samples, { width, height, bits }, size);
  const deflated = await deflate(grey);
  const kept = [...entries].filter(([key]) => !rewritten.has(key)).map(([key, value]) => `/${key} ${body.slice(value.start, value.end)}`);
  const dictionary = `<< ${kept.join(' ')} /Width ${size.width} /Height ${size.height} /BitsPerComponent 8 /Filter /FlateDecode /Length ${deflated.length} >>`;
  return `${dictionary}\nstream\n${fileText(deflated)}\nendstream`;
}

/** How many bits of each byte are set. */
const ones = Uint8Array.from({ length: 256 }, (_, value) => value.toString(2).replaceAll('0', '').length);

/**
 * Samples of `from` averaged into 8-bit grey levels of `to`'s size: each
 * new pixel the mean of the old ones that fall in it. Rows the data does
 * not reach count as 0, as PDF.js reads them.
 */
export function averaged(samples, from, to) {
  const { width, height, bits } = from;
  const rowBytes = Math.ceil((width * bits) / 8);
  const top = bits === 1 ? 1 : 255;
  const columnOf = new Uint32Array(width);
  const columnCount = new Uint32Array(to.width);
  for (let x = 0; x < width; x += 1) {
    columnOf[x] = Math.floor((x * to.width) / width);
    columnCount[columnOf[x]] += 1;
  }
  // A byte of 1-bit samples whose eight pixels all fall in one new pixel is counted at once.
  const byteColumn = new Int32Array(rowBytes).fill(-1);
  if (bits === 1) {
    for (let byte = 0; byte < rowBytes && byte * 8 + 7 < width; byte += 1) {
      if (columnOf[byte * 8] === columnOf[byte * 8 + 7]) byteColumn[byte] = columnOf[byte * 8];
    }
  }
  const grey = new Uint8Array(to.width * to.height);
  const sums = new Float64Array(to.width);
  let rows = 0;
  let row = 0;
  for (let y = 0; y < height; y += 1) {
    const at = y * rowBytes;
    if (at + rowBytes <= samples.length) {
      if (bits === 1) {
        for (let byte = 0; byte < rowBytes; byte += 1) {
          const value = samples[at + byte];
          if (value === 0) continue;
          const column = byteColumn[byte];
          if (column >= 0) {
            sums[column] += ones[value];
            continue;
          }
          for (let x = byte * 8; x < Math.min(width, byte * 8 + 8); x += 1) sums[columnOf[x]] += (value >> (7 - (x & 7))) & 1;
        }
      } else {
        for (let x = 0; x < width; x += 1) sums[columnOf[x]] += samples[at + x];
      }
    }
    rows += 1;
    const next = y + 1 === height ? to.height : Math.floor(((y + 1) * to.height) / height);
    if (next !== row) {
      for (let x = 0; x < to.width; x += 1) grey[row * to.width + x] = Math.round((255 * sums[x]) / (top * rows * columnCount[x]));
      sums.fill(0);
      rows = 0;
      row = next;
    }
  }
  return grey;
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}
