// What a picture's own header says about it, read without decoding: its
// pixel size (PNG, JPEG, GIF, WebP, BMP) and, for a JPEG, where the picture
// ends. A picture of a few kilobytes may claim a size whose decoding takes
// gigabytes and minutes; its size is checked before any decoder sees it.

/** No picture of a book needs more pixels than this; larger ones are refused before decoding. */
export const maxPicturePixels = 50 * 1000 * 1000;

const u16be = (b, i) => (b[i] << 8) | b[i + 1];
const u16le = (b, i) => b[i] | (b[i + 1] << 8);
const u24le = (b, i) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
const u32be = (b, i) => ((b[i] << 24) >>> 0) + ((b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]);
const i32le = (b, i) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24);
const ascii = (b, i, n) => String.fromCharCode(...b.subarray(i, i + n));

function pngSize(b) {
  if (b.length < 24 || ascii(b, 12, 4) !== 'IHDR') return null;
  return { width: u32be(b, 16), height: u32be(b, 20) };
}

// Start-of-frame markers: C0–CF but for DHT (C4), JPG (C8) and DAC (CC).
const isFrameMarker = (m) => m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc;

function jpegSize(b) {
  let i = 2;
  while (i + 3 < b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1];
    if (marker === 0xff) {
      i++;
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return null;
    const length = u16be(b, i + 2);
    if (isFrameMarker(marker)) {
      if (i + 8 >= b.length) return null;
      const height = u16be(b, i + 5);
      const width = u16be(b, i + 7);
      return height && width ? { width, height } : null;
    }
    if (length < 2) return null;
    i += 2 + length;
  }
  return null;
}

/** The canvas of a GIF: its screen, grown to every frame that reaches past it. */
function gifSize(b) {
  if (b.length < 10) return null;
  let width = u16le(b, 6);
  let height = u16le(b, 8);
  const skipColours = (packed) => ((packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0);
  const skipBlocks = (from) => {
    let i = from;
    while (i < b.length && b[i] !== 0) i += b[i] + 1;
    return i + 1;
  };
  let i = 13 + skipColours(b[10]);
  while (i < b.length) {
    const kind = b[i];
    if (kind === 0x2c) {
      if (i + 10 > b.length) break;
      width = Math.max(width, u16le(b, i + 1) + u16le(b, i + 5));
      height = Math.max(height, u16le(b, i + 3) + u16le(b, i + 7));
      i = skipBlocks(i + 10 + skipColours(b[i + 9]) + 1);
    } else if (kind === 0x21) {
      i = skipBlocks(i + 2);
    } else {
      break;
    }
  }
  return { width, height };
}

function webpSize(b) {
  if (b.length < 30) return null;
  const chunk = ascii(b, 12, 4);
  if (chunk === 'VP8 ') return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  if (chunk === 'VP8L') {
    const bits = (b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24)) >>> 0;
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (chunk === 'VP8X') return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  return null;
}

function bmpSize(b) {
  if (b.length < 26) return null;
  const header = b[14] | (b[15] << 8) | (b[16] << 16) | (b[17] << 24);
  if (header === 12) return { width: u16le(b, 18), height: u16le(b, 20) };
  return { width: Math.abs(i32le(b, 18)), height: Math.abs(i32le(b, 22)) };
}

const formats = [
  ['png', (b) => b[0] === 0x89 && ascii(b, 1, 3) === 'PNG', pngSize],
  ['jpeg', (b) => b[0] === 0xff && b[1] === 0xd8, jpegSize],
  ['gif', (b) => ascii(b, 0, 4) === 'GIF8', gifSize],
  ['webp', (b) => ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP', webpSize],
  ['bmp', (b) => ascii(b, 0, 2) === 'BM', bmpSize],
];

/**
 * The format and pixel size a picture's header gives, or null when the bytes
 * are of none of these formats or their header cannot be read (a decoder then
 * fails on them as well).
 * @param {Uint8Array} bytes
 * @returns {{format: string, width: number, height: number}|null}
 */
export function pictureSize(bytes) {
  for (const [format, is, size] of formats) {
    if (bytes.length >= 4 && is(bytes)) {
      const found = size(bytes);
      return found ? { format, ...found } : null;
    }
  }
  return null;
}

/**
 * Whether a picture's header claims more pixels than `bound`: such a picture
 * is never handed to a decoder.
 * @param {Uint8Array} bytes
 */
export function tooManyPixels(bytes, bound = maxPicturePixels) {
  const size = pictureSize(bytes);
  return size !== null && size.width * size.height > bound;
}

/**
 * The length of a JPEG up to and including its end-of-image marker: what
 * follows it is no part of the picture. The whole length when the marker is
 * never found.
 * @param {Uint8Array} bytes a JPEG (starting FF D8)
 */
export function jpegLength(bytes) {
  const b = bytes;
  let i = 2;
  while (i + 1 < b.length) {
    if (b[i] !== 0xff) return b.length;
    const marker = b[i + 1];
    if (marker === 0xd9) return i + 2;
    if (marker === 0xff) {
      i++;
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2;
      continue;
    }
    if (i + 3 >= b.length) return b.length;
    i += 2 + u16be(b, i + 2);
    if (marker === 0xda) {
      // Entropy-coded data: it ends at the first marker that is neither a
      // stuffed zero nor a restart.
      while (i + 1 < b.length && !(b[i] === 0xff && b[i + 1] !== 0 && !(b[i + 1] >= 0xd0 && b[i + 1] <= 0xd7))) i++;
    }
  }
  return b.length;
}

/**
 * The bytes of a picture as they are kept: a JPEG without what follows its
 * end, any other picture unchanged.
 * @param {Uint8Array} bytes
 */
export function pictureBytes(bytes) {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return bytes;
  const length = jpegLength(bytes);
  return length < bytes.length ? bytes.subarray(0, length) : bytes;
}

/**
 * Whether a picture's kept bytes are more than its pixels need: four bytes a
 * pixel and a mebibyte of headers (profiles, thumbnails). One that holds more
 * is drawn anew instead of copied.
 * @param {Uint8Array} bytes
 * @param {number} width
 * @param {number} height
 */
export function heavierThanPixels(bytes, width, height) {
  return bytes.length > width * height * 4 + 1024 * 1024;
}
