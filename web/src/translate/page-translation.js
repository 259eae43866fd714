// Translation of the reader's pages: a text page is laid out into blocks,
// shown as pending boxes and translated in batches of whole blocks, each batch
// drawn as soon as it is done; an image-only page goes to the manga reading.
// The finished items are cached per page and language, and the Translate menu
// chooses the language shown.

import { escapeHTML, icon, showMenu, showToast } from '../core/ui.js';
import { readSetting, writeSetting, pageStorage } from '../core/stored-settings.js';
import { guessLanguage, isImageOnly } from '../text/page-text.js';
import {
  installedModels,
  languageName,
  mangaLanguage,
  mangaModel,
  translationRoute,
  translationTargets,
} from './language-routing.js';
import { layoutBlocks, sampleColors } from './text-blocks.js';
import { translateBatches } from './translation-batches.js';
import { findBookLanguage, orderTargets, translateMenuItems } from './translate-menu.js';

/**
 * Finished translations of pages further than this from the current page are
 * forgotten (and made again when wanted): more than the book page preloads.
 */
export const keptTranslationDistance = 12;

async function sampledColors(blob, blocks) {
  // Released only once sampling is over, so the image is always loaded first.
  const url = URL.createObjectURL(blob);
  try {
    return await sampleColors(url, blocks);
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Releases the object URLs of a page's translation items (text-free
 * backdrops and lettered manga pages). Only for items no layer shows.
 * @param {object[]} items
 */
export function releaseTranslation(items) {
  const urls = new Set();
  for (const item of Array.isArray(items) ? items : []) {
    if (item?.backdrop) urls.add(item.backdrop);
    if (item?.kind === 'page' && item.image) urls.add(item.image);
  }
  for (const url of urls) URL.revokeObjectURL(url);
}

/**
 * The translation of the open book: the language chosen to show (or none),
 * the count of pages being translated, the cache of page translations per
 * page and language, and the book's own language once found.
 */
export class PageTranslation {
  /** @type {string | null} */
  #target = null;
  #running = 0;
  /** "page|language" → the page's translation, running or finished */
  #cache = new Map();
  /** page translation promise → its items, once finished */
  #finished = new WeakMap();
  /** @type {string | undefined} */
  #bookLanguage = undefined;
  #port;
  #manga;
  #onChoice;

  /**
   * @param {import('../core/reader-port.js').ReaderPort} port
   * @param {object} options
   * @param {import('../manga/manga-reading.js').MangaReading} options.manga translates image-only pages
   * @param {() => void} [options.onChoice] called after the language shown changes
   */
  constructor(port, { manga, onChoice = () => {} }) {
    this.#port = port;
    this.#manga = manga;
    this.#onChoice = onChoice;
    port.onPageShown(() => {
      if (this.#target) this.translateVisible();
    });
  }

  /** The language the book is shown in, or null for its own text. */
  get target() {
    return this.#target;
  }

  /**
   * The toolbar's translate button.
   * @param {number | null} downloadProgress the share of the model download done, when one runs
   * @returns {string} HTML
   */
  buttonHTML(downloadProgress) {
    return translateButton({ translating: this.#running, downloadProgress, translateTo: this.#target });
  }

  /**
   * The cached translation of a page into a language, started on first ask.
   * A failed translation is forgotten, so that the next ask starts afresh.
   * @param {number} page
   * @param {string} language
   * @returns {Promise<object[]>}
   */
  pageTranslation(page, language) {
    const key = `${page}|${language}`;
    const cached = this.#cache.get(key);
    if (cached) return cached;
    const visible = this.#port.visiblePages.includes(page);
    const promise = this.#translatePage(page, language, visible, (items) => {
      if (this.#target === language) this.#port.withBookPage((book) => book.setTranslation(page, items));
    });
    this.#forgetFarTranslations();
    this.#cache.set(key, promise);
    promise.then(
      (items) => this.#finished.set(promise, items),
      () => {
        if (this.#cache.get(key) === promise) this.#cache.delete(key);
      },
    );
    return promise;
  }

  /**
   * Translates the visible pages and the one after them, one after the other,
   * into the chosen language; stops when the choice changes.
   */
  async translateVisible() {
    const target = this.#target;
    if (!target) return;
    const pages = [...this.#port.visiblePages];
    if (pages.at(-1) + 1 < this.#port.book.pageCount) pages.push(pages.at(-1) + 1);
    for (const page of pages) {
      if (this.#target !== target) return;
      const items = await this.pageTranslation(page, target).catch(() => null);
      if (Array.isArray(items) && this.#target === target) this.#port.withBookPage((book) => book.setTranslation(page, items));
    }
  }

  /**
   * Shows the book translated into a language.
   * @param {string} language
   */
  translateInto(language) {
    writeSetting(pageStorage(), 'translateTo', language);
    if (this.#target && this.#target !== language) this.#clearLayers();
    this.#target = language;
    this.#port.renderToolbar();
    const done = this.translateVisible();
    this.#onChoice();
    return done;
  }

  /** Shows the book's own text again; translations made stay cached. */
  showOriginal() {
    this.#clearLayers();
    this.#target = null;
    this.#port.renderToolbar();
    this.#onChoice();
  }

  /**
   * The book's language (see `findBookLanguage`); a language found is kept.
   * @returns {Promise<string|null>}
   */
  async bookLanguage() {
    if (this.#bookLanguage) return this.#bookLanguage;
    const found = await findBookLanguage(this.#port.book, this.#port.visiblePages);
    if (found.decided) this.#bookLanguage = found.language;
    return found.language;
  }

  /**
   * Opens the Translate menu at the toolbar's translate button.
   * @param {Element} anchor the button
   */
  async showMenu(anchor) {
    const [language, installed] = await Promise.all([this.bookLanguage(), installedModels()]);
    // Manga pages bring their Japanese model themselves.
    if (language === mangaLanguage && !this.#bookLanguage) installed.add(mangaModel);
    const targets = language ? translationTargets(language, installed) : [];
    const ordered = orderTargets(targets, readSetting(pageStorage(), 'translateTo'));
    const items = translateMenuItems(ordered, this.#target, {
      original: () => this.showOriginal(),
      translate: (id) => this.translateInto(id),
      more: () => this.#port.showSettings(),
    });
    // The toolbar may have been rebuilt meanwhile; open at its new button.
    const button = anchor?.isConnected ? anchor : this.#port.toolbarButton('translate');
    showMenu(items, button ?? anchor);
  }

  /** Lets go of every cached translation and the images it holds. */
  destroy() {
    for (const translation of this.#cache.values()) Promise.resolve(translation).then(releaseTranslation, () => {});
    this.#cache.clear();
  }

  /**
   * Translates one page into a language: the page's final translation items.
   * Toasts, for a visible page, a missing language pack and a failure.
   * @param {number} page 0-based
   * @param {string} language target code
   * @param {boolean} visible whether the page is on screen
   * @param {(items: object[]) => void} update shows items at once
   * @returns {Promise<object[]>}
   */
  async #translatePage(page, language, visible, update) {
    const words = await this.#port.book.words(page, visible).catch(() => []);
    if (isImageOnly(words)) {
      return this.#manga.translatePage(page, language, {
        visible,
        update,
        chosen: () => this.#target,
        busy: (change) => this.#changeRunning(change),
      });
    }
    try {
      const blocks = layoutBlocks(words);
      if (blocks.length === 0) return [];
      const source = guessLanguage(blocks.map((block) => block.text).join(' '));
      if (source === language) return [];
      const route = translationRoute(source, language);
      const installed = await installedModels();
      if (!route || route.some((step) => !installed.has(step.model))) {
        if (visible) showToast(`Add ${languageName(source)} in Settings › Translation to translate this page.`);
        return [];
      }
      this.#changeRunning(1);
      try {
        const items = await this.#coloredBlocks(page, blocks);
        update(items.map((item) => ({ ...item, pending: true })));
        return await translateBatches(items, route, language, update);
      } finally {
        this.#changeRunning(-1);
      }
    } catch (error) {
      if (visible) showToast(`Translation failed: ${error.message}`);
      throw error;
    }
  }

  // The backdrop's URL belongs to this page translation and goes with it
  // (releaseTranslation).
  async #coloredBlocks(page, blocks) {
    const { book } = this.#port;
    const colored = book
      .pageImage(page)
      .then((blob) => sampledColors(blob, blocks))
      .catch(() => blocks);
    const backdrop = book.textlessImage(page).then(
      (blob) => URL.createObjectURL(blob),
      () => null,
    );
    const [items, url] = await Promise.all([colored, backdrop]);
    return items.map((item) => ({ ...item, backdrop: url }));
  }

  /**
   * Forgets the finished translations of pages far from the current one: the
   * page's layer is emptied first when it shows them, then their images are
   * released. Running translations stay.
   */
  #forgetFarTranslations() {
    for (const [key, promise] of this.#cache) {
      const [page, language] = key.split('|');
      if (Math.abs(Number(page) - this.#port.currentPage) <= keptTranslationDistance || !this.#finished.has(promise)) continue;
      this.#cache.delete(key);
      if (this.#target === language) this.#port.withBookPage((book) => book.setTranslation(Number(page), null));
      releaseTranslation(this.#finished.get(promise));
    }
  }

  /** Empties the translation layer of every page; the cache stays. */
  #clearLayers() {
    this.#port.withBookPage((book) => {
      for (let page = 0; page < this.#port.book.pageCount; page += 1) book.setTranslation(page, null);
    });
  }

  #changeRunning(change) {
    this.#running += change;
    this.#port.renderToolbar();
  }
}

/**
 * The translate button's badge: the download percentage while a translation
 * waits for a model, else the chosen language's code.
 * @param {{translating: number, downloadProgress: number|null, translateTo: string|null}} state
 * @returns {string} HTML
 */
export function translationBadge(state) {
  const progress = state.downloadProgress;
  if (state.translating > 0 && typeof progress === 'number' && progress < 1) {
    return `<span class="tb-progress">${Math.round(progress * 100)}%</span>`;
  }
  if (state.translateTo) return `<span class="tb-progress">${escapeHTML(state.translateTo.toUpperCase())}</span>`;
  return '';
}

/**
 * The toolbar's translate button.
 * @param {{translating: number, downloadProgress: number|null, translateTo: string|null}} state
 * @returns {string} HTML
 */
export function translateButton(state) {
  const chosen = Boolean(state.translateTo);
  const title = chosen ? `Translated into ${languageName(state.translateTo)}` : 'Translate this book';
  const content = state.translating > 0 ? `<span class="spinner small${chosen ? ' light' : ''}"></span>` : icon('translate');
  return `<button type="button" class="tb-button translate-button${chosen ? ' active' : ''}" data-action="translate" title="${escapeHTML(title)}">${content}${translationBadge(state)}</button>`;
}
