// The grouped sections of the library view: one group of bookmarked pages per
// book, with the pages' thumbnails, and one group of highlighted phrases per
// book (My Words), with the book's small cover.

import { bookmarkGroupHTML, noteGroupHTML } from './library-markup.js';

/**
 * Draws the bookmark groups of `entries` into `body`; the thumbnails of a
 * book whose file exists show once made, failures leave them empty.
 * @param {HTMLElement} body
 * @param {object[]} entries
 * @param {object} context
 * @param {import('./library-store.js').LibraryStore} context.store
 * @param {(path: string, page: number) => Promise<string>} context.thumbnailURL
 */
export function drawBookmarkGroups(body, entries, { store, thumbnailURL }) {
  body.innerHTML =
    `<div class="group-list">` + entries.map((entry) => bookmarkGroupHTML(entry, store.isAvailable(entry))).join('') + `</div>`;
  for (const entry of entries) {
    if (!store.isAvailable(entry)) continue;
    const group = body.querySelector(`.entry-group[data-entry="${CSS.escape(entry.id)}"]`);
    for (const cell of group.querySelectorAll('.bookmark-cell')) {
      thumbnailURL(entry.path, Number(cell.dataset.page)).then(
        (url) => {
          const image = cell.querySelector('img');
          if (image?.isConnected) image.src = url;
        },
        () => {},
      );
    }
  }
}

/**
 * Draws the note groups of My Words into `body`.
 * @param {HTMLElement} body
 * @param {{entry: object, highlights: object[]}[]} groups
 * @param {object} context
 * @param {import('./library-store.js').LibraryStore} context.store
 * @param {import('./library-cover-images.js').CoverImages} context.covers
 */
export function drawNoteGroups(body, groups, { store, covers }) {
  body.innerHTML =
    `<div class="group-list">` +
    groups
      .map(({ entry, highlights }) => noteGroupHTML(entry, highlights, store.isAvailable(entry), covers.known(entry)))
      .join('') +
    `</div>`;
  for (const { entry } of groups) covers.loadMini(entry, body);
}
