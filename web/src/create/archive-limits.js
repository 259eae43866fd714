// Office files are zip archives from outside: they are read in memory only,
// and these bounds keep one that lies about its sizes (a zip bomb) or names
// parts by odd paths from exhausting memory. Breaking a bound fails like a
// damaged file.
import { readEntryBounded } from './comic-pages.js';
import { loadJSZip } from './libraries.js';

export const maxPartBytes = 256 * 1024 * 1024;
export const maxArchiveBytes = 1024 * 1024 * 1024;
export const maxEntries = 20000;
export const maxPathDepth = 32;

/**
 * Opens an archive whose entries are few enough and claim sizes within bounds.
 * @param {Uint8Array} bytes
 * @returns {Promise<import('jszip')>}
 */
export async function openArchive(bytes) {
  const JSZip = await loadJSZip();
  const archive = await JSZip.loadAsync(bytes);
  const entries = Object.values(archive.files);
  if (entries.length > maxEntries) throw new Error(`more than ${maxEntries} archive entries`);
  let total = 0;
  for (const entry of entries) {
    const size = entry._data?.uncompressedSize ?? 0;
    total += size;
    if (size > maxPartBytes || total > maxArchiveBytes) throw new Error('archive too large');
  }
  return archive;
}

/**
 * Reads every entry with the bounded reader, so that each is known to expand
 * to no more than it claims (and `openArchive` bounded the claims) before a
 * library that reads the archive by itself is given it.
 * @param {import('jszip')} archive
 */
export async function verifyArchive(archive) {
  for (const entry of Object.values(archive.files)) {
    if (!entry.dir) await readEntryBounded(entry, maxPartBytes);
  }
}

/**
 * A part path made plain: "." segments and empty ones dropped, ".." taking
 * back one segment. Null when it climbs above the archive's root or is deeper
 * than any real part.
 * @param {string} path
 * @returns {string|null}
 */
export function plainPartPath(path) {
  const segments = [];
  for (const segment of String(path).split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (segments.length === 0) return null;
      segments.pop();
    } else {
      segments.push(segment);
    }
  }
  if (segments.length === 0 || segments.length > maxPathDepth) return null;
  return segments.join('/');
}

const lowerCaseNames = new WeakMap();

/**
 * The entry of a part. Part names of an Office package are compared without
 * regard to case, so a part that one program names "sharedStrings.xml" may be
 * stored by another as "SharedStrings.xml": the exact name is tried first,
 * then the name in any case.
 * @param {import('jszip')} archive
 * @param {string} path
 * @returns {object|null} the JSZip entry, null when there is no such file
 */
export function findPart(archive, path) {
  const plain = plainPartPath(path);
  if (plain === null) return null;
  let entry = archive.file(plain);
  if (!entry) {
    let names = lowerCaseNames.get(archive);
    if (!names) {
      names = new Map();
      for (const name of Object.keys(archive.files)) if (!names.has(name.toLowerCase())) names.set(name.toLowerCase(), name);
      lowerCaseNames.set(archive, names);
    }
    const name = names.get(plain.toLowerCase());
    entry = name === undefined ? null : archive.file(name);
  }
  return entry && !entry.dir ? entry : null;
}

/**
 * The text of one part (UTF-8), or null when the archive has no such file
 * (its name matched as `findPart` does).
 * @param {import('jszip')} archive
 * @param {string} path
 */
export async function readPartText(archive, path) {
  const entry = findPart(archive, path);
  if (!entry) return null;
  const bytes = await readEntryBounded(entry, maxPartBytes);
  return new TextDecoder('utf-8').decode(bytes);
}
