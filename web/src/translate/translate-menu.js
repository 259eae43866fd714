// The reader's Translate menu: the languages the book can be translated into
// with the installed models, the choice of one, and the way back to the
// original text. Also finds the book's language once per reader view.

import { showMenu } from '../core/ui.js';
import { guessLanguage, isImageOnly } from '../text/page-text.js';
import { countWords, joinWords } from '../text/cjk-text.js';
import { readSetting, writeSetting } from '../reader/reader-state.js';
import { installedModels, mangaLanguage, mangaModel, translationTargets } from './language-routing.js';
import { clearTranslations, translateVisible } from './page-translation.js';

/** Pages read to find the book's language, after the visible ones. */
const languagePages = [1, 2, 3];
/**
 * A page decides the book's language when it has more words than this; a
 * Chinese, Japanese or Korean character counts as a word.
 */
const decidingWords = 20;

/**
 * The book's language: from the first of the visible pages and pages 1 to 3
 * with more than 20 words, else "ja" when one of them was image-only (a
 * manga), else null. A language found is kept on the view.
 * @param {import('../reader/reader-view.js').ReaderView} view
 * @returns {Promise<string|null>}
 */
export async function detectBookLanguage(view) {
  if (view.bookLanguage) return view.bookLanguage;
  const pages = [...new Set([...view.visiblePages, ...languagePages])].filter((page) => page < view.pageCount);
  let imageOnly = 0;
  for (const page of pages) {
    const words = await view.book.words(page).catch(() => []);
    const texts = words.map((word) => String(word[4] ?? ''));
    if (countWords(texts) > decidingWords) {
      view.bookLanguage = guessLanguage(joinWords(texts));
      return view.bookLanguage;
    }
    if (isImageOnly(words)) imageOnly += 1;
  }
  return imageOnly > 0 ? mangaLanguage : null;
}

/**
 * The targets with the stored last choice moved to the front.
 * @template {{id: string}} T
 * @param {T[]} targets
 * @param {string|null} stored
 * @returns {T[]}
 */
export function orderTargets(targets, stored) {
  const first = targets.find((target) => target.id === stored);
  return first ? [first, ...targets.filter((target) => target !== first)] : targets;
}

/**
 * The entries of the Translate menu.
 * @param {{id: string, name: string}[]} targets in menu order
 * @param {string|null} chosen the language shown now
 * @param {{original: () => void, translate: (id: string) => void, more: () => void}} actions
 * @returns {import('../core/menu.js').MenuItem[]}
 */
export function translateMenuItems(targets, chosen, actions) {
  const items = [];
  if (chosen) items.push({ label: 'Show Original', action: actions.original }, 'separator');
  if (targets.length === 0) {
    items.push({ label: 'Add Translation Languages…', action: actions.more });
    return items;
  }
  items.push({ header: 'Translate Into' });
  for (const target of targets) {
    items.push({ label: target.name, indent: true, checked: target.id === chosen, action: () => actions.translate(target.id) });
  }
  items.push('separator', { label: 'More Languages…', action: actions.more });
  return items;
}

/**
 * Opens the Translate menu at the toolbar's translate button.
 * @param {import('../reader/reader-view.js').ReaderView} view
 * @param {Element} anchor the button
 */
export async function showTranslateMenu(view, anchor) {
  const [language, installed] = await Promise.all([detectBookLanguage(view), installedModels()]);
  // Manga pages bring their Japanese model themselves.
  if (language === mangaLanguage && !view.bookLanguage) installed.add(mangaModel);
  const targets = language ? translationTargets(language, installed) : [];
  const ordered = orderTargets(targets, readSetting(globalThis.localStorage, 'translateTo'));
  const items = translateMenuItems(ordered, view.translateTo, {
    original: () => showOriginal(view),
    translate: (id) => translateInto(view, id),
    more: () => view.app.showLibrary('settings'),
  });
  // The toolbar may have been rebuilt meanwhile; open at its new button.
  const button = anchor?.isConnected ? anchor : view.toolbar.querySelector('[data-action="translate"]');
  showMenu(items, button ?? anchor);
}

/**
 * Shows the book translated into a language.
 * @param {import('../reader/reader-view.js').ReaderView} view
 * @param {string} language
 */
export function translateInto(view, language) {
  writeSetting(globalThis.localStorage, 'translateTo', language);
  if (view.translateTo && view.translateTo !== language) clearTranslations(view);
  view.translateTo = language;
  view.renderToolbar();
  const done = translateVisible(view);
  view.restartReading?.();
  return done;
}

/**
 * Shows the book's own text again; translations made stay cached.
 * @param {import('../reader/reader-view.js').ReaderView} view
 */
export function showOriginal(view) {
  clearTranslations(view);
  view.translateTo = null;
  view.renderToolbar();
  view.restartReading?.();
}
