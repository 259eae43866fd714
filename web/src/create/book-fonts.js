// Chooses the fonts for the characters of a book that the built-in font lacks:
// for each character the first system font of its script (then of the fonts for
// anything else, then any font already chosen) that has a glyph for it. Characters no
// font has are reported, and the book is made without them.
import { fontFaces } from './font-faces.js';
import { cjkFlavour, fontCandidates, scriptKeyOf } from './script-fonts.js';

/**
 * @typedef {object} FontFiles the platform's file access
 * @property {string} platform "windows", "linux" or another
 * @property {(paths: string[]) => Promise<boolean[]>} filesExist
 * @property {(path: string) => Promise<ArrayBuffer|Uint8Array>} readFile
 */

/**
 * @typedef {object} ChosenFonts
 * @property {Record<string, {normal: any, bold: any, italics: any, bolditalics: any}>} families
 *   pdfmake font families by name
 * @property {Map<string, string>} fontOf the family of each character that has one
 * @property {Map<string, import('./font-faces.js').FontFace>} faces the face of each family
 * @property {string[]} missing the characters no font has, in the order met
 */

/**
 * A font file's bytes and faces, read once for as long as the cache lives;
 * null when it cannot be read or holds no font.
 * @param {Map<string, Promise<{bytes: Uint8Array, faces: import('./font-faces.js').FontFace[]}|null>>} cache
 */
function loadFile(files, cache, path) {
  if (!cache.has(path)) {
    cache.set(path, (async () => {
      try {
        const data = await files.readFile(path);
        const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
        const faces = fontFaces(bytes);
        return faces.length ? { bytes, faces } : null;
      } catch (error) {
        console.warn(`Font ${path} could not be read:`, error);
        return null;
      }
    })());
  }
  return cache.get(path);
}

/** The face a family takes from a file: a preferred name that covers, else the first that covers. */
function pickFace(faces, preferred, wanted) {
  const useful = faces.filter((face) => wanted.some((character) => face.covers(character.codePointAt(0))));
  for (const name of preferred) {
    const face = useful.find((candidate) => candidate.postscriptName === name);
    if (face) return face;
  }
  return useful[0] ?? null;
}

/** pdfmake's description of one face: a collection's faces are picked by name. */
function faceSource(file, face) {
  return file.faces.length > 1 ? [file.bytes, face.postscriptName] : file.bytes;
}

/**
 * Chooses fonts for characters.
 * @param {Iterable<string>} characters distinct characters (code points) the built-in font lacks
 * @param {FontFiles} files
 * @param {Map} [cache] font files read before, kept by the caller
 * @returns {Promise<ChosenFonts>}
 */
export async function chooseFonts(characters, files, cache = new Map()) {
  const wanted = [...characters];
  const flavour = cjkFlavour(wanted);
  const byScript = new Map();
  for (const character of wanted) {
    const key = scriptKeyOf(character, flavour);
    if (!byScript.has(key)) byScript.set(key, []);
    byScript.get(key).push(character);
  }
  const candidatesOf = (key) => fontCandidates(key, files.platform);
  const paths = new Set();
  for (const key of [...byScript.keys(), 'other']) {
    for (const candidate of candidatesOf(key)) {
      paths.add(candidate.regular);
      if (candidate.bold) paths.add(candidate.bold);
    }
  }
  const listed = [...paths];
  const present = new Set();
  if (listed.length) {
    const found = await files.filesExist(listed).catch(() => []);
    listed.forEach((path, i) => found[i] && present.add(path));
  }

  const families = {};
  const fontOf = new Map();
  const faces = new Map();

  /** Takes a candidate for the characters of `left` it covers; answers those still left. */
  async function take(candidate, left) {
    if (!present.has(candidate.regular)) return left;
    const regular = await loadFile(files, cache, candidate.regular);
    if (!regular) return left;
    const face = pickFace(regular.faces, candidate.faces, left);
    if (!face) return left;
    const name = `${candidate.regular}#${face.index}`;
    if (!families[name]) {
      let bold = null;
      const boldFile = candidate.bold && present.has(candidate.bold) ? await loadFile(files, cache, candidate.bold) : null;
      if (boldFile) {
        const boldFace =
          boldFile.faces.find((each) => candidate.faces.includes(each.postscriptName) && each.postscriptName !== face.postscriptName) ??
          boldFile.faces[face.index] ??
          boldFile.faces[0];
        bold = faceSource(boldFile, boldFace);
      }
      const normal = faceSource(regular, face);
      families[name] = { normal, bold: bold ?? normal, italics: normal, bolditalics: bold ?? normal };
      faces.set(name, face);
    }
    return assign(left, name, face);
  }

  function assign(left, name, face) {
    return left.filter((character) => {
      if (!face.covers(character.codePointAt(0))) return true;
      fontOf.set(character, name);
      return false;
    });
  }

  const unplaced = [];
  for (const [key, group] of byScript) {
    let left = group;
    for (const candidate of candidatesOf(key)) {
      if (left.length === 0) break;
      left = await take(candidate, left);
    }
    unplaced.push(...left);
  }
  let left = unplaced;
  for (const candidate of candidatesOf('other')) {
    if (left.length === 0) break;
    left = await take(candidate, left);
  }
  for (const [name, face] of faces) left = assign(left, name, face);
  const missing = wanted.filter((character) => !fontOf.has(character));
  return { families, fontOf, faces, missing };
}
