// Reading aloud in the reader view: the visible pages (or their translation)
// are cut into chunks and given to the view's narrator; at the end of the
// visible pages the reader turns the page itself and goes on. A reading lasts
// while `view.listening` is on; `view.readSession` changes with every new
// reading of the visible pages, every stop and every turn, and a step that
// finds it changed gives up.

import { confirmDialog, isDesktop } from '../core/bridge.js';
import { showMenu, showToast } from '../core/ui.js';
import { guessLanguage } from '../text/page-text.js';
import { hasVoices, speeds, voiceById, voiceDownloadSize, voicesFor } from './voice-catalogue.js';
import { ttsSettings } from './tts-settings.js';
import { chunkWords, translatedWords } from './reading-chunks.js';
import { Narrator } from './narrator.js';
import { audioContext, isVoiceInstalled, voicesInstalled } from './natural-voices.js';

export const noTextText = 'There is no text to read on this page.';
export const mangaText = 'Reading aloud isn’t available for manga.';
export const voiceDownloadFailedText = 'The voice could not be downloaded. Check your internet connection.';

/** Empty views passed in a row before a reading gives up. */
const maxSkipped = 3;
/** Milliseconds after a page turn before the new pages are read. */
const turnPause = 750;
const systemVoiceLimit = 12;

/** The page's own facilities; tests give their own. */
const pagePlatform = {
  desktop: isDesktop,
  settings: ttsSettings,
  toast: showToast,
  confirm: confirmDialog,
  isVoiceInstalled,
  voicesInstalled,
  showMenu,
  language: () => globalThis.navigator?.language,
};

/** Whether a failure's text names the network: "network" or "http" in any letter case. */
export function namesNetwork(text) {
  return /network|http/i.test(String(text ?? ''));
}

/** The toast for a reading that stopped on an error. */
export function readingErrorText(error) {
  const message = error instanceof Error ? error.message : String(error?.message ?? error);
  return namesNetwork(message) ? voiceDownloadFailedText : `Reading aloud stopped: ${message}`;
}

/**
 * The reader view's narrator, wired to the book page's spoken-word marks,
 * the toolbar and the reading's end.
 * @param {import('../reader/reader-view.js').ReaderView} view
 */
export function createNarrator(view, platform = pagePlatform) {
  return new Narrator({
    onWord(page, index) {
      view.withBook((book) => {
        if (index === null || index === undefined) {
          book.setSpoken(null);
          book.setSpokenTranslation(null);
        } else if (view.readingTranslation) {
          book.setSpokenTranslation({ page, index });
        } else {
          book.setSpoken({ page, start: index, end: index });
        }
      });
    },
    onEnd: () => view.onReadEnd(),
    onState: () => view.renderToolbar(),
    onError(error) {
      view.listening = false;
      view.renderToolbar();
      platform.toast(readingErrorText(error));
    },
  });
}

/** The listen action and the Space key: start, pause, resume or stop a reading. */
export function toggleReadAloud(view, platform = pagePlatform) {
  if (view.isManga) {
    platform.toast(mangaText);
    return;
  }
  if (!view.listening) {
    view.startReadAloud();
    return;
  }
  switch (view.narrator.state) {
    case 'playing':
      view.narrator.pause();
      break;
    case 'paused':
      view.narrator.resume();
      break;
    case 'loading':
      view.stopReadAloud();
      break;
    default:
      // Idle between two pages: the next pages start on their own.
      break;
  }
}

/** Starts reading the visible pages. */
export function startReadAloud(view) {
  // The audio context must be made while the user's click or key press is
  // being handled, before anything is awaited.
  try {
    audioContext();
  } catch {
    // Without audio the natural reading reports its own failure.
  }
  view.listening = true;
  view.autoTurn = false;
  view.renderToolbar();
  view.readVisiblePages(0);
}

/** Ends the reading. */
export function stopReadAloud(view) {
  view.listening = false;
  view.autoTurn = false;
  view.readSession += 1;
  view.narrator.stop();
  view.renderToolbar();
}

/**
 * The words of the visible pages in the translation language, or null when
 * no visible page has translation items.
 */
async function translatedEntries(view, pages, lang) {
  if (!view.translation) return null;
  const lists = await Promise.all(
    pages.map((page) =>
      Promise.resolve()
        .then(() => view.translation.pageTranslation(page, lang))
        .then(
          (items) => (Array.isArray(items) ? items : []),
          () => [],
        ),
    ),
  );
  if (!lists.some((items) => items.length > 0)) return null;
  return pages.map((page, at) => ({ page, words: translatedWords(lists[at]) }));
}

/**
 * Reads the visible pages from their start.
 * @param {number} skipped empty views passed so far in this reading
 */
export async function readVisiblePages(view, skipped = 0, platform = pagePlatform) {
  view.readSession += 1;
  const session = view.readSession;
  const current = () => view.readSession === session && view.listening;
  const pages = view.visiblePages;
  const target = view.translation?.target ?? null;
  let entries = null;
  if (target) {
    entries = await translatedEntries(view, pages, target);
    if (!current()) return;
  }
  view.readingTranslation = entries !== null;
  const lang = entries ? target : null;
  if (!entries) {
    entries = await Promise.all(
      pages.map((page) =>
        Promise.resolve()
          .then(() => view.book.words(page))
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
    if (view.canGoForward && skipped < maxSkipped) {
      view.turnForReading(skipped + 1);
      return;
    }
    platform.toast(noTextText);
    view.stopReadAloud();
    return;
  }
  const language = lang ?? guessLanguage(chunks.map((chunk) => chunk.text).join(' '));
  view.lastLang = language;
  const engine = await view.chooseEngine(language);
  if (!current()) return;
  view.narrator.play(chunks, { engine, lang: language });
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
  const installed = await platform.isVoiceInstalled(id).catch(() => false);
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

/** The narrator finished the visible pages: go on with the next ones, or end at the end of the book. */
export function onReadEnd(view) {
  if (!view.listening) return;
  if (view.canGoForward) view.turnForReading(0);
  else view.stopReadAloud();
}

/** Turns to the next page to go on reading. */
export function turnForReading(view, skipped) {
  view.autoTurn = { skipped };
  view.next();
}

/**
 * The page changed while listening: a turn by the user silences the voice at
 * once; the new pages are read 750 ms after the last turn.
 */
export function onPageTurnWhileListening(view) {
  const turn = view.autoTurn;
  view.autoTurn = false;
  if (!turn) view.narrator.stop();
  view.readSession += 1;
  const session = view.readSession;
  setTimeout(() => {
    if (view.readSession === session && view.listening) view.readVisiblePages(turn ? turn.skipped : 0);
  }, turnPause);
}

/** Reads the visible pages again from their start, after a change of voice, speed or language. */
export function restartReading(view) {
  if (!view.listening) return;
  view.narrator.stop();
  view.readVisiblePages(0);
}

/** The English name of a language, first letter in upper case; the code when unknown. */
export function languageDisplayName(code) {
  let name = code;
  try {
    name = new Intl.DisplayNames(['en'], { type: 'language' }).of(code) || code;
  } catch {
    name = code;
  }
  return name.charAt(0).toUpperCase() + name.slice(1);
}

async function menuLanguage(view, platform) {
  if (view.lastLang) return view.lastLang;
  const words = await Promise.resolve()
    .then(() => view.book.words(view.currentPage))
    .catch(() => []);
  if (Array.isArray(words) && words.length > 0) return guessLanguage(words.map((word) => word[4]).join(' '));
  const code = String(platform.language() ?? '').slice(0, 2).toLowerCase();
  return code || 'en';
}

/**
 * The items of the Voice and Speed menu.
 * @returns {Promise<import('../core/menu.js').MenuItem[]>}
 */
export async function voiceMenuItems(view, platform = pagePlatform) {
  const { settings } = platform;
  const systemVoices = (await settings.loadSystemVoices()) ?? [];
  const lang = await menuLanguage(view, platform);
  const items = [{ header: `Voice · ${languageDisplayName(lang)}` }];
  if (platform.desktop && settings.engine !== 'system' && hasVoices(lang)) {
    const voices = voicesFor(lang);
    const installed = await platform.voicesInstalled(voices.map((voice) => voice.id)).catch(() => new Map());
    const chosen = settings.naturalVoice(lang);
    const present = voices.filter((voice) => installed.get(voice.id) === true);
    for (const voice of present) {
      items.push({
        label: voice.gender ? `${voice.name} (${voice.gender})` : voice.name,
        indent: true,
        checked: voice.id === chosen,
        action() {
          settings.setNaturalVoice(lang, voice.id);
          settings.setDeclined(voice.id, false);
          view.restartReading();
        },
      });
    }
    if (present.length === 0) items.push({ label: 'No voice downloaded for this language', indent: true, disabled: true });
    items.push({
      label: present.length > 0 ? 'More Voices in Settings…' : 'Download Voices in Settings…',
      indent: true,
      action: () => view.app.showLibrary('settings'),
    });
  } else {
    const best = settings.bestSystemVoice(lang);
    const matching = systemVoices.filter((voice) => String(voice.lang ?? '').toLowerCase().startsWith(lang)).slice(0, systemVoiceLimit);
    for (const voice of matching) {
      items.push({
        label: voice.name,
        indent: true,
        checked: Boolean(best) && voice.voiceURI === best.voiceURI,
        action() {
          settings.setSystemVoice(lang, voice.voiceURI);
          view.restartReading();
        },
      });
    }
    if (matching.length === 0) items.push({ label: 'No voice installed for this language', indent: true, disabled: true });
  }
  items.push('separator', { header: 'Speed' });
  const speed = settings.speed;
  for (const value of speeds) {
    items.push({
      label: `${value}×`,
      indent: true,
      checked: value === speed,
      action() {
        settings.speed = value;
        view.restartReading();
      },
    });
  }
  return items;
}

/** Shows the Voice and Speed menu under its toolbar button. */
export async function showVoiceMenu(view, anchor, platform = pagePlatform) {
  const items = await voiceMenuItems(view, platform);
  // The toolbar may have been rebuilt meanwhile: anchor to the button on screen.
  const target = anchor?.isConnected ? anchor : (view.toolbar?.querySelector('[data-action="voice"]') ?? anchor);
  platform.showMenu(items, target);
}
