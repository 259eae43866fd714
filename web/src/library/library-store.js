// The one in-memory model of the library: the opened books, the collections,
// which book files exist, the page asked for the next opening, and the covers.
// Its parts: the record files and their one writer (library-files.js), when
// they are written (library-saving.js), the existence of the book files
// (library-availability.js), moved twins (library-twins.js), the collections
// (library-collections.js) and the covers (library-covers.js). The application controller makes the one store of a
// run and hands it to the views.

import { bridge as pageBridge } from '../core/bridge.js';
import { showToast as pageToast } from '../core/toast.js';
import { baseName as plainBaseName, samePathOn } from '../core/paths.js';
import { collectionFromJSON, entryFromJSON, historyLimit, newEntry, nowISO, sortedPages } from './library-records.js';
import { LibraryCollections } from './library-collections.js';
import { LibraryAvailability } from './library-availability.js';
import { LibraryCovers } from './library-covers.js';
import { LibraryFiles } from './library-files.js';
import { LibrarySaving } from './library-saving.js';
import { mergeTwins } from './library-twins.js';

export {
  colorFor,
  defaultCoverAspect,
  highlightColors,
  historyLimit,
  isFinished,
  newID,
  noteTilt,
  nowISO,
  readingProgress,
  searchEntries,
} from './library-records.js';
export { collectionsFile, damagedCopyName, damagedFilesText, historyFile } from './library-files.js';
export { saveDelay } from './library-saving.js';
export { coverWidth } from './library-covers.js';

export class LibraryStore {
  /** @type {import('./library-records.js').LibraryEntry[]} */
  entries = [];
  /** @type {import('./library-records.js').PendingPage|null} */
  pendingPage = null;

  #bridge;
  #log;
  #listeners = [];
  #collections = new LibraryCollections(() => this.#writeCollections());
  #availability;
  #covers;
  #files;
  #saving;

  /**
   * @param {object} [options]
   * @param {object} [options.bridge] the bridge (store, cover and existence commands, `platform`)
   * @param {(text: string) => void} [options.toast]
   * @param {{error: Function}} [options.log]
   * @param {{create: (blob: Blob) => string, revoke: (url: string) => void}} [options.objectURL]
   */
  constructor({ bridge = pageBridge, toast = pageToast, log = console, objectURL } = {}) {
    this.#bridge = bridge;
    this.#log = log;
    this.#availability = new LibraryAvailability((paths) => bridge.filesExist(paths));
    this.#covers = new LibraryCovers({
      bridge,
      objectURL: objectURL ?? {
        create: (blob) => URL.createObjectURL(blob),
        revoke: (url) => URL.revokeObjectURL(url),
      },
    });
    const files = new LibraryFiles({ bridge, toast, log });
    this.#files = files;
    this.#saving = new LibrarySaving(files, () => this.entries, () => this.collections);
  }

  /** The user's collections. @type {import('./library-records.js').Collection[]} */
  get collections() {
    return this.#collections.list;
  }

  /** The paths of the book files known to exist. @type {Set<string>} */
  get existing() {
    return this.#availability.paths;
  }

  // ----- paths -----

  samePath(a, b) {
    return samePathOn(a, b, this.#bridge.platform ?? 'linux');
  }

  #baseName(path) {
    return (this.#bridge.baseName ?? plainBaseName)(path);
  }

  // ----- listeners -----

  /** Adds a listener called after every change; returns its remover. */
  subscribe(listener) {
    this.#listeners.push(listener);
    return () => {
      this.#listeners = this.#listeners.filter((l) => l !== listener);
    };
  }

  #notify() {
    for (const listener of [...this.#listeners]) {
      try {
        listener();
      } catch (error) {
        this.#log.error(error);
      }
    }
  }

  // ----- loading and availability -----

  /** Reads both files, checks which books exist and merges moved twins. */
  async load() {
    const loadTime = nowISO();
    const lists = await this.#files.read(loadTime);
    this.entries = lists.history.map((raw) => entryFromJSON(raw, loadTime, (path) => this.#baseName(path))).filter(Boolean);
    this.#collections.list = lists.collections.map(collectionFromJSON).filter(Boolean);
    await this.refreshAvailability();
    this.#saving.loaded();
    this.#mergeTwins();
  }

  /** Renews the set of existing book files; notifies only when it changed. */
  async refreshAvailability() {
    if (await this.#availability.refresh(this.entries.map((entry) => entry.path))) this.#notify();
  }

  #mergeTwins() {
    const { entries, merged } = mergeTwins(this.entries, this.collections, (path) => this.#availability.has(path));
    if (merged.length === 0) return;
    for (const id of merged) this.#covers.remove([id]);
    this.entries = entries;
    this.#scheduleSave();
    this.#writeCollections();
  }

  // ----- queries -----

  isAvailable(entry) {
    return Boolean(entry) && this.existing.has(entry.path);
  }

  entryForPath(path) {
    return this.entries.find((entry) => this.samePath(entry.path, path));
  }

  entry(id) {
    return this.entries.find((entry) => entry.id === id);
  }

  favorites() {
    return this.entries.filter((entry) => entry.isFavorite);
  }

  bookmarkedEntries() {
    return this.entries.filter((entry) => entry.bookmarks.length > 0);
  }

  highlightCount() {
    return this.entries.reduce((sum, entry) => sum + entry.highlights.length, 0);
  }

  highlights(path) {
    return this.entryForPath(path)?.highlights ?? [];
  }

  bookmarks(path) {
    return new Set(this.entryForPath(path)?.bookmarks ?? []);
  }

  isFavorite(path) {
    return this.entryForPath(path)?.isFavorite ?? false;
  }

  collection(id) {
    return this.#collections.find(id);
  }

  entriesIn(collection) {
    return collection.entryIDs.map((id) => this.entry(id)).filter(Boolean);
  }

  isKept(entry) {
    return (
      entry.isFavorite ||
      entry.bookmarks.length > 0 ||
      entry.highlights.length > 0 ||
      this.#collections.holds(entry.id)
    );
  }

  // ----- opening -----

  /**
   * The page at which a book opens: a page asked for this path (used once),
   * else its last page, else 0. Relinks a moved file first.
   */
  openingPage(path, pageCount) {
    this.#relink(path, pageCount);
    if (this.pendingPage && this.samePath(this.pendingPage.path, path)) {
      const { page } = this.pendingPage;
      this.pendingPage = null;
      return page;
    }
    return this.entryForPath(path)?.lastPage ?? 0;
  }

  // A missing book of the same name and page count is the moved file.
  #relink(path, pageCount) {
    if (this.entryForPath(path)) return;
    const name = this.#baseName(path);
    const moved = this.entries.find(
      (entry) => entry.name === name && entry.pageCount === pageCount && !this.existing.has(entry.path),
    );
    if (!moved) return;
    moved.path = path;
    this.#availability.mark(path);
    this.#scheduleSave();
  }

  requestPage(page, path) {
    this.pendingPage = { path, page };
  }

  /**
   * Records an opening: renews the entry's path, name, page count and time,
   * moves it to the front and makes its cover when it is missing or the page
   * shape changed.
   * @param {string} path
   * @param {{pageCount: number, pageSize: {width: number, height: number}, cover: (width: number) => Promise<Uint8Array>}} book
   */
  async recordOpen(path, book) {
    const aspect = book.pageSize.width / book.pageSize.height;
    let entry = this.entryForPath(path);
    if (!entry) entry = newEntry(path, this.#baseName(path), aspect, nowISO());
    entry.path = path;
    entry.name = this.#baseName(path);
    entry.pageCount = book.pageCount;
    entry.lastPage = Math.min(entry.lastPage, Math.max(book.pageCount - 1, 0));
    entry.bookmarks = entry.bookmarks.filter((page) => page < book.pageCount);
    entry.lastOpened = nowISO();
    const coverOutdated = Math.abs(entry.coverAspect - aspect) > 0.01;
    entry.coverAspect = aspect;

    this.entries = [entry, ...this.entries.filter((other) => other !== entry)];
    this.#availability.mark(path);
    this.#applyHistoryLimit();
    this.#scheduleSave();

    if (await this.#covers.renew(entry.id, book, coverOutdated)) this.#notify();
  }

  /**
   * Sets the page last reported by the reader. `lastVisible` is the last page
   * on screen (the right page of a spread): when it is the book's last page,
   * that page is kept, so a book whose last spread starts one page early can
   * still be finished.
   * @param {number} page the page (the left one of a spread)
   * @param {string} path
   * @param {number} [lastVisible]
   */
  updatePage(page, path, lastVisible = page) {
    this.#changeEntry(this.entryForPath(path), (entry) => {
      const last = entry.pageCount - 1;
      entry.lastPage = last > 0 && lastVisible >= last ? last : Math.max(0, Math.trunc(page));
    });
  }

  // ----- entry changes -----

  #changeEntry(entry, change) {
    if (!entry) return;
    const before = JSON.stringify(entry);
    change(entry);
    if (JSON.stringify(entry) !== before) this.#scheduleSave();
  }

  remove(entry) {
    if (entry) this.#removeEntries(new Set([entry.id]));
  }

  clearHistory() {
    this.#removeEntries(new Set(this.entries.filter((entry) => !this.isKept(entry)).map((entry) => entry.id)));
  }

  toggleFavorite(entry) {
    this.#changeEntry(entry, (e) => {
      e.isFavorite = !e.isFavorite;
    });
  }

  setFavorite(flag, path) {
    this.#changeEntry(this.entryForPath(path), (e) => {
      e.isFavorite = Boolean(flag);
    });
  }

  setBookmarks(pages, path) {
    this.#changeEntry(this.entryForPath(path), (e) => {
      e.bookmarks = sortedPages(pages);
    });
  }

  removeBookmark(page, entry) {
    this.#changeEntry(entry, (e) => {
      e.bookmarks = e.bookmarks.filter((p) => p !== page);
    });
  }

  /** Adds a highlight, replacing every highlight of its page that it overlaps. */
  addHighlight(highlight, path) {
    this.#changeEntry(this.entryForPath(path), (e) => {
      e.highlights = e.highlights.filter(
        (h) => !(h.page === highlight.page && h.start <= highlight.end && highlight.start <= h.end),
      );
      e.highlights.push(highlight);
    });
  }

  setHighlightRects(id, rects, path) {
    this.#changeEntry(this.entryForPath(path), (e) => {
      const highlight = e.highlights.find((h) => h.id === id);
      if (highlight) highlight.rects = rects;
    });
  }

  removeHighlight(id, path) {
    this.#changeEntry(this.entryForPath(path), (e) => {
      e.highlights = e.highlights.filter((h) => h.id !== id);
    });
  }

  removeHighlightFromEntry(highlight, entry) {
    this.#changeEntry(entry, (e) => {
      e.highlights = e.highlights.filter((h) => h.id !== highlight.id);
    });
  }

  // ----- collections -----

  createCollection(name, entryID = null) {
    return this.#collections.create(name, entryID);
  }

  renameCollection(collection, name) {
    this.#collections.rename(collection, name);
  }

  deleteCollection(collection) {
    this.#collections.delete(collection);
  }

  addToCollection(entry, collection) {
    this.#collections.add(entry, collection);
  }

  removeFromCollection(entry, collection) {
    this.#collections.remove(entry, collection);
  }

  // ----- removal and the history limit -----

  #applyHistoryLimit() {
    const loose = this.entries.filter((entry) => !this.isKept(entry));
    if (loose.length <= historyLimit) return;
    this.#removeEntries(new Set(loose.slice(historyLimit).map((entry) => entry.id)));
  }

  #removeEntries(ids) {
    if (ids.size === 0) return;
    this.#covers.remove([...ids]);
    this.entries = this.entries.filter((entry) => !ids.has(entry.id));
    this.#collections.forget(ids);
    this.#scheduleSave();
    this.#writeCollections();
  }

  // ----- saving -----

  #scheduleSave() {
    this.#notify();
    this.#saving.scheduleHistory();
  }

  /** Whether a save of history.json is waiting for its timer. */
  get savePending() {
    return this.#saving.pending;
  }

  /** Writes history.json now (never before `load` has read both files). */
  flush() {
    return this.#saving.flush();
  }

  #writeCollections() {
    this.#notify();
    return this.#saving.writeCollections();
  }

  /** Whether the last write of either file failed (it is tried again with the next change). */
  get hasUnsavedChanges() {
    return this.#saving.unsaved;
  }

  // ----- covers -----

  /**
   * The object URL of an entry's cover, or null when it has none. Read once
   * per entry and kept until a new cover is written or the entry is removed.
   * @returns {Promise<string|null>}
   */
  coverURL(entry) {
    return this.#covers.url(entry.id);
  }
}
