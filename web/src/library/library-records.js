// The library's records as they are kept in history.json and collections.json,
// and the pure rules over them: reading progress, ids, times, colours, search.
import { randomUUID } from '../core/random-id.js';

/**
 * @typedef {object} Highlight
 * @property {string} id lower-case random UUID made by the book page
 * @property {number} page 0-based page index
 * @property {number} start first word index, inclusive
 * @property {number} end last word index, inclusive
 * @property {{x: number, y: number, w: number, h: number}[]} [rects] line rectangles in page fractions
 * @property {string} text
 * @property {string} color a name of `highlightColors`
 * @property {string} created `nowISO` form
 */

/**
 * @typedef {object} LibraryEntry
 * @property {string} id
 * @property {string} path
 * @property {string} name
 * @property {number} pageCount
 * @property {number} lastPage
 * @property {string} lastOpened
 * @property {number} coverAspect
 * @property {boolean} isFavorite
 * @property {number[]} bookmarks
 * @property {Highlight[]} highlights
 */

/**
 * @typedef {object} Collection
 * @property {string} id
 * @property {string} name
 * @property {string[]} entryIDs
 */

/** @typedef {{path: string, page: number}} PendingPage */

/** @typedef {{name: string, title: string, hex: string}} HighlightColor */

export const historyLimit = 200;
export const defaultCoverAspect = 0.72;

/** @type {readonly HighlightColor[]} */
export const highlightColors = Object.freeze([
  Object.freeze({ name: 'yellow', title: 'Yellow', hex: '#FFE066' }),
  Object.freeze({ name: 'green', title: 'Green', hex: '#A6E59A' }),
  Object.freeze({ name: 'blue', title: 'Blue', hex: '#9FD0FF' }),
  Object.freeze({ name: 'pink', title: 'Pink', hex: '#FFB0D0' }),
]);

/**
 * The colour row of a name; any other name gives yellow.
 * @param {string} [name]
 * @returns {HighlightColor}
 */
export function colorFor(name) {
  return highlightColors.find((color) => color.name === name) ?? highlightColors[0];
}

/** A random version-4 UUID in upper case. */
export function newID() {
  return randomUUID().toUpperCase();
}

/**
 * A time as ISO-8601 UTC without milliseconds (YYYY-MM-DDTHH:MM:SSZ).
 * @param {Date} [date]
 */
export function nowISO(date = new Date()) {
  return date.toISOString().replace(/\.\d+Z$/, 'Z');
}

/** `lastPage` ÷ (`pageCount` − 1), or 1 for a book of one page or none. */
export function readingProgress(entry) {
  if (entry.pageCount > 1) return entry.lastPage / (entry.pageCount - 1);
  return 1;
}

/** Finished: more than one page, past the first, and the progress reached 1. */
export function isFinished(entry) {
  return entry.pageCount > 1 && entry.lastPage > 0 && readingProgress(entry) >= 1;
}

/**
 * The entries whose name contains the query, letter case ignored; a blank
 * query gives every entry.
 * @param {LibraryEntry[]} entries
 * @param {string} query
 */
export function searchEntries(entries, query) {
  const needle = String(query ?? '').trim().toLocaleLowerCase();
  if (!needle) return entries;
  return entries.filter((entry) => entry.name.toLocaleLowerCase().includes(needle));
}

/** The library files as they are written: one space per level, no trailing newline. */
export function libraryJSON(value) {
  return JSON.stringify(value, null, 1);
}

const isCount = (value) => Number.isInteger(value) && value >= 0;

/** Page indices ascending without repeats. */
export function sortedPages(pages) {
  return [...new Set([...pages].filter(isCount))].sort((a, b) => a - b);
}

/**
 * Rebuilds an entry read from history.json with exactly the ten fields, or
 * null when its id or path is missing, empty, zero or null.
 * @param {unknown} raw
 * @param {string} loadTime
 * @param {(path: string) => string} baseName
 * @returns {LibraryEntry|null}
 */
export function entryFromJSON(raw, loadTime, baseName) {
  if (!raw || typeof raw !== 'object' || !raw.id || !raw.path) return null;
  const path = String(raw.path);
  const aspect = Number(raw.coverAspect);
  return {
    id: String(raw.id),
    path,
    name: typeof raw.name === 'string' ? raw.name : baseName(path),
    pageCount: isCount(raw.pageCount) ? raw.pageCount : 0,
    lastPage: isCount(raw.lastPage) ? raw.lastPage : 0,
    lastOpened: typeof raw.lastOpened === 'string' && raw.lastOpened ? raw.lastOpened : loadTime,
    coverAspect: Number.isFinite(aspect) && aspect > 0 ? aspect : defaultCoverAspect,
    isFavorite: Boolean(raw.isFavorite),
    bookmarks: Array.isArray(raw.bookmarks) ? sortedPages(raw.bookmarks) : [],
    highlights: Array.isArray(raw.highlights)
      ? raw.highlights.filter((h) => h && typeof h === 'object' && !Array.isArray(h)).map((h) => highlightFromJSON(h, loadTime))
      : [],
  };
}

/** A stored highlight as read, with `created` added when it is missing. */
export function highlightFromJSON(raw, loadTime) {
  const highlight = { ...raw };
  if (!highlight.created) {
    delete highlight.created;
    highlight.created = loadTime;
  }
  return highlight;
}

/**
 * Rebuilds a collection read from collections.json, or null for an element
 * that is not an object.
 * @returns {Collection|null}
 */
export function collectionFromJSON(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw) || raw.id === undefined || raw.id === null) return null;
  return {
    id: String(raw.id),
    name: typeof raw.name === 'string' ? raw.name : String(raw.name ?? ''),
    entryIDs: Array.isArray(raw.entryIDs) ? raw.entryIDs.map(String) : [],
  };
}

/** A new entry for a path opened for the first time. */
export function newEntry(path, name, coverAspect, lastOpened) {
  return {
    id: newID(),
    path,
    name,
    pageCount: 0,
    lastPage: 0,
    lastOpened,
    coverAspect,
    isFavorite: false,
    bookmarks: [],
    highlights: [],
  };
}

/**
 * The tilt of a note in degrees, one of −1.2, −0.6, 0, 0.6 and 1.2, fixed by
 * the highlight's id.
 * @param {string} id
 */
export function noteTilt(id) {
  let h = 0;
  const text = String(id);
  for (let i = 0; i < text.length; i++) h = (h * 31 + text.charCodeAt(i)) % 1000;
  return Math.round(((h % 5) - 2) * 0.6 * 10) / 10;
}
