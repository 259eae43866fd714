// What the shelves show: the filters and sorts of All, with their stored
// choices, a card's status, and the grouping of highlighted phrases.

import { isFinished, readingProgress } from './library-records.js';
import { pageStorage } from '../core/stored-settings.js';

/** Filters of the All section, in menu order. */
export const libraryFilters = Object.freeze([
  { id: 'all', title: 'All Books', test: () => true },
  { id: 'notStarted', title: 'Not Started', test: (entry) => entry.lastPage === 0 },
  { id: 'inProgress', title: 'In Progress', test: (entry) => entry.lastPage > 0 && !isFinished(entry) },
  { id: 'finished', title: 'Finished', test: (entry) => isFinished(entry) },
]);

let titleCollator = null;
const byTitle = (a, b) => {
  titleCollator ??= new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
  return titleCollator.compare(a.name, b.name);
};

/** Sorts of the All section, in menu order; each keeps the library's order for ties. */
export const librarySorts = Object.freeze([
  { id: 'recent', title: 'Recent', compare: (a, b) => (a.lastOpened < b.lastOpened ? 1 : a.lastOpened > b.lastOpened ? -1 : 0) },
  { id: 'title', title: 'Title', compare: byTitle },
  { id: 'progress', title: 'Progress', compare: (a, b) => readingProgress(b) - readingProgress(a) },
]);

export const filterKey = 'libraryFilter';
export const sortKey = 'librarySort';

function readChoice(storage, key, choices) {
  let value = null;
  try {
    value = storage?.getItem(key) ?? null;
  } catch {
    value = null;
  }
  return choices.find((choice) => choice.id === value) ?? choices[0];
}

/** The stored filter of All ("all" when missing or unknown). */
export function storedFilter(storage = pageStorage()) {
  return readChoice(storage, filterKey, libraryFilters);
}

/** The stored sort of All ("recent" when missing or unknown). */
export function storedSort(storage = pageStorage()) {
  return readChoice(storage, sortKey, librarySorts);
}

/** Stores a choice; a failing storage is ignored. */
export function storeChoice(key, id, storage = pageStorage()) {
  try {
    storage?.setItem(key, id);
  } catch {
    // The choice holds for this view only.
  }
}

/**
 * Filters, then sorts, a list of entries.
 * @param {object[]} entries
 * @param {{test: Function}} filter
 * @param {{compare: Function}} sort
 */
export function filteredAndSorted(entries, filter, sort) {
  return entries.filter((entry) => filter.test(entry)).sort(sort.compare);
}

/**
 * A card's status line.
 * @returns {{text: string, className: string}}
 */
export function cardStatus(entry, available) {
  if (!available) return { text: 'File not found', className: 'missing' };
  if (isFinished(entry)) return { text: 'Finished', className: '' };
  if (entry.lastPage === 0) return { text: 'New', className: 'new' };
  return { text: `${Math.round(readingProgress(entry) * 100)}%`, className: '' };
}

/** "1 bookmark", "3 bookmarks". */
export function countText(count, one, many) {
  return count === 1 ? `1 ${one}` : `${count} ${many}`;
}

/**
 * The groups of My Words: per entry, its highlights of the colour (when one is
 * set) whose text or book name contains the query, by page and first word;
 * the groups by their latest `created`, latest first.
 * @param {object[]} entries
 * @param {string|null} color
 * @param {string} search
 * @returns {{entry: object, highlights: object[]}[]}
 */
export function highlightGroups(entries, color, search) {
  const query = String(search ?? '').trim().toLocaleLowerCase();
  const groups = [];
  for (const entry of entries) {
    const nameMatches = query !== '' && entry.name.toLocaleLowerCase().includes(query);
    const highlights = entry.highlights
      .filter((h) => !color || h.color === color)
      .filter((h) => !query || nameMatches || String(h.text ?? '').toLocaleLowerCase().includes(query))
      .sort((a, b) => a.page - b.page || a.start - b.start);
    if (highlights.length === 0) continue;
    const latest = highlights.reduce((max, h) => (String(h.created) > max ? String(h.created) : max), '');
    groups.push({ entry, highlights, latest });
  }
  groups.sort((a, b) => (a.latest < b.latest ? 1 : a.latest > b.latest ? -1 : 0));
  return groups.map(({ entry, highlights }) => ({ entry, highlights }));
}

