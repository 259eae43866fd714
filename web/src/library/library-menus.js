// The library view's menus: the All section's menu (filter, sort and more),
// a book card's menu, the menus of a bookmarked page and of a highlighted
// phrase, and My Words' colour menu. Each is a list of menu items whose
// actions go to the library store, the application controller or the view.

import { showToast } from '../core/toast.js';
import { highlightColors } from './library-records.js';
import { filterKey, libraryFilters, librarySorts, sortKey, storeChoice } from './library-shelf.js';

/**
 * The All section's menu.
 * @param {object} context
 * @param {import('./library-store.js').LibraryStore} context.store
 * @param {object} context.bridge `confirmDialog`
 * @param {object} [context.app] `openPanel`, `chooseAndCreate`
 * @param {() => void} context.render draws the view again
 * @param {{id: string}} filter the filter shown
 * @param {{id: string}} sort the order shown
 */
export function allMenu({ store, bridge, app, render }, filter, sort) {
  const everyKept = store.entries.every((entry) => store.isKept(entry));
  const choose = (key, id) => () => {
    storeChoice(key, id);
    render();
  };
  return [
    { header: 'Show' },
    ...libraryFilters.map((f) => ({ label: f.title, checked: f.id === filter.id, action: choose(filterKey, f.id) })),
    'separator',
    { header: 'Sort By' },
    ...librarySorts.map((s) => ({ label: s.title, checked: s.id === sort.id, action: choose(sortKey, s.id) })),
    'separator',
    { label: 'Open Book…', action: () => app?.openPanel?.() },
    { label: 'New Book from Files…', action: () => app?.chooseAndCreate?.() },
    'separator',
    {
      label: 'Clear History…',
      destructive: true,
      disabled: everyKept,
      action: async () => {
        const yes = await bridge.confirmDialog('Clear History?', {
          detail: 'Favorites, bookmarked books and books in collections are kept. The files themselves are not deleted.',
          okLabel: 'Clear History',
        });
        if (yes) store.clearHistory();
      },
    },
  ];
}

/**
 * A book card's menu.
 * @param {object} context
 * @param {import('./library-store.js').LibraryStore} context.store
 * @param {object} context.bridge `isDesktop`, `fileManagerName`, `revealInFolder`, `confirmDialog`
 * @param {object} [context.app] `openEntry`
 * @param {(entryID: string) => void} context.newCollection makes a collection holding the book
 * @param {object} entry
 * @param {object | null} shelfCollection the collection whose shelf holds the card, if any
 */
export function cardMenu({ store, bridge, app, newCollection }, entry, shelfCollection) {
  const available = store.isAvailable(entry);
  const collection = shelfCollection && store.collection(shelfCollection.id);
  return [
    { label: 'Open', disabled: !available, action: () => app?.openEntry?.(entry) },
    bridge.isDesktop && {
      label: `Show in ${bridge.fileManagerName}`,
      disabled: !available,
      action: () => bridge.revealInFolder(entry.path).catch((error) => showToast(error.message)),
    },
    'separator',
    entry.isFavorite
      ? { label: 'Remove from Favorites', action: () => store.toggleFavorite(entry) }
      : { label: 'Add to Favorites', action: () => store.toggleFavorite(entry) },
    { header: 'Add to Collection' },
    ...store.collections.map((c) => ({
      label: c.name,
      indent: true,
      disabled: c.entryIDs.includes(entry.id),
      action: () => store.addToCollection(entry, c),
    })),
    { label: 'New Collection…', indent: true, action: () => newCollection(entry.id) },
    collection && { label: 'Remove from Collection', action: () => store.removeFromCollection(entry, collection) },
    'separator',
    {
      label: 'Remove from Library…',
      destructive: true,
      action: async () => {
        const yes = await bridge.confirmDialog(`Remove “${entry.name}” from your library?`, {
          detail: 'Its bookmarks and highlights are removed too. The file itself is not deleted.',
          okLabel: 'Remove',
        });
        if (yes) store.remove(entry);
      },
    },
  ];
}

/** The menu of a bookmarked page of a book. */
export function bookmarkMenu({ store, app }, entry, page) {
  return [
    { label: `Open at Page ${page + 1}`, disabled: !store.isAvailable(entry), action: () => app?.openEntry?.(entry, page) },
    'separator',
    { label: 'Remove Bookmark', destructive: true, action: () => store.removeBookmark(page, entry) },
  ];
}

/** The menu of a highlighted phrase of a book. */
export function highlightMenu({ store, app }, entry, highlight) {
  return [
    {
      label: `Open at Page ${highlight.page + 1}`,
      disabled: !store.isAvailable(entry),
      action: () => app?.openEntry?.(entry, highlight.page),
    },
    { label: 'Copy', action: () => copyText(highlight.text) },
    'separator',
    { label: 'Remove', destructive: true, action: () => store.removeHighlightFromEntry(highlight, entry) },
  ];
}

/**
 * My Words' colour menu: all colours, or one.
 * @param {string | null} chosen the colour name shown, or null for all
 * @param {(name: string | null) => void} choose
 */
export function colorMenu(chosen, choose) {
  return [
    { label: 'All Colors', checked: !chosen, action: () => choose(null) },
    'separator',
    ...highlightColors.map((c) => ({ label: c.title, swatch: c.hex, checked: chosen === c.name, action: () => choose(c.name) })),
  ];
}

function copyText(text) {
  navigator.clipboard?.writeText(text).then(
    () => showToast('Copied'),
    () => {},
  );
}
