// The home screen: a sidebar with the search field, the library's sections and
// the user's collections, and a content area showing the selected section as a
// shelf of books, groups of bookmarked pages, notes of highlighted phrases, or
// the Settings page. Everything shown comes from the library store it is
// given; every action goes to the store or to the application controller.
// Its parts: the sidebar (library-sidebar.js), the menus (library-menus.js),
// the grouped sections (library-groups.js) and the covers
// (library-cover-images.js).

import { bridge as pageBridge } from '../core/bridge.js';
import { escapeHTML } from '../core/html.js';
import { icon } from '../core/icons.js';
import { showMenu } from '../core/menu.js';
import { defaultCoverAspect, colorFor, searchEntries } from './library-records.js';
import { CoverImages } from './library-cover-images.js';
import { drawBookmarkGroups, drawNoteGroups } from './library-groups.js';
import { allMenu, bookmarkMenu, cardMenu, colorMenu, highlightMenu } from './library-menus.js';
import { filterKey, filteredAndSorted, highlightGroups, storeChoice, storedFilter, storedSort } from './library-shelf.js';
import { addTileHTML, bookCardHTML, emptyStateHTML, noResultsState } from './library-markup.js';
import { collectionPrefix, LibrarySidebar } from './library-sidebar.js';
import { libraryThumbnails } from './library-thumbnails.js';

const sectionTitles = {
  history: 'All',
  favorites: 'Favorites',
  bookmarks: 'Bookmarks',
  myWords: 'My Words',
  settings: 'Settings',
};

const newCollectionName = 'Untitled Collection';

export class LibraryView {
  /** "history", "favorites", "bookmarks", "myWords", "settings" or "collection:<id>" */
  selection = 'history';
  search = '';
  /** @type {string|null} */
  editingCollectionID = null;
  /** @type {string|null} */
  colorFilter = null;

  #store;
  #bridge;
  #settingsPage;
  #sidebar;
  #covers;
  #thumbnailURL = libraryThumbnails();
  #unsubscribe;
  #lastSection = null;
  /** what the empty state's button does */
  #emptyAction = null;
  /** the collection whose shelf is shown (its cards offer removal from it) */
  #shelfCollection = null;

  /**
   * @param {object} app the application controller: `openEntry`, `openPanel`,
   *   `chooseAndCreate`, `creating`, `notice`
   * @param {object} parts
   * @param {import('./library-store.js').LibraryStore} parts.store the library store
   * @param {(body: HTMLElement, view: LibraryView) => void} [parts.settingsPage] draws the Settings section into the content body
   * @param {object} [parts.bridge] `confirmDialog`, `readFile`, `isMac`, `isDesktop`, `fileManagerName`, `revealInFolder`
   */
  constructor(app, { store, settingsPage = null, bridge = pageBridge }) {
    this.app = app;
    this.#store = store;
    this.#bridge = bridge;
    this.#settingsPage = settingsPage;
    this.#covers = new CoverImages(store);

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

    this.#sidebar = new LibrarySidebar({ view: this, store, bridge, list: this.sidebarList, footer: this.footer });
    this.searchField.addEventListener('input', () => this.#searchChanged());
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
    this.#sidebar.render();
    this.#renderContent();
  }

  /** What the menus act on. */
  get #menuContext() {
    return {
      store: this.#store,
      bridge: this.#bridge,
      app: this.app,
      render: () => this.render(),
      newCollection: (entryID) => this.requestNewCollection(entryID),
    };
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
      html += bookCardHTML(entry, { available: this.#store.isAvailable(entry), coverURL: this.#covers.known(entry) });
    }
    if (addTile) {
      html += addTileHTML({
        aspect: entries[0]?.coverAspect > 0 ? entries[0].coverAspect : defaultCoverAspect,
        creating: this.app?.creating ?? null,
        notice: this.app?.notice ?? null,
      });
    }
    this.body.innerHTML = html + '</div>';
    for (const entry of entries) {
      this.#covers.loadCard(entry, this.body, `.book-card[data-entry="${CSS.escape(entry.id)}"] .cover-image`);
    }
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
      showMenu(allMenu(this.#menuContext, filter, sort), button),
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
    drawBookmarkGroups(this.body, entries, {
      store: this.#store,
      thumbnailURL: (path, page) => this.#thumbnailURL(path, (file) => this.#bridge.readFile(file), page),
    });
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
      (button) => showMenu(colorMenu(this.colorFilter, (name) => this.#setColorFilter(name)), button),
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
    drawNoteGroups(this.body, groups, { store: this.#store, covers: this.#covers });
  }

  #setColorFilter(name) {
    this.colorFilter = name;
    this.render();
  }

  #drawSettings() {
    this.body.replaceChildren();
    this.#settingsPage?.(this.body, this);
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
      showMenu(cardMenu(this.#menuContext, entry, this.#shelfCollection), more);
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
    const cell = target.closest('.bookmark-cell');
    const highlight = this.#highlightOf(target, entry);
    let items = null;
    if (target.closest('.book-card')) items = cardMenu(this.#menuContext, entry, this.#shelfCollection);
    else if (cell) items = bookmarkMenu(this.#menuContext, entry, Number(cell.dataset.page));
    else if (highlight) items = highlightMenu(this.#menuContext, entry, highlight);
    if (!items) return;
    event.preventDefault();
    showMenu(items, point);
  }
}
