// Twins: an entry whose file is missing and an available entry of the same
// name and page count are the same book, found again elsewhere; the missing
// one is merged into the available one.

import { sortedPages } from './library-records.js';

/**
 * Merges every missing entry that has an available twin into it: the later
 * progress, the favourite flag, the bookmarks, the highlights and the
 * collections go to the twin.
 * @param {import('./library-records.js').LibraryEntry[]} entries
 * @param {import('./library-records.js').Collection[]} collections changed in place
 * @param {(path: string) => boolean} exists
 * @returns {{entries: import('./library-records.js').LibraryEntry[], merged: string[]}} the entries
 *   left, newest opening first when any was merged, and the ids of the merged ones
 */
export function mergeTwins(entries, collections, exists) {
  let left = entries;
  const merged = [];
  for (const missing of [...entries]) {
    if (!left.includes(missing) || exists(missing.path)) continue;
    const twin = left.find(
      (other) => other !== missing && other.name === missing.name && other.pageCount === missing.pageCount && exists(other.path),
    );
    if (!twin) continue;
    if (missing.lastOpened > twin.lastOpened) {
      twin.lastPage = missing.lastPage;
      twin.lastOpened = missing.lastOpened;
    }
    twin.isFavorite = twin.isFavorite || missing.isFavorite;
    twin.bookmarks = sortedPages([...twin.bookmarks, ...missing.bookmarks]);
    const ids = new Set(twin.highlights.map((h) => h.id));
    for (const highlight of missing.highlights) {
      if (!ids.has(highlight.id)) twin.highlights.push(highlight);
    }
    for (const collection of collections) {
      if (!collection.entryIDs.includes(missing.id)) continue;
      collection.entryIDs = collection.entryIDs.filter((id) => id !== missing.id);
      if (!collection.entryIDs.includes(twin.id)) collection.entryIDs.push(twin.id);
    }
    left = left.filter((entry) => entry !== missing);
    merged.push(missing.id);
  }
  if (merged.length === 0) return { entries, merged };
  const newestFirst = [...left].sort((a, b) => (a.lastOpened < b.lastOpened ? 1 : a.lastOpened > b.lastOpened ? -1 : 0));
  return { entries: newestFirst, merged };
}
