// The one in-memory model of the library: the opened books, the collections,
// which book files exist, the page asked for the next opening, and the covers.
// It keeps history.json (written 400 ms after the last change of a run, and at
// once by `flush`), collections.json (written at once) and one JPEG cover per
// book, all through the bridge.

import { bridge as pageBridge } from '../core/bridge.js';
import { showToast as pageToast } from '../core/toast.js';
import { baseName as plainBaseName, samePathOn } from '../core/paths.js';
import {
  collectionFromJSON,
  entryFromJSON,
  historyLimit,
  libraryJSON,
  newEntry,
  newID,
  nowISO,
  sortedPages,
} from './library-records.js';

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

export const historyFile = 'history.json';
export const collectionsFile = 'collections.json';
export const saveDelay = 400;
export const coverWidth = 420;
export const libraryThumbnailWidth = 260;

/**
 * The name under which the text of a damaged library file is kept:
 * history.json gives history.bad-20261216T030512Z.json.
 * @param {string} name
 * @param {string} time `nowISO` form
 */
export function damagedCopyName(name, time) {
  const stamp = time.replace(/[-:]/g, '');
  return name.replace(/\.json$/, '') + `.bad-${stamp}.json`;
}

/** The toast text that tells of damaged library files kept aside. */
export function damagedFilesText(copies) {
  return copies
    .map(({ name, copy }) => `“${name}” could not be read and was kept as “${copy}”; the library starts without it.`)
    .join(' ');
}

function sortedMembers(set) {
  return [...set].sort().join('\u0000');
}

/**
 * Parses a library file's text: the array it holds, or why it cannot be used.
 * @returns {{list: unknown[]} | {damaged: true}}
 */
function parseLibraryFile(text) {
  if (text === null || text === undefined) return { list: [] };
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? { list: value } : { damaged: true };
  } catch {
    return { damaged: true };
  }
}

export class LibraryStore {
  /** @type {import('./library-records.js').LibraryEntry[]} */
  entries = [];
  /** @type {import('./library-records.js').Collection[]} */
  collections = [];
  /** @type {Set<string>} */
  existing = new Set();
  /** @type {import('./library-records.js').PendingPage|null} */
  pendingPage = null;

  #bridge;
  #toast;
  #log;
  #objectURL;
  #listeners = [];
  /** entry id -> Promise of an object URL or null */
  #covers = new Map();
  #saveTimer = null;
  /** paths added to `existing` while an availability check runs */
  #addedDuringCheck = null;
  /** file name -> {copy, text}: damaged text still to be kept aside before that file is written */
  #unsavedDamaged = new Map();
  #collectionsFailed = false;
  #historyFailed = false;
  /** true once both files were read: until then nothing is written over them */
  #loaded = false;

  /**
   * @param {object} [options]
   * @param {object} [options.bridge] the bridge (store, cover and existence commands, `platform`)
   * @param {(text: string) => void} [options.toast]
   * @param {{error: Function}} [options.log]
   * @param {{create: (blob: Blob) => string, revoke: (url: string) => void}} [options.objectURL]
   */
  constructor({ bridge = pageBridge, toast = pageToast, log = console, objectURL } = {}) {
    this.#bridge = bridge;
    this.#toast = toast;
    this.#log = log;
    this.#objectURL = objectURL ?? {
      create: (blob) => URL.createObjectURL(blob),
      revoke: (url) => URL.revokeObjectURL(url),
    };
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
    const history = await this.#readLibraryFile(historyFile, loadTime);
    const collections = await this.#readLibraryFile(collectionsFile, loadTime);

    this.entries = (history.list ?? [])
      .map((raw) => entryFromJSON(raw, loadTime, (path) => this.#baseName(path)))
      .filter(Boolean);
    this.collections = (collections.list ?? []).map(collectionFromJSON).filter(Boolean);

    const damaged = [history, collections].filter((file) => file.damaged);
    if (damaged.length) await this.#keepDamaged(damaged, loadTime);

    await this.refreshAvailability();
    this.#loaded = true;
    this.#mergeTwins();
  }

  // One library file: its list, or why it cannot be used. A file that cannot
  // be read as text (bytes that are not UTF-8) is damaged too, once its bytes
  // are copied aside as they are; when not even that works, loading fails
  // with the read's own text.
  async #readLibraryFile(name, loadTime) {
    let text;
    try {
      text = await this.#bridge.storeRead(name);
    } catch (error) {
      const copy = damagedCopyName(name, loadTime);
      try {
        await this.#bridge.storeCopy(name, copy);
      } catch {
        throw error;
      }
      return { name, damaged: true, copied: copy };
    }
    return { name, text, ...parseLibraryFile(text) };
  }

  // A damaged file is never silently replaced: its text is kept beside it
  // first, and the file itself is not written until that copy is stored.
  async #keepDamaged(damaged, loadTime) {
    for (const { name, text, copied } of damaged) {
      if (!copied) this.#unsavedDamaged.set(name, { copy: damagedCopyName(name, loadTime), text });
    }
    const kept = [];
    for (const { name, copied } of damaged) {
      if (copied || (await this.#storeDamagedCopy(name))) kept.push({ name, copy: damagedCopyName(name, loadTime) });
    }
    if (kept.length) this.#toast(damagedFilesText(kept));
  }

  async #storeDamagedCopy(name) {
    const pending = this.#unsavedDamaged.get(name);
    if (!pending) return true;
    try {
      await this.#bridge.storeWrite(pending.copy, pending.text);
      this.#unsavedDamaged.delete(name);
      return true;
    } catch (error) {
      this.#log.error(`Could not keep the damaged ${name} as ${pending.copy}:`, error);
      return false;
    }
  }

  /** Renews the set of existing book files; notifies only when it changed. */
  async refreshAvailability() {
    const paths = this.entries.map((entry) => entry.path);
    if (paths.length === 0) {
      this.#setExisting(new Set());
      return;
    }
    const added = new Set();
    this.#addedDuringCheck = added;
    let answers;
    try {
      answers = await this.#bridge.filesExist(paths);
    } finally {
      if (this.#addedDuringCheck === added) this.#addedDuringCheck = null;
    }
    const found = new Set(paths.filter((_, i) => answers[i] === true));
    // A book opened while the check ran exists, whatever the older answer said.
    for (const path of added) found.add(path);
    this.#setExisting(found);
  }

  #setExisting(found) {
    const changed = sortedMembers(found) !== sortedMembers(this.existing);
    this.existing = found;
    if (changed) this.#notify();
  }

  #markExisting(path) {
    this.existing.add(path);
    this.#addedDuringCheck?.add(path);
  }

  // Merges an entry whose file is missing into an available twin of the same
  // name and page count (the same book, found again elsewhere).
  #mergeTwins() {
    let merged = false;
    for (const missing of [...this.entries]) {
      if (!this.entries.includes(missing) || this.existing.has(missing.path)) continue;
      const twin = this.entries.find(
        (other) =>
          other !== missing &&
          other.name === missing.name &&
          other.pageCount === missing.pageCount &&
          this.existing.has(other.path),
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
      for (const collection of this.collections) {
        if (!collection.entryIDs.includes(missing.id)) continue;
        collection.entryIDs = collection.entryIDs.filter((id) => id !== missing.id);
        if (!collection.entryIDs.includes(twin.id)) collection.entryIDs.push(twin.id);
      }
      this.#ignore(this.#bridge.coverDelete([missing.id]));
      this.#dropCover(missing.id);
      this.entries = this.entries.filter((entry) => entry !== missing);
      merged = true;
    }
    if (!merged) return;
    this.entries = [...this.entries].sort((a, b) => (a.lastOpened < b.lastOpened ? 1 : a.lastOpened > b.lastOpened ? -1 : 0));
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
    return this.collections.find((collection) => collection.id === id);
  }

  entriesIn(collection) {
    return collection.entryIDs.map((id) => this.entry(id)).filter(Boolean);
  }

  isKept(entry) {
    return (
      entry.isFavorite ||
      entry.bookmarks.length > 0 ||
      entry.highlights.length > 0 ||
      this.collections.some((collection) => collection.entryIDs.includes(entry.id))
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
    this.#markExisting(path);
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
    this.#markExisting(path);
    this.#applyHistoryLimit();
    this.#scheduleSave();

    const id = entry.id;
    if (!coverOutdated && (await this.#bridge.coverRead(id))?.byteLength) return;
    let bytes = null;
    try {
      bytes = await book.cover(coverWidth);
    } catch {
      return;
    }
    if (!bytes || bytes.byteLength === 0) return;
    try {
      await this.#bridge.coverWrite(id, bytes);
    } catch {
      return;
    }
    this.#dropCover(id);
    this.#notify();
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
    const collection = { id: newID(), name, entryIDs: entryID ? [entryID] : [] };
    this.collections.push(collection);
    this.#writeCollections();
    return collection;
  }

  renameCollection(collection, name) {
    if (!this.collections.includes(collection)) return;
    collection.name = name;
    this.#writeCollections();
  }

  deleteCollection(collection) {
    if (!this.collections.includes(collection)) return;
    this.collections = this.collections.filter((c) => c !== collection);
    this.#writeCollections();
  }

  addToCollection(entry, collection) {
    if (!entry || !this.collections.includes(collection)) return;
    if (!collection.entryIDs.includes(entry.id)) collection.entryIDs.push(entry.id);
    this.#writeCollections();
  }

  removeFromCollection(entry, collection) {
    if (!entry || !this.collections.includes(collection)) return;
    collection.entryIDs = collection.entryIDs.filter((id) => id !== entry.id);
    this.#writeCollections();
  }

  // ----- removal and the history limit -----

  #applyHistoryLimit() {
    const loose = this.entries.filter((entry) => !this.isKept(entry));
    if (loose.length <= historyLimit) return;
    this.#removeEntries(new Set(loose.slice(historyLimit).map((entry) => entry.id)));
  }

  #removeEntries(ids) {
    if (ids.size === 0) return;
    this.#ignore(this.#bridge.coverDelete([...ids]));
    for (const id of ids) this.#dropCover(id);
    this.entries = this.entries.filter((entry) => !ids.has(entry.id));
    for (const collection of this.collections) {
      collection.entryIDs = collection.entryIDs.filter((id) => !ids.has(id));
    }
    this.#scheduleSave();
    this.#writeCollections();
  }

  // ----- saving -----

  #scheduleSave() {
    this.#notify();
    clearTimeout(this.#saveTimer);
    this.#saveTimer = setTimeout(() => {
      this.#saveTimer = null;
      this.flush();
    }, saveDelay);
    // A failed collections write is tried again with the next change.
    if (this.#collectionsFailed) this.#writeCollections({ notify: false });
  }

  /** Whether a save of history.json is waiting for its timer. */
  get savePending() {
    return this.#saveTimer !== null;
  }

  /** Writes history.json now (never before `load` has read both files). */
  async flush() {
    clearTimeout(this.#saveTimer);
    this.#saveTimer = null;
    if (!this.#loaded) return;
    const text = libraryJSON(this.entries);
    if (!(await this.#storeDamagedCopy(historyFile))) {
      this.#historyFailed = true;
      return;
    }
    try {
      await this.#bridge.storeWrite(historyFile, text);
      this.#historyFailed = false;
    } catch (error) {
      this.#historyFailed = true;
      this.#log.error(`Could not save ${historyFile}:`, error);
    }
  }

  #writeCollections({ notify = true } = {}) {
    if (notify) this.#notify();
    if (!this.#loaded) return Promise.resolve();
    const text = libraryJSON(this.collections);
    const write = async () => {
      if (!(await this.#storeDamagedCopy(collectionsFile))) {
        this.#collectionsFailed = true;
        return;
      }
      try {
        await this.#bridge.storeWrite(collectionsFile, text);
        this.#collectionsFailed = false;
      } catch (error) {
        this.#collectionsFailed = true;
        this.#log.error(`Could not save ${collectionsFile}:`, error);
      }
    };
    return write();
  }

  /** Whether the last write of either file failed (it is tried again with the next change). */
  get hasUnsavedChanges() {
    return this.#historyFailed || this.#collectionsFailed || this.#saveTimer !== null;
  }

  // ----- covers -----

  /**
   * The object URL of an entry's cover, or null when it has none. Read once
   * per entry and kept until a new cover is written or the entry is removed.
   * @returns {Promise<string|null>}
   */
  coverURL(entry) {
    const cached = this.#covers.get(entry.id);
    if (cached) return cached;
    const request = this.#bridge.coverRead(entry.id).then(
      (bytes) => (bytes && bytes.byteLength ? this.#objectURL.create(new Blob([bytes], { type: 'image/jpeg' })) : null),
      () => null,
    );
    this.#covers.set(entry.id, request);
    return request;
  }

  #dropCover(id) {
    const cached = this.#covers.get(id);
    if (!cached) return;
    this.#covers.delete(id);
    cached.then((url) => url && this.#objectURL.revoke(url));
  }

  #ignore(promise) {
    Promise.resolve(promise).catch(() => {});
  }
}

const thumbnailBooks = new Map();

/**
 * The thumbnail of a page of a library book, 260 pixels wide. One book per
 * path is opened on first use and kept; a failed opening is tried again on the
 * next call.
 * @param {string} path
 * @param {(path: string) => Promise<ArrayBuffer>} readFile
 * @param {number} page 0-based
 * @param {(bytes: ArrayBuffer) => Promise<{thumbnailURL: (page: number, width: number) => Promise<string>}>} [open]
 *   opens the bytes as a book (the PDF engine by default)
 * @returns {Promise<string>}
 */
export async function libraryThumbnailURL(path, readFile, page, open) {
  let book = thumbnailBooks.get(path);
  if (!book) {
    book = (async () => {
      const bytes = await readFile(path);
      const opener = open ?? (await import('../pdf/pdf-book.js')).loadPdf;
      return opener(bytes);
    })();
    thumbnailBooks.set(path, book);
    book.catch(() => {
      if (thumbnailBooks.get(path) === book) thumbnailBooks.delete(path);
    });
  }
  return (await book).thumbnailURL(page, libraryThumbnailWidth);
}

/** The page's library. */
export const libraryStore = new LibraryStore();
