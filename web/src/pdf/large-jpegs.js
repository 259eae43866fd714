// A JPEG of many more pixels than any page image shows costs PDF.js seconds
// per page: it converts every pixel (colours, a Decode array) before the
// canvas scales the image down again. An image is drawn into its unit square
// whatever its size, and PDF.js samples the decoded JPEG at the size its
// dictionary gives, so such an image is handed over with a smaller size
// there: the same drawing, made from the pixels the page can show.
//
// The size is written over the old one in the same number of bytes, so no
// offset of the file moves.
//
// An image with a mask of its own (/SMask, or /Mask naming an image) is
// drawn by PDF.js at the larger of the two sizes along each side, the mask
// and the colours each sampled to it. Such an image is made smaller along a
// side only where its mask, made smaller itself or not, is no larger there
// than the new size: a mask that is larger would be drawn at its own size
// anyway, and the colours sampled up to it again. A mask whose size cannot
// be read leaves its image as it is. A mask of colour ranges (/Mask [...])
// is applied to the colours as they are sampled, and changes nothing.
import { indexOfText, lastIndexOfText } from './file-bytes.js';
import { fileText, textBytes } from './pdf-syntax.js';

/**
 * Pixels an image keeps along a side: more than a page image of the reader
 * holds across a whole page, even on a dense screen.
 */
export const imageDetail = 3072;
/** A side is made smaller only when it holds this many times `imageDetail` and more. */
const excess = 1.5;
/** How far a stream's dictionary may reach from its object's start or its filter's name. */
const dictionaryReach = 4096;
const sideNames = /** @type {const} */ (['Width', 'Height']);

/**
 * The dictionary of the stream object whose "obj" stands at or before `at`,
 * from "obj" to its "stream", with the object's number and generation
 * ("12 0"), or null when `at` lies in no stream's dictionary.
 * @returns {{start: number, number: string | null, dictionary: string} | null}
 */
function streamDictionary(data, at) {
  const from = Math.max(0, at - dictionaryReach);
  const before = lastIndexOfText(data.subarray(from, at + 3), 'obj');
  const after = indexOfText(data.subarray(at, at + dictionaryReach), 'stream');
  if (before < 0 || after < 0) return null;
  const start = from + before;
  // A name met inside another stream's data, or past its object's end, is no entry of this one.
  const dictionary = fileText(data.subarray(start, at + after));
  if (/endobj|stream/.test(dictionary.slice(3))) return null;
  const number = /(\d+)\s+(\d+)\s*$/.exec(fileText(data.subarray(Math.max(0, start - 24), start)));
  return { start, number: number ? `${Number(number[1])} ${Number(number[2])}` : null, dictionary };
}

/** A side's size written as a plain number, once, and where its digits stand in the dictionary. */
function sideEntry(dictionary, name) {
  const entries = [...dictionary.matchAll(new RegExp(`/${name}\\s+(\\d+)(?![\\d.]|\\s+\\d+\\s+R\\b)`, 'g'))];
  if (entries.length !== 1) return null;
  const [entry, digits] = entries[0];
  return { size: Number(digits), digits, at: entries[0].index + entry.length - digits.length };
}

/** The size a side keeps: `detail` for a side far larger, else its own. */
const keptSize = (size, detail) => (size > detail * excess ? detail : size);

/** Where the "obj" of the object "number generation obj" defined last in the file stands, or -1. */
function objectKeyword(data, number) {
  const header = `${number} obj`;
  for (let at = lastIndexOfText(data, header); at >= 0; at = lastIndexOfText(data, header, at - 1)) {
    const before = at > 0 ? data[at - 1] : 0x0a;
    if (before < 0x30 || before > 0x39) return at + header.length - 3;
  }
  return -1;
}

/** Where an entry naming a mask image stands: "/SMask 12 0 R" or "/Mask 12 0 R", the object named as "12 0". */
const maskReference = /\/(?:SMask|Mask)\s+(\d+)\s+(\d+)\s+R\b/y;

/**
 * The objects each image's masks are, or null when an image has a mask
 * that is neither a reference to an image nor colour ranges.
 */
function masksOf(dictionary) {
  const masks = [];
  for (const entry of dictionary.matchAll(/\/(?:SMask|Mask)\b/g)) {
    maskReference.lastIndex = entry.index;
    const reference = maskReference.exec(dictionary);
    if (reference) masks.push(`${Number(reference[1])} ${Number(reference[2])}`);
    else if (!/^\/Mask\s*\[/.test(dictionary.slice(entry.index))) return null;
  }
  return masks;
}

/** The size of the image defined last as `object`, as its dictionary gives it, or null. */
function imageSize(data, object) {
  const keyword = objectKeyword(data, object);
  const image = keyword < 0 ? null : streamDictionary(data, keyword);
  const [width, height] = sideNames.map((name) => (image ? sideEntry(image.dictionary, name) : null));
  return width && height ? { width: width.size, height: height.size } : null;
}

/** Every image a mask entry of the file names as its mask, found where such an entry stands. */
function maskUsers(data) {
  /** @type {Map<string, number[]>} mask object → where the dictionaries naming it start */
  const users = new Map();
  for (const name of ['/SMask', '/Mask']) {
    for (let at = indexOfText(data, name); at >= 0; at = indexOfText(data, name, at + 1)) {
      maskReference.lastIndex = 0;
      const reference = maskReference.exec(fileText(data.subarray(at, at + 48)));
      if (!reference) continue;
      const object = `${Number(reference[1])} ${Number(reference[2])}`;
      users.set(object, [...(users.get(object) ?? []), streamDictionary(data, at)?.start ?? -1]);
    }
  }
  return users;
}

/**
 * The file with every large JPEG image given a smaller size, or null when
 * it has none.
 * @param {Uint8Array} data the whole file, left as it is
 * @param {number} [detail] pixels kept along a side
 * @returns {Uint8Array | null} a copy of the same length
 */
export function withSmallerJpegs(data, detail = imageDetail) {
  /** @type {{start: number, number: string | null, sides: ({size: number, digits: string, at: number} | null)[], masks: string[] | null, kept: number[]}[]} */
  const images = [];
  for (let at = indexOfText(data, '/DCTDecode'); at >= 0; at = indexOfText(data, '/DCTDecode', at + 1)) {
    const image = streamDictionary(data, at);
    if (!image || !/\/Subtype\s*\/Image\b/.test(image.dictionary) || /\/ImageMask\s+true\b/.test(image.dictionary)) continue;
    const sides = sideNames.map((name) => sideEntry(image.dictionary, name));
    images.push({ ...image, sides, masks: masksOf(image.dictionary), kept: sides.map((side) => (side ? keptSize(side.size, detail) : Infinity)) });
  }
  if (!images.some((image) => image.kept.some((kept, side) => kept !== image.sides[side]?.size))) return null;
  const byObject = new Map(images.filter((image) => image.number).map((image) => [image.number, image]));
  const users = images.some((image) => image.number && image.masks !== null) ? maskUsers(data) : new Map();
  const byStart = new Map(images.map((image) => [image.start, image]));
  /** @type {Map<string, {width: number, height: number} | null>} */
  const otherMasks = new Map();
  const maskSide = (object, side) => {
    const jpeg = byObject.get(object);
    if (jpeg) return jpeg.kept[side];
    if (!otherMasks.has(object)) otherMasks.set(object, imageSize(data, object));
    const size = otherMasks.get(object);
    return size ? [size.width, size.height][side] : Infinity;
  };
  // Sizes only grow back to the images' own, so this ends: an image keeps
  // its side where a mask stays larger than the new size, and a JPEG mask
  // keeps its side where an image it masks is drawn larger.
  for (let changed = true; changed; ) {
    changed = false;
    const keep = (image, side) => {
      if (!image.sides[side] || image.kept[side] === image.sides[side].size) return;
      image.kept[side] = image.sides[side].size;
      changed = true;
    };
    for (const image of images) {
      for (const side of [0, 1]) {
        if (image.masks === null || image.masks.some((mask) => maskSide(mask, side) > detail)) keep(image, side);
        const masked = image.number ? users.get(image.number) : undefined;
        if (masked?.some((start) => !byStart.has(start) || byStart.get(start).kept[side] > detail)) keep(image, side);
      }
    }
  }
  const edits = images.flatMap((image) =>
    image.sides.flatMap((side, index) => (side && image.kept[index] !== side.size ? [{ at: image.start + side.at, text: String(image.kept[index]).padEnd(side.digits.length, ' ') }] : [])),
  );
  if (edits.length === 0) return null;
  const copy = data.slice();
  for (const { at, text } of edits) copy.set(textBytes(text), at);
  return copy;
}
