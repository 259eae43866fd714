// Reading aloud in the reader: the visible pages (or their translation) are
// cut into chunks and given to the narrator; at the end of the visible pages
// the reader turns the page itself and goes on. A reading lasts while
// `listening` is on; the session number changes with every new reading of the
// visible pages, every stop and every turn, and a step that finds it changed
// gives up.

import { confirmDialog, isDesktop } from '../core/bridge.js';
import { namesNetwork } from '../core/errors.js';
import { showMenu, showToast } from '../core/ui.js';
import { guessLanguage } from '../text/page-text.js';
import { hasVoices, voiceById, voiceDownloadSize } from './voice-catalogue.js';
import { ttsSettings } from './tts-settings.js';
import { chunkWords, translatedWords } from './reading-chunks.js';
import { Narrator, preloadVoice } from './narrator.js';
import { audioContext, isVoiceInstalled, naturalVoices, voicesInstalled } from './natural-voices.js';
import { readAloudButtons } from './read-aloud-toolbar.js';
import { voiceMenuItems } from './voice-menu.js';

export const noTextText = 'There is no text to read on this page.';
export const mangaText = 'Reading aloud isn’t available for manga.';
export const voiceDownloadFailedText = 'The voice could not be downloaded. Check your internet connection.';

/** Empty views passed in a row before a reading gives up. */
const maxSkipped = 3;
/** Milliseconds after a page turn before the new pages are read. */
const turnPause = 750;

/** The page's own facilities; tests give their own. */
const pagePlatform = {
  desktop: isDesktop,
  settings: ttsSettings,
  toast: showToast,
  confirm: confirmDialog,
  isVoiceInstalled,
  isVoiceLoaded: (id) => naturalVoices.loaded(id),
  voicesInstalled,
  showMenu,
  language: () => globalThis.navigator?.language,
};

/** The toast for a reading that stopped on an error. */
export function readingErrorText(error) {
  return namesNetwork(error.message) ? voiceDownloadFailedText : `Reading aloud stopped: ${error.message}`;
}

/**
 * The engine to read a language with: the natural voice when it is
 * downloaded or the user agrees to download it, else the system's voices.
 * @param {string} lang
 * @returns {Promise<'natural' | 'system'>}
 */
export async function chooseEngine(lang, platform = pagePlatform) {
  const { settings } = platform;
  if (!hasVoices(lang) || settings.engine === 'system' || !platform.desktop) return 'system';
  const id = settings.naturalVoice(lang);
  const voice = voiceById(id);
  if (!voice) return 'system';
  // A voice loaded in this page is installed; asking the native side would
  // put a round trip through its main loop before the first chunk.
  const installed = platform.isVoiceLoaded?.(id) || (await platform.isVoiceInstalled(id).catch(() => false));
  if (installed) return 'natural';
  if (settings.declined(id)) return 'system';
  const agreed = await platform.confirm(`Download the voice “${voice.name}” (about ${voiceDownloadSize})?`, {
    detail: 'It sounds like a real person and works offline once downloaded. You can also manage voices in Settings › Read Aloud.',
    okLabel: 'Download',
  });
  if (agreed) return 'natural';
  settings.setDeclined(id, true);
  return 'system';
}

/**
 * Reading aloud in the open book: whether a reading is on, its session, the
 * pending turn the reader made itself, the narrator and the language of the
 * latest reading.
 */
export class ReadAloud {
  #listening = false;
  #session = 0;
  /** The page turn the reading made itself, with the empty views passed so far; false for none. */
  #autoTurn = /** @type {false | {skipped: number}} */ (false);
  /** @type {string | undefined} */
  #language = undefined;
  /** Whether the words spoken are those of the translation layer. */
  #readingTranslation = false;
  #narrator;
  #port;
  #translation;
  #platform;

  /**
   * @param {import('../core/reader-port.js').ReaderPort} port
   * @param {object} [options]
   * @param {{target: string | null, pageTranslation: (page: number, language: string) => Promise<object[]>}} [options.translation]
   *   the page translation, whose chosen language is read when there is one
   * @param {typeof pagePlatform} [options.platform] the page's facilities unless given
   * @param {(events: object) => Narrator} [options.makeNarrator] makes the narrator for the given callbacks
   */
  constructor(port, { translation, platform = pagePlatform, makeNarrator = (events) => new Narrator(events) } = {}) {
    this.#port = port;
    this.#translation = translation;
    this.#platform = platform;
    this.#narrator = makeNarrator({
      onWord: (page, index) => this.#markWord(page, index),
      onEnd: () => this.#readEnd(),
      onState: () => port.renderToolbar(),
      onError: (error) => {
        this.#listening = false;
        port.renderToolbar();
        platform.toast(readingErrorText(error));
      },
    });
    port.onPageShown(() => {
      if (this.#listening) this.#pageTurned();
    });
  }

  /** Whether a reading is on (playing, paused, loading or between two pages). */
  get listening() {
    return this.#listening;
  }

  /** The narrator; its `state` is "idle", "loading", "playing" or "paused". */
  get narrator() {
    return this.#narrator;
  }

  /** The language of the latest reading, undefined before the first. */
  get language() {
    return this.#language;
  }

  /**
   * The toolbar's read-aloud segment for a book that is not a manga.
   * @param {number | null} downloadProgress the share of the voice download done, when one runs
   * @returns {string} HTML
   */
  buttonsHTML(downloadProgress) {
    return readAloudButtons({ listening: this.#listening, narrator: this.#narrator, downloadProgress });
  }

  /** The listen action and the Space key: start, pause, resume or stop a reading. */
  toggle() {
    if (this.#port.isManga) {
      this.#platform.toast(mangaText);
      return;
    }
    if (!this.#listening) {
      this.start();
      return;
    }
    switch (this.#narrator.state) {
      case 'playing':
        this.#narrator.pause();
        break;
      case 'paused':
        this.#narrator.resume();
        break;
      case 'loading':
        this.stop();
        break;
      default:
        // Idle between two pages: the next pages start on their own.
        break;
    }
  }

  /** Starts reading the visible pages. */
  start() {
    // The audio context must be made while the user's click or key press is
    // being handled, before anything is awaited.
    try {
      audioContext();
    } catch {
      // Without audio the natural reading reports its own failure.
    }
    this.#listening = true;
    this.#autoTurn = false;
    this.#port.renderToolbar();
    this.readVisiblePages(0);
  }

  /** Ends the reading. */
  stop() {
    this.#listening = false;
    this.#autoTurn = false;
    this.#session += 1;
    this.#narrator.stop();
    this.#port.renderToolbar();
  }

  /** Reads the visible pages again from their start, after a change of voice, speed or language. */
  restart() {
    if (!this.#listening) return;
    this.#narrator.stop();
    this.readVisiblePages(0);
  }

  /** Loads the natural voice of the current page's language ahead of reading, unless the book is a manga. */
  prepareVoice() {
    this.#port.book.words(this.#port.currentPage).then(
      (words) => {
        if (!this.#port.isManga) preloadVoice(guessLanguage(words.map((w) => w[4]).join(' ')));
      },
      () => {},
    );
  }

  /**
   * Reads the visible pages from their start.
   * @param {number} skipped empty views passed so far in this reading
   */
  async readVisiblePages(skipped = 0) {
    const port = this.#port;
    this.#session += 1;
    const session = this.#session;
    const current = () => this.#session === session && this.#listening;
    const pages = port.visiblePages;
    const target = this.#translation?.target ?? null;
    let entries = null;
    if (target) {
      entries = await this.#translatedEntries(pages, target);
      if (!current()) return;
    }
    this.#readingTranslation = entries !== null;
    const lang = entries ? target : null;
    if (!entries) {
      entries = await Promise.all(
        pages.map((page) =>
          Promise.resolve()
            .then(() => port.book.words(page))
            .then(
              (words) => ({ page, words: Array.isArray(words) ? words : [] }),
              () => ({ page, words: [] }),
            ),
        ),
      );
    }
    if (!current()) return;
    const chunks = chunkWords(entries);
    if (chunks.length === 0) {
      if (port.canGoForward && skipped < maxSkipped) {
        this.turnForReading(skipped + 1);
        return;
      }
      this.#platform.toast(noTextText);
      this.stop();
      return;
    }
    const language = lang ?? guessLanguage(chunks.map((chunk) => chunk.text).join(' '));
    this.#language = language;
    const engine = await this.chooseEngine(language);
    if (!current()) return;
    this.#narrator.play(chunks, { engine, lang: language });
  }

  /**
   * The engine to read a language with (see `chooseEngine`).
   * @param {string} lang
   * @returns {Promise<'natural' | 'system'>}
   */
  chooseEngine(lang) {
    return chooseEngine(lang, this.#platform);
  }

  /**
   * Turns to the next page to go on reading.
   * @param {number} skipped empty views passed so far in this reading
   */
  turnForReading(skipped) {
    this.#autoTurn = { skipped };
    this.#port.turn();
  }

  /**
   * The items of the Voice and Speed menu, for the language of the latest
   * reading (before one, the current page's or else the web view's).
   * @returns {Promise<import('../core/menu.js').MenuItem[]>}
   */
  voiceMenuItems() {
    return voiceMenuItems(
      { language: () => this.#menuLanguage(), restart: () => this.restart(), showSettings: () => this.#port.showSettings() },
      this.#platform,
    );
  }

  /** Shows the Voice and Speed menu under its toolbar button. */
  async showVoiceMenu(anchor) {
    const items = await this.voiceMenuItems();
    // The toolbar may have been rebuilt meanwhile: anchor to the button on screen.
    const target = anchor?.isConnected ? anchor : (this.#port.toolbarButton('voice') ?? anchor);
    this.#platform.showMenu(items, target);
  }

  /** Ends the reading as the reader closes. */
  destroy() {
    this.stop();
  }

  #markWord(page, index) {
    this.#port.withBookPage((book) => {
      if (index === null || index === undefined) {
        book.setSpoken(null);
        book.setSpokenTranslation(null);
      } else if (this.#readingTranslation) {
        book.setSpokenTranslation({ page, index });
      } else {
        book.setSpoken({ page, start: index, end: index });
      }
    });
  }

  /** The narrator finished the visible pages: go on with the next ones, or end at the end of the book. */
  #readEnd() {
    if (!this.#listening) return;
    if (this.#port.canGoForward) this.turnForReading(0);
    else this.stop();
  }

  /**
   * The page changed while listening: a turn by the user silences the voice
   * at once; the new pages are read 750 ms after the last turn.
   */
  #pageTurned() {
    const turn = this.#autoTurn;
    this.#autoTurn = false;
    if (!turn) this.#narrator.stop();
    this.#session += 1;
    const session = this.#session;
    setTimeout(() => {
      if (this.#session === session && this.#listening) this.readVisiblePages(turn ? turn.skipped : 0);
    }, turnPause);
  }

  /**
   * The words of the visible pages in the translation language, or null when
   * no visible page has translation items.
   */
  async #translatedEntries(pages, lang) {
    const translation = this.#translation;
    const lists = await Promise.all(
      pages.map((page) =>
        Promise.resolve()
          .then(() => translation.pageTranslation(page, lang))
          .then(
            (items) => (Array.isArray(items) ? items : []),
            () => [],
          ),
      ),
    );
    if (!lists.some((items) => items.length > 0)) return null;
    return pages.map((page, at) => ({ page, words: translatedWords(lists[at]) }));
  }

  async #menuLanguage() {
    if (this.#language) return this.#language;
    const words = await Promise.resolve()
      .then(() => this.#port.book.words(this.#port.currentPage))
      .catch(() => []);
    if (Array.isArray(words) && words.length > 0) return guessLanguage(words.map((word) => word[4]).join(' '));
    const code = String(this.#platform.language() ?? '').slice(0, 2).toLowerCase();
    return code || 'en';
  }
}
