// The reader's Translate menu: the book's language, found from its first
// pages, and the menu's entries: the languages the book can be translated into
// with the installed models, the stored last choice first, and the way back to
// the original text.

import { guessLanguage, isImageOnly } from '../text/page-text.js';
import { countWords, joinWords } from '../text/cjk-text.js';
import { mangaLanguage } from './language-routing.js';

/** Pages read to find the book's language, after the visible ones. */
const languagePages = [1, 2, 3];
/**
 * A page decides the book's language when it has more words than this; a
 * Chinese, Japanese or Korean character counts as a word.
 */
const decidingWords = 20;

/**
 * The book's language: from the first of the visible pages and pages 1 to 3
 * with more than 20 words (`decided`), else "ja" when one of them was
 * image-only (a manga), else null.
 * @param {{pageCount: number, words: (page: number) => Promise<Array<Array<unknown>>>}} book
 * @param {number[]} visiblePages
 * @returns {Promise<{language: string | null, decided: boolean}>}
 */
export async function findBookLanguage(book, visiblePages) {
  const pages = [...new Set([...visiblePages, ...languagePages])].filter((page) => page < book.pageCount);
  let imageOnly = 0;
  for (const page of pages) {
    const words = await book.words(page).catch(() => []);
    const texts = words.map((word) => String(word[4] ?? ''));
    if (countWords(texts) > decidingWords) return { language: guessLanguage(joinWords(texts)), decided: true };
    if (isImageOnly(words)) imageOnly += 1;
  }
  return { language: imageOnly > 0 ? mangaLanguage : null, decided: false };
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
