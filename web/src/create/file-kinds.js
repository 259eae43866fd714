// What kind of book source a path names, and the texts for files that can't be used.
import { extension } from '../core/bridge.js';

/** @typedef {'pdf'|'ebook'|'comic'|'image'|'spreadsheet'|'document'} FileKind */

export const ebookExtensions = Object.freeze(['epub']);
export const comicExtensions = Object.freeze(['cbz']);
export const imageExtensions = Object.freeze([
  'jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'avif', 'heic', 'heif', 'tif', 'tiff',
]);
export const spreadsheetExtensions = Object.freeze(['xlsx', 'csv']);
export const documentExtensions = Object.freeze(['docx', 'txt', 'text', 'md', 'markdown', 'html', 'htm']);

/** The filter of the New Book dialog. */
export const creatableExtensions = Object.freeze([
  'pdf',
  ...ebookExtensions,
  ...comicExtensions,
  ...imageExtensions,
  ...documentExtensions,
  ...spreadsheetExtensions,
]);

const kindTable = [
  ['pdf', ['pdf']],
  ['ebook', ebookExtensions],
  ['comic', comicExtensions],
  ['image', imageExtensions],
  ['spreadsheet', spreadsheetExtensions],
  ['document', documentExtensions],
];

/**
 * The kind of a path by its extension, or null when the file can't be used.
 * @param {string} path
 * @returns {FileKind|null}
 */
export function fileKind(path) {
  const ext = extension(path);
  if (!ext) return null;
  for (const [kind, list] of kindTable) {
    if (list.includes(ext)) return /** @type {FileKind} */ (kind);
  }
  return null;
}

/**
 * The notice for files that can't be made into a book.
 * @param {string[]} names file names
 */
export function unsupportedNotice(names) {
  const list = names.join(', ');
  const lower = names.map((name) => name.toLowerCase());
  if (lower.some((name) => name.endsWith('.xls'))) {
    return `Not supported: ${list}. Open old Excel files (.xls) in your spreadsheet app and save them as .xlsx.`;
  }
  if (lower.some((name) => ['.doc', '.rtf', '.odt', '.pages'].some((ext) => name.endsWith(ext)))) {
    return `Not supported: ${list}. Save the document as .docx or PDF first.`;
  }
  return `Not supported: ${list}.`;
}

/** Shown once a book is made in which some characters have no font on this computer. */
export const missingCharactersNotice = 'Some characters could not be shown: no font on this computer has them.';

/** A book-creation failure whose message is written for the user and shown unchanged. */
export class ConversionError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ConversionError';
  }
}

/** "“<name>” could not be read." */
export function unreadable(name) {
  return new ConversionError(`\u201c${name}\u201d could not be read.`);
}
