// The reading screen of one open book: toolbar, thumbnails and the frame of
// the book page, with progress, bookmarks, the favourite flag and highlights
// kept in the library store.
import { isDesktop, onModelProgress, pageTurned, releaseMemory, revealInFolder, toggleMaximize, baseName } from '../core/bridge.js';
import { closeMenu, elementFrom, escapeHTML, showPopover } from '../core/ui.js';
import { shortcuts } from '../core/shortcuts.js';
import { readSetting, writeSetting, pageStorage } from '../core/stored-settings.js';
import { colorFor, nowISO } from '../library/library-records.js';
import { MangaReading } from '../manga/manga-reading.js';
import { isImageOnly } from '../text/page-text.js';
import { imageLongSide, pageSlot } from './book-geometry.js';
import { frameBook, makeFlipHost, readFrameMessage } from './flip-host.js';
import {
  goToTarget,
  looksLikeManga,
  mangaTestPages,
  pageLabel,
  toggledBookmarks,
  visiblePages,
} from './reader-state.js';
import { toolbarHTML } from './reader-toolbar.js';
import { Thumbnails } from './thumbnails.js';
import { ReadAloud } from '../tts/read-aloud.js';
import { PageTranslation } from '../translate/page-translation.js';

const voiceDelay = 1500;

export class ReaderView {
  /** The features' listeners for a change of the current page (the port's `onPageShown`). */
  #pageShownListeners = /** @type {(() => void)[]} */ ([]);
  /** The first page was asked of the book ahead of the book page. */
  #firstPageAsked = false;

  /**
   * @param {object} options
   * @param {import('../pdf/pdf-book.js').PdfBook} options.book
   * @param {string} options.path
   * @param {number} options.initialPage 0-based, already clamped to the book
   * @param {object} options.app the application controller
   * @param {import('../library/library-store.js').LibraryStore} options.library the library store that keeps the book's progress, bookmarks and highlights
   */
  constructor({ book, path, initialPage, app, library }) {
    this.book = book;
    this.path = path;
    this.app = app;
    this.library = library;
    this.pageCount = book.pageCount;
    this.initialPage = initialPage;
    this.currentPage = 0;
    this.isSpread = true;
    this.isReady = false;
    this.tool = null;
    const storage = pageStorage();
    this.lastColor = colorFor(readSetting(storage, 'highlightColor') ?? undefined).name;
    this.showsSidebar = readSetting(storage, 'showsSidebar') !== 'false';
    this.isManga = false;
    this.downloadProgress = null;
    this.title = baseName(path);

    // The hosted features, each with its own state, seeing the reader through one port.
    const port = this.#port();
    this.mangaReading = new MangaReading(port);
    this.translation = new PageTranslation(port, { manga: this.mangaReading, onChoice: () => this.readAloud.restart() });
    this.readAloud = new ReadAloud(port, { translation: this.translation });

    this.element = elementFrom(`<div class="reader${this.showsSidebar ? '' : ' no-sidebar'}">
      <div class="toolbar reader-toolbar"></div>
      <div class="reader-body reader-main">
        <div class="thumbs thumbnails"><div class="thumbs-list"></div></div>
        <div class="book-stage stage">
          <iframe class="book-frame" title="Book" src="/reader.html"></iframe>
          <div class="book-loading spinner stage-spinner"></div>
        </div>
      </div>
    </div>`);
    this.toolbar = this.element.querySelector('.reader-toolbar');
    this.frame = this.element.querySelector('.book-frame');
    // The book page paints a light backdrop until its script has taken the
    // theme, which on a busy machine takes seconds: until the frame's document
    // has loaded the stage and its spinner show instead.
    this.frame.addEventListener('load', () => this.frame.classList.add('loaded'), { once: true });
    this.thumbsList = this.element.querySelector('.thumbs-list');

    window.flipHost = makeFlipHost({
      book,
      initialPage,
      imageWords: (page) => this.mangaReading.imageWords(page),
      post: (message) => this.handleMessage(message),
      keydown: (event) => this.app.handleKey(event),
      theme: () => this.app.resolvedTheme(),
    });

    this.thumbnails = new Thumbnails({
      column: this.element.querySelector('.thumbs'),
      list: this.thumbsList,
      pageCount: this.pageCount,
      pageSize: book.pageSize,
      thumbnailURL: (page, width) => book.thumbnailURL(page, width),
      onPick: (page) => this.goTo(page),
    });
    this.observer = this.thumbnails.observer;
    this.thumbnails.markBookmarks(this.library.bookmarks(path));
    this.thumbnails.select(this.visiblePages);
    this.renderToolbar();

    this.toolbar.addEventListener('click', (event) => this.#handleToolbarClick(event));
    this.stopProgress = Promise.resolve(
      onModelProgress((progress) => {
        if (!String(progress?.file ?? '').endsWith('.onnx')) return;
        this.downloadProgress = progress.total ? progress.loaded / progress.total : null;
        this.renderToolbar();
      }),
    );
    this.stopLibrary = this.library.subscribe(() => {
      this.sendHighlights();
      this.renderToolbar();
      this.thumbnails.markBookmarks(this.library.bookmarks(this.path));
    });
    this.stopShortcuts = shortcuts.subscribe(() => this.renderToolbar());
  }

  get bookWindow() {
    return this.frame.contentWindow;
  }

  get visiblePages() {
    return visiblePages(this.currentPage, this.isSpread, this.pageCount);
  }

  get canGoBack() {
    return this.currentPage > 0;
  }

  get canGoForward() {
    return this.visiblePages.at(-1) < this.pageCount - 1;
  }

  get pageLabel() {
    return pageLabel(this.visiblePages, this.pageCount);
  }

  get isBookmarked() {
    const bookmarks = this.library.bookmarks(this.path);
    return this.visiblePages.some((page) => bookmarks.has(page));
  }

  get isFavorite() {
    return this.library.isFavorite(this.path);
  }

  /**
   * Calls the book page's `book` when it is there; drops the call otherwise.
   * @param {(book: object) => void} call
   */
  withBook(call) {
    const book = frameBook(this.bookWindow);
    if (book) call(book);
  }

  /** Puts the view into `root`, replacing its content. */
  mount(root) {
    root.replaceChildren(this.element);
    this.#drawFirstPageAhead();
    this.thumbnails.reveal(this.currentPage, false);
  }

  // The frame takes a while to load the book page; meanwhile the book draws
  // the first page at the size the book page will ask for (the frame fills
  // the stage), ahead of the thumbnails, so that the book page finds it made
  // or on its way and its first picture comes with the page.
  #drawFirstPageAhead() {
    if (this.#firstPageAsked) return;
    const stage = { width: this.frame.clientWidth, height: this.frame.clientHeight };
    if (stage.width === 0 || stage.height === 0) return;
    this.#firstPageAsked = true;
    const side = imageLongSide(pageSlot(stage, this.book.pageSize), window.devicePixelRatio);
    this.book.pageImage(this.initialPage, side).catch(() => {});
  }

  next() {
    this.withBook((book) => book.next());
  }

  previous() {
    this.withBook((book) => book.prev());
  }

  /** @param {number} page 0-based */
  goTo(page) {
    this.withBook((book) => book.goTo(page));
  }

  toggleBookmark() {
    this.library.setBookmarks(toggledBookmarks(this.library.bookmarks(this.path), this.visiblePages), this.path);
    this.renderToolbar();
  }

  toggleFavorite() {
    this.library.setFavorite(!this.isFavorite, this.path);
    this.renderToolbar();
  }

  /** @param {null | {mode: 'highlight', color: string} | {mode: 'erase'}} tool */
  setTool(tool) {
    this.tool = tool;
    if (tool?.mode === 'highlight') {
      this.lastColor = colorFor(tool.color).name;
      writeSetting(pageStorage(), 'highlightColor', this.lastColor);
    }
    this.#sendTool();
    this.renderToolbar();
  }

  toggleHighlighter() {
    if (this.tool) this.setTool(null);
    else this.setTool({ mode: 'highlight', color: this.lastColor });
  }

  toggleSidebar() {
    this.showsSidebar = !this.showsSidebar;
    writeSetting(pageStorage(), 'showsSidebar', this.showsSidebar ? 'true' : 'false');
    this.element.classList.toggle('no-sidebar', !this.showsSidebar);
    if (this.showsSidebar) this.thumbnails.reveal(this.currentPage, false);
  }

  /** The go-to-page box under the page label. */
  showGoToPage() {
    const anchor = this.toolbar.querySelector('[data-action="goto"]');
    if (!anchor) return;
    const form = elementFrom(`<form class="goto-form" novalidate>
      <div class="popover-title">Go to Page</div>
      <input type="text" inputmode="numeric" autocomplete="off" placeholder="1 – ${escapeHTML(this.pageCount)}" value="${escapeHTML(this.currentPage + 1)}">
      <button type="submit" class="primary">Go</button>
    </form>`);
    const input = form.querySelector('input');
    const go = form.querySelector('button');
    const check = () => {
      go.disabled = goToTarget(input.value, this.pageCount) === null;
    };
    input.addEventListener('input', check);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const target = goToTarget(input.value, this.pageCount);
      if (target === null) return;
      closeMenu();
      this.goTo(target);
      this.frame.focus();
    });
    check();
    showPopover(form, anchor);
    input.focus();
    input.select();
  }

  /** @param {string} action a shortcut action id */
  perform(action) {
    switch (action) {
      case 'nextPage':
        return this.next();
      case 'previousPage':
        return this.previous();
      case 'firstPage':
        return this.goTo(0);
      case 'lastPage':
        return this.goTo(this.pageCount - 1);
      case 'goToPage':
        return this.showGoToPage();
      case 'toggleBookmark':
        return this.toggleBookmark();
      case 'toggleHighlighter':
        return this.toggleHighlighter();
      case 'toggleSidebar':
        return this.toggleSidebar();
      case 'toggleFullScreen':
        return toggleMaximize();
      case 'toggleReadAloud':
        return this.readAloud.toggle();
      default:
        return undefined;
    }
  }

  /** @param {'light' | 'dark'} theme */
  setTheme(theme) {
    this.withBook((book) => book.setTheme(theme));
  }

  renderToolbar() {
    this.toolbar.innerHTML = toolbarHTML(this);
  }

  /** Handles one message of the book page. */
  handleMessage(raw) {
    const message = readFrameMessage(raw);
    if (!message) return;
    switch (message.type) {
      case 'ready':
        return this.#ready();
      case 'page': {
        const changed = message.index !== undefined && message.index !== this.currentPage;
        if (message.index !== undefined) this.currentPage = message.index;
        if (message.spread !== undefined) this.isSpread = message.spread;
        if (this.isReady) this.library.updatePage(this.currentPage, this.path, this.visiblePages.at(-1));
        this.renderToolbar();
        this.thumbnails.select(this.visiblePages);
        if (changed) {
          pageTurned();
          this.thumbnails.reveal(this.currentPage, true);
          for (const listener of this.#pageShownListeners) listener();
        }
        return undefined;
      }
      case 'highlight':
        return this.library.addHighlight(
          {
            id: message.id,
            page: message.page,
            start: message.start,
            end: message.end,
            rects: message.rects,
            text: message.text,
            color: colorFor(message.color).name,
            created: nowISO(),
          },
          this.path,
        );
      case 'highlightRects':
        return this.library.setHighlightRects(message.id, message.rects, this.path);
      case 'removeHighlight':
        return this.library.removeHighlight(message.id, this.path);
      default:
        return undefined;
    }
  }

  /** Sends the stored highlights to the book page, once it is ready. */
  sendHighlights() {
    if (!this.isReady) return;
    const highlights = this.library.highlights(this.path).map((h) => ({
      id: h.id,
      page: h.page,
      start: h.start,
      end: h.end,
      rects: h.rects,
      color: colorFor(h.color).hex,
    }));
    this.withBook((book) => book.setHighlights(highlights));
  }

  /** Decides once whether the book is a manga, from its first pages. */
  async detectManga() {
    const pages = mangaTestPages(this.currentPage, this.pageCount);
    const imageOnly = await Promise.all(
      pages.map((page) =>
        this.book.words(page).then(
          (words) => isImageOnly(words),
          () => true,
        ),
      ),
    );
    if (!looksLikeManga(imageOnly.filter(Boolean).length, pages.length)) return;
    this.isManga = true;
    if (this.readAloud.listening) this.readAloud.stop();
    this.renderToolbar();
  }

  destroy() {
    this.readAloud.destroy();
    this.stopProgress.then((stop) => stop?.());
    this.stopLibrary();
    this.stopShortcuts();
    this.thumbnails.destroy();
    this.frame.src = 'about:blank';
    this.element.remove();
    window.flipHost = null;
    this.library.flush();
    this.book.destroy();
    this.translation.destroy();
    this.mangaReading.clear();
    releaseMemory();
  }

  /**
   * The reader as its features see it.
   * @returns {import('../core/reader-port.js').ReaderPort}
   */
  #port() {
    const view = this;
    return {
      book: this.book,
      get currentPage() {
        return view.currentPage;
      },
      get visiblePages() {
        return view.visiblePages;
      },
      get canGoForward() {
        return view.canGoForward;
      },
      get isManga() {
        return view.isManga;
      },
      turn: () => this.next(),
      withBookPage: (call) => this.withBook(call),
      renderToolbar: () => this.renderToolbar(),
      toolbarButton: (action) => this.toolbar.querySelector(`[data-action="${action}"]`),
      showSettings: () => this.app.showLibrary('settings'),
      onPageShown: (listener) => this.#pageShownListeners.push(listener),
    };
  }

  #ready() {
    this.isReady = true;
    // The page the book page reported just before shows from now on: it is
    // the book's progress until the reader turns, whenever the book page's
    // own later reports come.
    this.library.updatePage(this.currentPage, this.path, this.visiblePages.at(-1));
    this.detectManga();
    setTimeout(() => {
      if (window.flipHost === null) return;
      this.readAloud.prepareVoice();
    }, voiceDelay);
    this.element.classList.add('ready');
    this.sendHighlights();
    if (this.tool) this.#sendTool();
    // The book page took the theme as it started; a change of the desktop's
    // scheme while it was building its book was dropped on the way.
    this.setTheme(this.app.resolvedTheme());
    if (this.initialPage > 0) this.goTo(this.initialPage);
    // A ready book page has taken the theme, even where its document's load
    // is still to come; a hidden frame could not take the focus.
    this.frame.classList.add('loaded');
    this.frame.focus();
  }

  #sendTool() {
    const { tool } = this;
    let sent = null;
    if (tool?.mode === 'erase') sent = { mode: 'erase' };
    else if (tool?.mode === 'highlight') {
      const color = colorFor(tool.color);
      sent = { mode: 'highlight', color: color.hex, name: color.name };
    }
    this.withBook((book) => book.setTool(sent));
  }

  #handleToolbarClick(event) {
    const button = event.target instanceof Element ? event.target.closest('button') : null;
    if (!button || button.disabled || !this.toolbar.contains(button)) return;
    const color = button.dataset.color;
    if (color) {
      if (this.tool?.mode === 'highlight' && this.tool.color === color) this.setTool(null);
      else this.setTool({ mode: 'highlight', color });
      return;
    }
    switch (button.dataset.action) {
      case 'library':
        return this.app.showLibrary();
      case 'sidebar':
        return this.toggleSidebar();
      case 'highlighter':
        return this.toggleHighlighter();
      case 'eraser':
        return this.setTool(this.tool?.mode === 'erase' ? null : { mode: 'erase' });
      case 'previous':
        return this.previous();
      case 'next':
        return this.next();
      case 'goto':
        return this.showGoToPage();
      case 'bookmark':
        return this.toggleBookmark();
      case 'favorite':
        return this.toggleFavorite();
      case 'history':
        return this.app.showLibrary('history');
      case 'reveal':
        return isDesktop ? revealInFolder(this.path) : undefined;
      case 'fullscreen':
        return toggleMaximize();
      case 'listen':
        return this.readAloud.toggle();
      case 'stopListening':
        return this.readAloud.stop();
      case 'voice':
        return this.readAloud.showVoiceMenu(button);
      case 'translate':
        return this.translation.showMenu(button);
      default:
        return undefined;
    }
  }
}
