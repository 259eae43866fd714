// Translation of the reader's pages: a text page is laid out into blocks,
// shown as pending boxes and translated in batches of whole blocks, each batch
// drawn as soon as it is done; an image-only page goes to the manga reading.
// The finished items are cached per page and language on the reader view.

import { escapeHTML, icon, showToast } from '../core/ui.js';
import { guessLanguage, isImageOnly } from '../text/page-text.js';
import { installedModels, languageName, translateChain, translationRoute } from './language-routing.js';
import { layoutBlocks, sampleColors, splitSentences } from './text-blocks.js';

/** A batch is sent once its blocks hold at least this many sentences. */
export const batchSentences = 8;

/**
 * Finished translations of pages further than this from the current page are
 * forgotten (and made again when wanted): more than the book page preloads.
 */
export const keptTranslationDistance = 12;

/**
 * Groups items into batches of whole items, each closed once its items hold
 * `batchSentences` sentences or more; the last batch takes the rest.
 * @template {{text: string}} T
 * @param {T[]} items
 * @returns {T[][]}
 */
export function sentenceBatches(items) {
  const batches = [];
  let batch = [];
  let sentences = 0;
  for (const item of items) {
    batch.push(item);
    sentences += splitSentences(item.text).length;
    if (sentences >= batchSentences) {
      batches.push(batch);
      batch = [];
      sentences = 0;
    }
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
}

/**
 * Translates items batch by batch along a route. After each batch `update`
 * gets the translated items so far followed by the others marked pending.
 * @param {object[]} items blocks with their `text`
 * @param {import('./language-routing.js').RouteStep[]} route
 * @param {string} target language code
 * @param {(items: object[]) => void} update
 * @param {(route: object[], texts: string[]) => Promise<string[]>} [translate]
 * @returns {Promise<object[]>} the translated items
 */
export async function translateBatches(items, route, target, update, translate = translateChain) {
  const done = [];
  let sent = 0;
  for (const batch of sentenceBatches(items)) {
    const split = batch.map((item) => splitSentences(item.text));
    const translated = await translate(route, split.flat());
    let next = 0;
    for (const [index, item] of batch.entries()) {
      const own = translated.slice(next, next + split[index].length);
      next += split[index].length;
      done.push({ ...item, lang: target, text: own.join(' ') });
    }
    sent += batch.length;
    update([...done, ...items.slice(sent).map((item) => ({ ...item, pending: true }))]);
  }
  return done;
}

const errorText = (error) => (error && typeof error === 'object' && 'message' in error ? error.message : error);

function changeTranslating(view, by) {
  view.translating += by;
  view.renderToolbar();
}

async function sampledColors(blob, blocks) {
  // Released only once sampling is over, so the image is always loaded first.
  const url = URL.createObjectURL(blob);
  try {
    return await sampleColors(url, blocks);
  } finally {
    URL.revokeObjectURL(url);
  }
}

// The backdrop's URL belongs to this page translation and goes with it
// (releaseTranslation).
async function coloredBlocks(view, page, blocks) {
  const colored = view.book
    .pageImage(page)
    .then((blob) => sampledColors(blob, blocks))
    .catch(() => blocks);
  const backdrop = view.book.textlessImage(page).then(
    (blob) => URL.createObjectURL(blob),
    () => null,
  );
  const [items, url] = await Promise.all([colored, backdrop]);
  return items.map((item) => ({ ...item, backdrop: url }));
}

/**
 * Translates one page into a language: the page's final translation items.
 * Toasts, for a visible page, a missing language pack and a failure.
 * @param {import('../reader/reader-view.js').ReaderView} view
 * @param {number} page 0-based
 * @param {string} language target code
 * @param {boolean} visible whether the page is on screen
 * @param {(items: object[]) => void} update shows items at once
 * @returns {Promise<object[]>}
 */
export async function translatePage(view, page, language, visible, update) {
  const words = await view.book.words(page, visible).catch(() => []);
  if (isImageOnly(words)) {
    return view.mangaReading.translatePage(page, language, {
      visible,
      update,
      chosen: () => view.translateTo,
      busy: (change) => changeTranslating(view, change),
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
    changeTranslating(view, 1);
    try {
      const items = await coloredBlocks(view, page, blocks);
      update(items.map((item) => ({ ...item, pending: true })));
      return await translateBatches(items, route, language, update);
    } finally {
      changeTranslating(view, -1);
    }
  } catch (error) {
    if (visible) showToast(`Translation failed: ${errorText(error)}`);
    throw error;
  }
}

/** page translation promise → its items, once finished */
const finished = new WeakMap();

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
 * Forgets the finished translations of pages far from the current one: the
 * page's layer is emptied first when it shows them, then their images are
 * released. Running translations stay.
 * @param {import('../reader/reader-view.js').ReaderView} view
 */
export function forgetFarTranslations(view) {
  for (const [key, promise] of view.translations) {
    const [page, language] = key.split('|');
    if (Math.abs(Number(page) - view.currentPage) <= keptTranslationDistance || !finished.has(promise)) continue;
    view.translations.delete(key);
    if (view.translateTo === language) view.withBook((book) => book.setTranslation(Number(page), null));
    releaseTranslation(finished.get(promise));
  }
}

/**
 * The cached translation of a page into a language, started on first ask.
 * A failed translation is forgotten, so that the next ask starts afresh.
 * @param {import('../reader/reader-view.js').ReaderView} view
 * @param {number} page
 * @param {string} language
 * @returns {Promise<object[]>}
 */
export function pageTranslation(view, page, language) {
  const key = `${page}|${language}`;
  const cached = view.translations.get(key);
  if (cached) return cached;
  const visible = view.visiblePages.includes(page);
  const promise = translatePage(view, page, language, visible, (items) => {
    if (view.translateTo === language) view.withBook((book) => book.setTranslation(page, items));
  });
  forgetFarTranslations(view);
  view.translations.set(key, promise);
  promise.then(
    (items) => finished.set(promise, items),
    () => {
      if (view.translations.get(key) === promise) view.translations.delete(key);
    },
  );
  return promise;
}

/**
 * Translates the visible pages and the one after them, one after the other,
 * into the chosen language; stops when the choice changes.
 * @param {import('../reader/reader-view.js').ReaderView} view
 */
export async function translateVisible(view) {
  const target = view.translateTo;
  if (!target) return;
  const pages = [...view.visiblePages];
  if (pages.at(-1) + 1 < view.pageCount) pages.push(pages.at(-1) + 1);
  for (const page of pages) {
    if (view.translateTo !== target) return;
    const items = await pageTranslation(view, page, target).catch(() => null);
    if (Array.isArray(items) && view.translateTo === target) view.withBook((book) => book.setTranslation(page, items));
  }
}

/**
 * Empties the translation layer of every page; the cache stays.
 * @param {import('../reader/reader-view.js').ReaderView} view
 */
export function clearTranslations(view) {
  view.withBook((book) => {
    for (let page = 0; page < view.pageCount; page += 1) book.setTranslation(page, null);
  });
}

/**
 * The translate button's badge: the download percentage while a translation
 * waits for a model, else the chosen language's code.
 * @param {{translating: number, downloadProgress: number|null, translateTo: string|null}} view
 * @returns {string} HTML
 */
export function translationBadge(view) {
  const progress = view.downloadProgress;
  if (view.translating > 0 && typeof progress === 'number' && progress < 1) {
    return `<span class="tb-progress">${Math.round(progress * 100)}%</span>`;
  }
  if (view.translateTo) return `<span class="tb-progress">${escapeHTML(view.translateTo.toUpperCase())}</span>`;
  return '';
}

/**
 * The toolbar's translate button.
 * @param {{translating: number, downloadProgress: number|null, translateTo: string|null}} view
 * @returns {string} HTML
 */
export function translateButton(view) {
  const chosen = Boolean(view.translateTo);
  const title = chosen ? `Translated into ${languageName(view.translateTo)}` : 'Translate this book';
  const content = view.translating > 0 ? `<span class="spinner small${chosen ? ' light' : ''}"></span>` : icon('translate');
  return `<button type="button" class="tb-button translate-button${chosen ? ' active' : ''}" data-action="translate" title="${escapeHTML(title)}">${content}${translationBadge(view)}</button>`;
}
