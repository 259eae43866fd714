// The interface's top-level controller: shows the library or the reader,
// applies the theme, routes keys and takes the documents to open from every
// source, opening one book and creating one book at a time.
import {
  alertDialog,
  baseName,
  chooseFiles,
  fileName,
  filesExist,
  isDesktop,
  isMac,
  onFileDrop,
  onOpenFiles,
  readFile,
  samePath,
  setWindowTheme,
  setWindowTitle,
  takeViewRestart,
  writeBook,
} from '../core/bridge.js';
import { closeMenu, showToast } from '../core/ui.js';
import { shortcuts } from '../core/shortcuts.js';
import { bookTitle } from '../create/book-title.js';
import { filesToPDF } from '../create/files-to-pdf.js';
import { creatableExtensions, fileKind, missingCharactersNotice, unsupportedNotice } from '../create/file-kinds.js';
import { LibraryStore } from '../library/library-store.js';
import { LibraryView } from '../library/library-view.js';
import { loadPdf, startEngineWorker } from '../pdf/pdf-book.js';
import { ReaderView } from '../reader/reader-view.js';
import { convertedBooks } from './converted-books.js';
import { dropOverlay } from './drop-overlay.js';
import { globalCommandFor } from './global-keys.js';
import { pageStorage, readSetting, writeSetting } from '../core/stored-settings.js';

/** The toast of a page loaded again because the web view's process had ended. */
export const viewRestartedText = 'The view had to restart. Your library is as it was last saved.';

export class App {
  /** @param {HTMLElement} appRoot */
  constructor(appRoot, deps = {}) {
    this.appRoot = appRoot;
    this.reader = null;
    this.libraryView = null;
    this.creating = null;
    this.notice = null;
    this.appearance = readAppearance();
    this.opening = false;
    this.windowTheme = undefined; // the theme last sent to the window
    // Requests that arrive while an opening or a creation runs; the latest
    // of each kind runs when the current one ends, so none is silently lost.
    this.pendingOpen = null;
    this.pendingCreate = null;
    this.creatingRequest = false; // a creation runs, from its first check to its end
    this.deps = { loadPdf, startEngineWorker, readFile, filesToPDF, ...deps };
    // The engine's worker for the first book, started with the page: a book
    // opened at launch then need not wait for its scripts to load.
    this.engineWorker = null;
    // The one library of the run, handed to the views that show it.
    this.libraryStore = this.deps.libraryStore ?? new LibraryStore();
    this.darkQuery = window.matchMedia('(prefers-color-scheme: dark)');
  }

  async start() {
    try {
      this.engineWorker = this.deps.startEngineWorker?.() ?? null;
      this.applyAppearance();
      this.darkQuery.addEventListener('change', () => this.applyAppearance());
      document.addEventListener('keydown', (event) => {
        if (this.handleKey(event)) event.preventDefault();
      });
      document.addEventListener('contextmenu', (event) => {
        const target = /** @type {Element} */ (event.target);
        if (!target?.closest?.('input, textarea')) event.preventDefault();
      });
      window.addEventListener('focus', () => this.libraryStore.refreshAvailability());
      window.addEventListener('beforeunload', () => this.libraryStore.flush());
      // The shell asks for the last save itself when the window closes, and
      // waits for it (briefly) before the process ends.
      window.__pagoraBeforeClose = () => this.libraryStore.flush();
      await this.libraryStore.load();
      shortcuts.subscribe(() => {
        if (this.libraryView?.selection === 'settings') this.libraryView.render();
      });
      this.render();
      // The page that went took with it the open book and any book being
      // made; neither comes back by itself.
      if (takeViewRestart()) showToast(viewRestartedText);
      onOpenFiles((paths) => this.openFiles(paths));
      onFileDrop((event) => this.handleDrop(event));
      if (!isDesktop) {
        const open = new URLSearchParams(window.location.search).get('open');
        if (open) this.openFiles([open]);
      }
    } catch (error) {
      console.error('Pagora could not start:', error);
      this.appRoot.textContent = `Pagora could not start: ${error.message}`;
      throw error;
    }
  }

  render() {
    closeMenu();
    if (this.reader) {
      if (!this.reader.element?.isConnected) this.reader.mount(this.appRoot);
      return;
    }
    if (!this.libraryView) {
      this.libraryView = new LibraryView(this, {
        store: this.libraryStore,
        settingsPage: (body) => this.deps.settingsPage?.(body, this),
      });
    }
    this.libraryView.mount(this.appRoot);
    setWindowTitle('Pagora');
  }

  showLibrary(section) {
    this.reader?.destroy();
    this.reader = null;
    if (section && this.libraryView) this.libraryView.selection = section;
    this.render();
    if (section && this.libraryView) this.libraryView.select(section);
  }

  resolvedTheme() {
    if (this.appearance === 'system') return this.darkQuery.matches ? 'dark' : 'light';
    return this.appearance;
  }

  applyAppearance() {
    const theme = this.resolvedTheme();
    document.documentElement.dataset.theme = theme;
    // A change of the system's scheme re-applies the same window theme; it is
    // sent only when it differs, so the window never hears it twice.
    const windowTheme = this.appearance === 'system' ? null : this.appearance;
    if (windowTheme !== this.windowTheme) {
      this.windowTheme = windowTheme;
      setWindowTheme(windowTheme);
    }
    this.reader?.setTheme(theme);
  }

  setAppearance(value) {
    this.appearance = value;
    // A storage that cannot be written keeps the choice for this run.
    writeSetting(pageStorage(), 'appearance', value);
    this.applyAppearance();
    this.libraryView?.render();
  }

  openEntry(entry, page) {
    if (!this.libraryStore.isAvailable(entry)) return;
    if (this.reader && samePath(this.reader.path, entry.path)) {
      if (page !== undefined && page !== null) this.reader.goTo(page);
      return;
    }
    if (page !== undefined && page !== null) this.libraryStore.requestPage(page, entry.path);
    this.openPath(entry.path);
  }

  async openPath(path) {
    if (!path) return;
    if (this.opening) {
      this.pendingOpen = path;
      return;
    }
    if (this.reader && samePath(this.reader.path, path)) return;
    this.opening = true;
    document.body.classList.add('busy');
    try {
      let book;
      try {
        const bytes = await this.deps.readFile(path);
        const worker = this.engineWorker;
        this.engineWorker = null;
        book = await this.deps.loadPdf(new Uint8Array(bytes), worker ? { worker } : undefined);
      } catch (error) {
        this.reportOpenFailure(path, error);
        return;
      }
      try {
        const initialPage = Math.min(this.libraryStore.openingPage(path, book.pageCount), book.pageCount - 1);
        this.reader?.destroy();
        this.reader = new ReaderView({ book, path, initialPage, app: this, library: this.libraryStore });
        // Rendered anew: a menu or popover of the book before goes with it.
        this.render();
        this.reader.setTheme(this.resolvedTheme());
        setWindowTitle(baseName(path));
        // Not awaited: the library's cover is the book's first page drawn
        // in its queue, and the next opening must not wait behind it.
        this.libraryStore.recordOpen(path, book).catch((error) => this.reportOpenFailure(path, error));
      } catch (error) {
        this.reportOpenFailure(path, error);
      }
    } finally {
      this.opening = false;
      document.body.classList.remove('busy');
      const next = this.pendingOpen;
      this.pendingOpen = null;
      if (next) this.openPath(next);
    }
  }

  reportOpenFailure(path, error) {
    console.error(`Could not open ${path}:`, error);
    alertDialog(`\u201c${fileName(path)}\u201d could not be opened.\n\n${error.message}`);
  }

  async openPanel() {
    const paths = await chooseFiles({
      extensions: ['pdf', 'epub', 'cbz'],
      filterName: 'PDF, EPUB, CBZ',
      title: 'Open Book',
    });
    if (paths.length) this.openFiles(paths);
  }

  openFiles(paths) {
    if (paths.length === 1 && fileKind(paths[0]) === 'pdf') this.openPath(paths[0]);
    else this.createFrom(paths);
  }

  async chooseAndCreate() {
    if (this.creating) return;
    const paths = await chooseFiles({
      multiple: true,
      extensions: [...creatableExtensions],
      filterName: 'PDF, EPUB, CBZ, Word, Excel, images',
      title: 'Choose a PDF, an EPUB, a Word or Excel file, or a set of images',
    });
    if (paths.length) this.createFrom(paths);
  }

  async createFrom(paths) {
    if (this.creatingRequest) {
      this.pendingCreate = paths;
      return;
    }
    this.creatingRequest = true;
    try {
      await this.#create(paths);
    } finally {
      this.creatingRequest = false;
      const next = this.pendingCreate;
      this.pendingCreate = null;
      if (next) this.createFrom(next);
    }
  }

  async #create(paths) {
    const supported = paths.filter((path) => fileKind(path));
    const unsupported = paths.filter((path) => !fileKind(path)).map(fileName);
    if (unsupported.length) {
      this.notice = unsupportedNotice(unsupported);
      showToast(this.notice);
    } else {
      this.notice = null;
    }
    if (supported.length === 0) {
      this.libraryView?.render();
      return;
    }
    const single = supported.length === 1 ? supported[0] : null;
    if (single && fileKind(single) === 'pdf') {
      this.notice = null;
      this.openPath(single);
      return;
    }
    const remembered = single && ['ebook', 'comic'].includes(fileKind(single));
    if (remembered) {
      const made = convertedBooks.get(single);
      if (made && (await filesExist([made]))[0]) {
        this.notice = null;
        this.openPath(made);
        return;
      }
    }
    this.creating = { progress: 0 };
    if (this.libraryView?.selection === 'history' && !this.reader) this.showLibrary();
    else this.showLibrary('history');
    try {
      const out = {};
      const bytes = await this.deps.filesToPDF(supported, (progress) => {
        // The tile shows whole percents: the library is drawn anew only when that changes.
        const shown = Math.round(this.creating.progress * 100);
        this.creating = { progress };
        if (Math.round(progress * 100) !== shown) this.libraryView?.render();
      }, out);
      const saved = await writeBook(bookTitle(supported, out.title), bytes);
      if (remembered) convertedBooks.set(single, saved);
      this.creating = null;
      this.notice = null;
      this.openPath(saved);
      if (out.missingCharacters?.length) showToast(missingCharactersNotice);
    } catch (error) {
      console.error('Book creation failed:', error);
      this.creating = null;
      this.notice = error.message;
      showToast(this.notice);
      this.libraryView?.render();
    }
  }

  /** @param {KeyboardEvent} event @returns {boolean} */
  handleKey(event) {
    if (shortcuts.recording) {
      shortcuts.record(event);
      return true;
    }
    if (this.reader) {
      const action = shortcuts.actionFor(event);
      if (action) {
        const shortcut = shortcuts.shortcut(action);
        const plain = !shortcut?.mod && !shortcut?.ctrl && !shortcut?.alt;
        if (!(plain && isEditable(event.target))) {
          this.reader.perform(action);
          return true;
        }
      }
    }
    const command = globalCommandFor(event, isMac);
    switch (command) {
      case 'open':
        this.openPanel();
        return true;
      case 'newBook':
        this.chooseAndCreate();
        return true;
      case 'history':
        this.showLibrary('history');
        return true;
      case 'settings':
        this.showLibrary('settings');
        return true;
      case 'library':
        if (this.reader) this.showLibrary();
        return true;
      default:
        return false;
    }
  }

  handleDrop(event) {
    if (event.type === 'over') {
      dropOverlay.show();
      return;
    }
    dropOverlay.hide();
    if (event.type === 'drop' && event.paths.length) this.createFrom(event.paths);
  }
}

function isEditable(target) {
  const element = /** @type {HTMLElement|null} */ (target);
  if (!element || !element.tagName) return false;
  return element.tagName === 'INPUT' || element.tagName === 'TEXTAREA' || element.getAttribute?.('contenteditable') === 'true';
}

function readAppearance() {
  const value = readSetting(pageStorage(), 'appearance');
  return value === 'light' || value === 'dark' ? value : 'system';
}
