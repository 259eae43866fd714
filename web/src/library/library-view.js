// The home screen: a sidebar with the search field, the library's sections and
// the user's collections, and a content area showing the selected section as a
// shelf of books, groups of bookmarked pages, notes of highlighted phrases, or
// the Settings page. Everything shown comes from the library store; every
// action goes to the store or to the application controller.

import { bridge as pageBridge } from '../core/bridge.js';
import { escapeHTML } from '../core/html.js';
import { icon } from '../core/icons.js';
import { showMenu } from '../core/menu.js';
import { showToast } from '../core/toast.js';
import { defaultCoverAspect, highlightColors, colorFor, searchEntries } from './library-records.js';
import { libraryStore, libraryThumbnailURL } from './library-store.js';
import {
  filterKey,
  filteredAndSorted,
  highlightGroups,
  libraryFilters,
  librarySorts,
  sortKey,
  storeChoice,
  storedFilter,
  storedSort,
} from './library-shelf.js';
import {
  addTileHTML,
  bookCardHTML,
  bookmarkGroupHTML,
  emptyStateHTML,
  noResultsState,
  noteGroupHTML,
  sidebarRowHTML,
} from './library-markup.js';

const sectionTitles = {
  history: 'All',
  favorites: 'Favorites',
  bookmarks: 'Bookmarks',
  myWords: 'My Words',
  settings: 'Settings',
};

const collectionPrefix = 'collection:';
const newCollectionName = 'Untitled Collection';

/**
 * Draws the Settings section into the content body: (body, view) => void.
 * @type {((body: HTMLElement, view: LibraryView) => void) | null}
 */
let settingsPage = null;

/**
 * Sets what the Settings section draws into the content body.
 * @param {(body: HTMLElement, view: LibraryView) => void} render
 */
export function setSettingsPage(render) {
  settingsPage = render;
}

export class LibraryView {
  /** "history", "favorites", "bookmarks", "myWords", "settings" or "collection:<id>" */
  selection = 'history';
  search = '';
  /** @type {string|null} */
  editingCollectionID = null;
  /** @type {string|null} */
  colorFilter = null;

  #store = libraryStore;
  #bridge = pageBridge;
  #unsubscribe;
  #lastSection = null;
  /** what the empty state's button does */
  #emptyAction = null;
  /** the collection whose shelf is shown (its cards offer removal from it) */
  #shelfCollection = null;
  /** the collection name field while a name is edited, kept across renders */
  #nameField = null;
  /** true while the name field is moved into a redrawn sidebar (its blur is no commit) */
  #movingNameField = false;
  /** cover promise of the store -> its resolved URL, so a redraw shows covers at once */
  #knownCovers = new WeakMap();

  /**
   * @param {object} app the application controller: `openEntry`, `openPanel`,
   *   `chooseAndCreate`, `creating`, `notice`
   */
  constructor(app) {
    this.app = app;

    const root = document.createElement('div');
    root.className = 'library';
    root.innerHTML =
      `<aside class="sidebar">` +
      `<div class="search">${icon('search', { size: 15 })}` +
      `<input type="search" placeholder="Search" aria-label="Search" spellcheck="false" autocomplete="off"></div>` +
      `<nav class="sidebar-scroll"></nav><div class="sidebar-footer"></div></aside>` +
      `<main class="content"><header class="content-header"><h1 class="page-title"></h1>` +
      `<div class="content-tools"></div></header><div class="content-body"></div></main>`;
    this.root = root;
    this.searchField = root.querySelector('.search input');
    this.sidebarList = root.querySelector('.sidebar-scroll');
    this.footer = root.querySelector('.sidebar-footer');
    this.content = root.querySelector('.content');
    this.pageTitle = root.querySelector('.page-title');
    this.tools = root.querySelector('.content-tools');
    this.body = root.querySelector('.content-body');

    this.searchField.addEventListener('input', () => this.#searchChanged());
    this.sidebarList.addEventListener('click', (event) => this.#sidebarClicked(event));
    this.sidebarList.addEventListener('contextmenu', (event) => this.#sidebarMenu(event));
    this.footer.addEventListener('click', (event) => {
      if (event.target.closest('[data-section]')) this.select('settings');
    });
    this.body.addEventListener('click', (event) => this.#bodyClicked(event));
    this.body.addEventListener('contextmenu', (event) => this.#bodyMenu(event));
    // Covers and thumbnails show once they have loaded; load does not bubble.
    this.body.addEventListener('load', (event) => this.#imageLoaded(event), true);

    this.#unsubscribe = this.#store.subscribe(() => this.render());
  }

  /** Puts the view into a root element, replacing its content, and renders. */
  mount(root) {
    root.replaceChildren(this.root);
    this.render();
  }

  /** Selects a section and renders. */
  select(section) {
    this.selection = section;
    this.render();
  }

  /** Ends the subscription to the library store. */
  destroy() {
    this.#unsubscribe?.();
    this.#unsubscribe = null;
  }

  /** The collection of a "collection:<id>" section, if it still exists. */
  selectedCollection() {
    if (!this.selection.startsWith(collectionPrefix)) return null;
    return this.#store.collection(this.selection.slice(collectionPrefix.length)) ?? null;
  }

  /** Creates "Untitled Collection" (holding the entry when given), selects it and edits its name. */
  requestNewCollection(entryID = null) {
    const collection = this.#store.createCollection(newCollectionName, entryID);
    this.selection = collectionPrefix + collection.id;
    this.editingCollectionID = collection.id;
    this.render();
  }

  /** Draws the sidebar, the footer and the content; only while in the document. */
  render() {
    if (!this.root.isConnected) return;
    if (this.selection.startsWith(collectionPrefix) && !this.selectedCollection()) this.selection = 'history';
    this.#renderSidebar();
    this.#renderFooter();
    this.#renderContent();
  }

  // ----- sidebar -----

  #renderSidebar() {
    const field = this.#nameField;
    const hadFocus = Boolean(field) && document.activeElement === field;
    this.#movingNameField = true;
    try {
      this.#drawSidebar();
    } finally {
      this.#movingNameField = false;
    }
    if (hadFocus && this.#nameField === field && field.isConnected) field.focus();
  }

  #drawSidebar() {
    const row = (section, title, iconName) =>
      sidebarRowHTML({ section, title, iconName, selected: this.selection === section });
    const collections = this.#store.collections
      .map((c) =>
        c.id === this.editingCollectionID
          ? `<div class="sidebar-row-edit" data-editing="${escapeHTML(c.id)}"></div>`
          : sidebarRowHTML({
              section: collectionPrefix + c.id,
              title: c.name,
              iconName: 'list',
              selected: this.selection === collectionPrefix + c.id,
              collectionID: c.id,
            }),
      )
      .join('');
    this.sidebarList.innerHTML =
      `<div class="sidebar-group"><div class="sidebar-group-title">Library</div>` +
      row('history', 'All', 'books') +
      row('favorites', 'Favorites', 'star') +
      row('bookmarks', 'Bookmarks', 'bookmark') +
      row('myWords', 'My Words', 'highlighter') +
      `</div><div class="sidebar-group"><div class="sidebar-group-title">My Collections</div>${collections}` +
      sidebarRowHTML({ title: 'New Collection', iconName: 'plus', secondary: true, newCollection: true }) +
      `</div>`;
    const slot = this.sidebarList.querySelector('[data-editing]');
    if (slot) this.#placeNameField(slot);
    else this.#nameField = null;
  }

  #placeNameField(slot) {
    const collection = this.#store.collection(this.editingCollectionID);
    if (this.#nameField?.dataset.collection !== collection.id) this.#nameField = this.#makeNameField(collection);
    slot.replaceWith(this.#nameField);
  }

  #makeNameField(collection) {
    const field = document.createElement('input');
    field.type = 'text';
    field.className = 'sidebar-row-field';
    field.value = collection.name;
    field.spellcheck = false;
    field.dataset.collection = collection.id;
    field.setAttribute('aria-label', 'Collection Name');
    let done = false;
    const finish = (commit) => {
      if (done) return;
      done = true;
      this.editingCollectionID = null;
      this.#nameField = null;
      const name = field.value.trim();
      const current = this.#store.collection(collection.id);
      if (commit && current && name !== '' && name !== current.name) this.#store.renameCollection(current, name);
      else this.render();
    };
    field.addEventListener('keydown', (event) => {
      // Keys typed in the field belong to it: no shortcut fires.
      event.stopPropagation();
      if (event.key === 'Enter') finish(true);
      else if (event.key === 'Escape') {
        event.preventDefault();
        finish(false);
      }
    });
    field.addEventListener('blur', () => {
      if (!this.#movingNameField) finish(true);
    });
    requestAnimationFrame(() => {
      if (!field.isConnected) return;
      field.focus();
      field.select();
    });
    return field;
  }

  #startEditing(collection) {
    this.editingCollectionID = collection.id;
    this.#nameField = null;
    this.render();
  }

  #sidebarClicked(event) {
    const row = event.target.closest('button');
    if (!row) return;
    if (row.hasAttribute('data-new-collection')) this.requestNewCollection(null);
    else if (row.dataset.section) this.select(row.dataset.section);
  }

  #sidebarMenu(event) {
    const row = event.target.closest('[data-collection]');
    if (!row) return;
    event.preventDefault();
    const collection = this.#store.collection(row.dataset.collection);
    if (!collection) return;
    showMenu(
      [
        { label: 'Rename', action: () => this.#startEditing(collection) },
        { label: 'Delete Collection…', destructive: true, action: () => this.#askDeleteCollection(collection) },
      ],
      { x: event.clientX, y: event.clientY },
    );
  }

  async #askDeleteCollection(collection) {
    const yes = await this.#bridge.confirmDialog(`Delete “${collection.name}”?`, {
      detail: 'The books stay in your library.',
      okLabel: 'Delete Collection',
    });
    if (!yes) return;
    if (this.selection === collectionPrefix + collection.id) this.selection = 'history';
    this.#store.deleteCollection(collection);
  }

  // ----- footer -----

  #renderFooter() {
    const selected = this.selection === 'settings' ? ' selected' : '';
    this.footer.innerHTML =
      `<button type="button" class="footer-card${selected}" data-section="settings">` +
      `<span class="footer-badge">${icon('gear', { size: 20 })}</span>` +
      `<span class="footer-text"><span class="footer-title">Settings</span>` +
      `<span class="footer-subtitle">Preferences</span></span></button>`;
  }

  // ----- content -----

  #renderContent() {
    const section = this.selection;
    const collection = this.selectedCollection();
    this.pageTitle.textContent = collection ? collection.name : sectionTitles[section] ?? '';
    this.tools.replaceChildren();
    this.content.classList.toggle('settings', section === 'settings');
    // The Settings page marks the body as its own; other sections take it back.
    if (section !== 'settings') this.body.classList.remove('settings-body');
    this.body.dataset.section = section;
    const keepScroll = section === this.#lastSection;
    const scroll = this.body.scrollTop;
    this.#lastSection = section;

    if (section === 'settings') this.#drawSettings();
    else if (section === 'favorites') this.#drawFavorites();
    else if (section === 'bookmarks') this.#drawBookmarks();
    else if (section === 'myWords') this.#drawMyWords();
    else if (collection) this.#drawCollection(collection);
    else this.#drawAll();

    this.body.scrollTop = keepScroll ? scroll : 0;
  }

  #searchChanged() {
    this.search = this.searchField.value;
    const searchable = ['history', 'favorites', 'myWords'].includes(this.selection) || this.selection.startsWith(collectionPrefix);
    if (this.search.trim() !== '' && !searchable) this.selection = 'history';
    this.render();
  }

  #showEmpty(state, action) {
    this.body.innerHTML = emptyStateHTML(state);
    this.#emptyAction = action ?? null;
  }

  #showShelf(entries, { addTile = false, collection = null } = {}) {
    this.#shelfCollection = collection;
    let html = '<div class="shelf">';
    for (const entry of entries) {
      html += bookCardHTML(entry, { available: this.#store.isAvailable(entry), coverURL: this.#knownCover(entry) });
    }
    if (addTile) {
      html += addTileHTML({
        aspect: entries[0]?.coverAspect > 0 ? entries[0].coverAspect : defaultCoverAspect,
        creating: this.app?.creating ?? null,
        notice: this.app?.notice ?? null,
      });
    }
    this.body.innerHTML = html + '</div>';
    for (const entry of entries) this.#loadCover(entry, `.book-card[data-entry="${CSS.escape(entry.id)}"] .cover-image`);
  }

  // A cover already read shows in the markup at once; otherwise it is set when read.
  #knownCover(entry) {
    const request = this.#store.coverURL(entry);
    return this.#knownCovers.get(request) ?? null;
  }

  #loadCover(entry, selector) {
    const request = this.#store.coverURL(entry);
    if (this.#knownCovers.has(request)) return;
    request.then((url) => {
      this.#knownCovers.set(request, url);
      if (!url) return;
      const image = this.body.querySelector(selector);
      if (image && !image.getAttribute('src')) image.src = url;
    });
  }

  #imageLoaded(event) {
    const image = event.target;
    if (!(image instanceof HTMLImageElement)) return;
    if (image.classList.contains('cover-image')) image.closest('.book-card')?.classList.add('has-cover');
    else image.hidden = false;
  }

  #drawAll() {
    const filter = storedFilter();
    const sort = storedSort();
    const list = filteredAndSorted(searchEntries(this.#store.entries, this.search), filter, sort);
    this.#addTool({ iconName: 'ellipsis', title: 'Filter, sort and more' }, (button) =>
      showMenu(this.#allMenu(filter, sort), button),
    );
    if (this.search.trim() !== '' && list.length === 0) this.#showEmpty(noResultsState(this.search));
    else if (filter.id !== 'all' && list.length === 0) {
      this.#showEmpty(
        {
          icon: 'books',
          title: `No ${filter.title} Books`,
          text: 'No book in your library matches this filter.',
          action: 'Show All Books',
        },
        () => {
          storeChoice(filterKey, 'all');
          this.render();
        },
      );
    } else this.#showShelf(list, { addTile: this.search.trim() === '' && filter.id === 'all' });
  }

  #allMenu(filter, sort) {
    const everyKept = this.#store.entries.every((entry) => this.#store.isKept(entry));
    return [
      { header: 'Show' },
      ...libraryFilters.map((f) => ({
        label: f.title,
        checked: f.id === filter.id,
        action: () => {
          storeChoice(filterKey, f.id);
          this.render();
        },
      })),
      'separator',
      { header: 'Sort By' },
      ...librarySorts.map((s) => ({
        label: s.title,
        checked: s.id === sort.id,
        action: () => {
          storeChoice(sortKey, s.id);
          this.render();
        },
      })),
      'separator',
      { label: 'Open Book…', action: () => this.app?.openPanel?.() },
      { label: 'New Book from Files…', action: () => this.app?.chooseAndCreate?.() },
      'separator',
      {
        label: 'Clear History…',
        destructive: true,
        disabled: everyKept,
        action: async () => {
          const yes = await this.#bridge.confirmDialog('Clear History?', {
            detail: 'Favorites, bookmarked books and books in collections are kept. The files themselves are not deleted.',
            okLabel: 'Clear History',
          });
          if (yes) this.#store.clearHistory();
        },
      },
    ];
  }

  #drawFavorites() {
    const favorites = this.#store.favorites();
    if (favorites.length === 0) {
      this.#showEmpty({ icon: 'star', title: 'No Favorites', text: 'Click the star on a book to add it to your favorites.' });
      return;
    }
    const list = searchEntries(favorites, this.search);
    if (list.length === 0) this.#showEmpty(noResultsState(this.search));
    else this.#showShelf(list);
  }

  #drawCollection(collection) {
    const entries = this.#store.entriesIn(collection);
    if (entries.length === 0) {
      this.#showEmpty({
        icon: 'folder',
        title: 'This Collection Is Empty',
        text: 'In All, right-click a book and choose Add to Collection.',
      });
      return;
    }
    const list = searchEntries(entries, this.search);
    if (list.length === 0) this.#showEmpty(noResultsState(this.search));
    else this.#showShelf(list, { collection });
  }

  #drawBookmarks() {
    const entries = this.#store.bookmarkedEntries();
    if (entries.length === 0) {
      const key = this.#bridge.isMac ? '⌘D' : 'Ctrl+D';
      this.#showEmpty({
        icon: 'bookmark',
        title: 'No Bookmarks',
        text: `While reading, click the bookmark button or press ${key} to bookmark a page.`,
      });
      return;
    }
    this.body.innerHTML =
      `<div class="group-list">` +
      entries.map((entry) => bookmarkGroupHTML(entry, this.#store.isAvailable(entry))).join('') +
      `</div>`;
    for (const entry of entries) {
      if (!this.#store.isAvailable(entry)) continue;
      const group = this.body.querySelector(`.entry-group[data-entry="${CSS.escape(entry.id)}"]`);
      for (const cell of group.querySelectorAll('.bookmark-cell')) {
        const page = Number(cell.dataset.page);
        libraryThumbnailURL(entry.path, (path) => this.#bridge.readFile(path), page).then(
          (url) => {
            const image = cell.querySelector('img');
            if (image?.isConnected) image.src = url;
          },
          () => {},
        );
      }
    }
  }

  #drawMyWords() {
    const color = this.colorFilter ? colorFor(this.colorFilter) : null;
    this.#addTool(
      {
        html: color
          ? `<span class="swatch" style="background:${color.hex}"></span><span>${escapeHTML(color.title)}</span>`
          : '<span>All Colors</span>',
        title: 'Filter by color',
        withText: true,
      },
      (button) =>
        showMenu(
          [
            { label: 'All Colors', checked: !this.colorFilter, action: () => this.#setColorFilter(null) },
            'separator',
            ...highlightColors.map((c) => ({
              label: c.title,
              swatch: c.hex,
              checked: this.colorFilter === c.name,
              action: () => this.#setColorFilter(c.name),
            })),
          ],
          button,
        ),
    );
    if (this.#store.highlightCount() === 0) {
      this.#showEmpty({
        icon: 'highlighter',
        title: 'No Words Yet',
        text: 'Open a book, choose a color in the toolbar and select a phrase.\nIt will appear here.',
      });
      return;
    }
    const groups = highlightGroups(this.#store.entries, this.colorFilter, this.search);
    if (groups.length === 0) {
      if (this.search.trim() !== '') this.#showEmpty(noResultsState(this.search));
      else this.#showEmpty({ icon: 'highlighter', title: 'No Words', text: 'No phrase has this color.' });
      return;
    }
    this.body.innerHTML =
      `<div class="group-list">` +
      groups
        .map(({ entry, highlights }) =>
          noteGroupHTML(entry, highlights, this.#store.isAvailable(entry), this.#knownCover(entry)),
        )
        .join('') +
      `</div>`;
    for (const { entry } of groups) {
      this.#loadCoverInto(entry);
    }
  }

  #loadCoverInto(entry) {
    const request = this.#store.coverURL(entry);
    if (this.#knownCovers.has(request)) return;
    request.then((url) => {
      this.#knownCovers.set(request, url);
      const mini = this.body.querySelector(`.entry-group[data-entry="${CSS.escape(entry.id)}"] .mini-cover`);
      if (url && mini && !mini.querySelector('img')) mini.innerHTML = `<img alt="" draggable="false" src="${escapeHTML(url)}">`;
    });
  }

  #setColorFilter(name) {
    this.colorFilter = name;
    this.render();
  }

  #drawSettings() {
    this.body.replaceChildren();
    settingsPage?.(this.body, this);
  }

  #addTool({ iconName, html, title, withText = false }, onClick) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = withText ? 'tb-button with-text' : 'tb-button';
    button.title = title;
    button.setAttribute('aria-label', title);
    button.innerHTML = html ?? icon(iconName);
    button.addEventListener('click', () => onClick(button));
    this.tools.append(button);
  }

  // ----- content actions -----

  #entryOf(element) {
    const id = element.closest('[data-entry]')?.dataset.entry;
    return id ? this.#store.entry(id) : undefined;
  }

  #highlightOf(element, entry) {
    const id = element.closest('[data-highlight]')?.dataset.highlight;
    return entry?.highlights.find((h) => h.id === id);
  }

  #bodyClicked(event) {
    const target = event.target;
    if (target.closest('[data-empty-action]')) {
      this.#emptyAction?.();
      return;
    }
    if (target.closest('[data-add]')) {
      this.app?.chooseAndCreate?.();
      return;
    }
    const entry = this.#entryOf(target);
    if (!entry) return;
    const more = target.closest('[data-more]');
    if (more) {
      showMenu(this.#cardMenu(entry), more);
      return;
    }
    if (target.closest('[data-open]') || target.closest('[data-open-book]')) {
      this.app?.openEntry?.(entry);
      return;
    }
    const cell = target.closest('.bookmark-cell');
    if (cell) {
      this.app?.openEntry?.(entry, Number(cell.dataset.page));
      return;
    }
    const highlight = this.#highlightOf(target, entry);
    if (highlight && this.#store.isAvailable(entry)) this.app?.openEntry?.(entry, highlight.page);
  }

  #bodyMenu(event) {
    const target = event.target;
    const entry = this.#entryOf(target);
    if (!entry) return;
    const point = { x: event.clientX, y: event.clientY };
    const available = this.#store.isAvailable(entry);
    const cell = target.closest('.bookmark-cell');
    const highlight = this.#highlightOf(target, entry);
    let items = null;
    if (target.closest('.book-card')) items = this.#cardMenu(entry);
    else if (cell) {
      const page = Number(cell.dataset.page);
      items = [
        { label: `Open at Page ${page + 1}`, disabled: !available, action: () => this.app?.openEntry?.(entry, page) },
        'separator',
        { label: 'Remove Bookmark', destructive: true, action: () => this.#store.removeBookmark(page, entry) },
      ];
    } else if (highlight) {
      items = [
        {
          label: `Open at Page ${highlight.page + 1}`,
          disabled: !available,
          action: () => this.app?.openEntry?.(entry, highlight.page),
        },
        { label: 'Copy', action: () => copyText(highlight.text) },
        'separator',
        { label: 'Remove', destructive: true, action: () => this.#store.removeHighlightFromEntry(highlight, entry) },
      ];
    }
    if (!items) return;
    event.preventDefault();
    showMenu(items, point);
  }

  #cardMenu(entry) {
    const available = this.#store.isAvailable(entry);
    const collection = this.#shelfCollection && this.#store.collection(this.#shelfCollection.id);
    return [
      { label: 'Open', disabled: !available, action: () => this.app?.openEntry?.(entry) },
      this.#bridge.isDesktop && {
        label: `Show in ${this.#bridge.fileManagerName}`,
        disabled: !available,
        action: () => this.#bridge.revealInFolder(entry.path).catch((error) => showToast(error.message)),
      },
      'separator',
      entry.isFavorite
        ? { label: 'Remove from Favorites', action: () => this.#store.toggleFavorite(entry) }
        : { label: 'Add to Favorites', action: () => this.#store.toggleFavorite(entry) },
      { header: 'Add to Collection' },
      ...this.#store.collections.map((c) => ({
        label: c.name,
        indent: true,
        disabled: c.entryIDs.includes(entry.id),
        action: () => this.#store.addToCollection(entry, c),
      })),
      { label: 'New Collection…', indent: true, action: () => this.requestNewCollection(entry.id) },
      collection && { label: 'Remove from Collection', action: () => this.#store.removeFromCollection(entry, collection) },
      'separator',
      {
        label: 'Remove from Library…',
        destructive: true,
        action: async () => {
          const yes = await this.#bridge.confirmDialog(`Remove “${entry.name}” from your library?`, {
            detail: 'Its bookmarks and highlights are removed too. The file itself is not deleted.',
            okLabel: 'Remove',
          });
          if (yes) this.#store.remove(entry);
        },
      },
    ];
  }
}

function copyText(text) {
  navigator.clipboard?.writeText(text).then(
    () => showToast('Copied'),
    () => {},
  );
}
