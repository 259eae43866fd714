// Remembers which PDF book was made from which EPUB or CBZ file, so that
// opening the same file again opens the book instead of converting anew.

import { pageStorage, readSetting, writeSetting } from '../core/stored-settings.js';

const key = 'convertedBooks';

function readAll() {
  try {
    const value = JSON.parse(readSetting(pageStorage(), key) ?? '{}');
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

export const convertedBooks = {
  /** @param {string} source @returns {string|null} */
  get(source) {
    const made = readAll()[source];
    return typeof made === 'string' ? made : null;
  },
  /** @param {string} source @param {string} book */
  set(source, book) {
    // Without the record the file is only converted again next time.
    writeSetting(pageStorage(), key, JSON.stringify({ ...readAll(), [source]: book }));
  },
};
