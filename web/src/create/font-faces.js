// What the book fonts need to know of a TrueType or OpenType file, or of a
// collection of them: each face's PostScript name (the name pdfmake picks a
// face of a collection by) and the characters its character map covers.
// Nothing else of the font is read, so even a large collection is read fast.

/**
 * @typedef {object} FontFace
 * @property {number} index the face's place in its file (0 for a single font)
 * @property {string} postscriptName empty when the font names none
 * @property {(codePoint: number) => boolean} covers whether the face has a glyph for it
 */

const tag = (view, at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));

/** The tags a font's table directory begins with: TrueType, OpenType (CFF), Apple. */
const fontVersions = new Set(['\u0000\u0001\u0000\u0000', 'OTTO', 'true']);

function tableDirectory(view, at) {
  const tables = new Map();
  const count = view.getUint16(at + 4);
  for (let i = 0; i < count; i++) {
    const record = at + 12 + i * 16;
    tables.set(tag(view, record), { offset: view.getUint32(record + 8), length: view.getUint32(record + 12) });
  }
  return tables;
}

/** The PostScript name (name id 6), from a Windows or a Macintosh record. */
function postscriptName(view, table) {
  if (!table) return '';
  const count = view.getUint16(table.offset + 2);
  const strings = table.offset + view.getUint16(table.offset + 4);
  let mac = '';
  for (let i = 0; i < count; i++) {
    const record = table.offset + 6 + i * 12;
    if (view.getUint16(record + 6) !== 6) continue;
    const platform = view.getUint16(record);
    const length = view.getUint16(record + 8);
    const start = strings + view.getUint16(record + 10);
    if (platform === 3 || platform === 0) {
      let name = '';
      for (let at = start; at + 1 < start + length; at += 2) name += String.fromCharCode(view.getUint16(at));
      return name;
    }
    if (platform === 1 && !mac) {
      for (let at = start; at < start + length; at++) mac += String.fromCharCode(view.getUint8(at));
    }
  }
  return mac;
}

/** Covered ranges of a format 4 subtable (the Basic Multilingual Plane). */
function format4Ranges(view, at) {
  const segments = view.getUint16(at + 6) / 2;
  const ends = at + 14;
  const starts = ends + segments * 2 + 2;
  const deltas = starts + segments * 2;
  const rangeOffsets = deltas + segments * 2;
  const ranges = [];
  for (let s = 0; s < segments; s++) {
    const end = view.getUint16(ends + s * 2);
    const start = view.getUint16(starts + s * 2);
    const delta = view.getUint16(deltas + s * 2);
    const rangeOffset = view.getUint16(rangeOffsets + s * 2);
    for (let code = start; code <= end && code !== 0xffff; code++) {
      let glyph;
      if (rangeOffset === 0) glyph = (code + delta) & 0xffff;
      else {
        const address = rangeOffsets + s * 2 + rangeOffset + (code - start) * 2;
        if (address + 2 > view.byteLength) break;
        glyph = view.getUint16(address);
        if (glyph !== 0) glyph = (glyph + delta) & 0xffff;
      }
      if (glyph !== 0) addCode(ranges, code);
    }
  }
  return ranges;
}

/** Covered ranges of a format 12 subtable (every plane). */
function format12Ranges(view, at) {
  const groups = view.getUint32(at + 12);
  const ranges = [];
  for (let g = 0; g < groups; g++) {
    const record = at + 16 + g * 12;
    const start = view.getUint32(record);
    const end = view.getUint32(record + 4);
    const glyph = view.getUint32(record + 8);
    // A group that starts at glyph 0 maps its first character to nothing.
    const first = glyph === 0 ? start + 1 : start;
    if (first <= end) addRange(ranges, first, end);
  }
  return ranges;
}

function addCode(ranges, code) {
  const last = ranges[ranges.length - 1];
  if (last && last[1] === code - 1) last[1] = code;
  else ranges.push([code, code]);
}

function addRange(ranges, start, end) {
  const last = ranges[ranges.length - 1];
  if (last && last[1] >= start - 1) last[1] = Math.max(last[1], end);
  else ranges.push([start, end]);
}

/** The covered ranges of the best Unicode subtable: full repertoire first. */
function coverage(view, table) {
  if (!table) return [];
  const count = view.getUint16(table.offset + 2);
  let bmp = null;
  for (let i = 0; i < count; i++) {
    const record = table.offset + 4 + i * 8;
    const platform = view.getUint16(record);
    const encoding = view.getUint16(record + 2);
    const at = table.offset + view.getUint32(record + 4);
    const format = view.getUint16(at);
    const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
    if (!unicode) continue;
    if (format === 12) return format12Ranges(view, at);
    if (format === 4 && bmp === null) bmp = at;
  }
  return bmp === null ? [] : format4Ranges(view, bmp);
}

function coverageTest(ranges) {
  const starts = Uint32Array.from(ranges, (range) => range[0]);
  const ends = Uint32Array.from(ranges, (range) => range[1]);
  return (codePoint) => {
    let low = 0;
    let high = starts.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (codePoint < starts[middle]) high = middle - 1;
      else if (codePoint > ends[middle]) low = middle + 1;
      else return true;
    }
    return false;
  };
}

/**
 * The faces of a font file. A file that is no font, or a damaged one, has none.
 * @param {Uint8Array} bytes
 * @returns {FontFace[]}
 */
export function fontFaces(bytes) {
  try {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const offsets = tag(view, 0) === 'ttcf'
      ? Array.from({ length: view.getUint32(8) }, (_, i) => view.getUint32(12 + i * 4))
      : [0];
    if (!offsets.every((offset) => fontVersions.has(tag(view, offset)))) return [];
    return offsets.map((offset, index) => {
      const tables = tableDirectory(view, offset);
      return {
        index,
        postscriptName: postscriptName(view, tables.get('name')),
        covers: coverageTest(coverage(view, tables.get('cmap'))),
      };
    });
  } catch (error) {
    if (error instanceof RangeError) return [];
    throw error;
  }
}
