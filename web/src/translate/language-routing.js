// Which Opus-MT models translate between the offered languages, how a
// translation is routed (through English whenever neither side is English),
// which models make up a language's pack and which of them are installed.
// Pure apart from `installedModels` and `translateChain`, which ask the shell.

import { bridge as pageBridge } from '../core/bridge.js';

/**
 * One model of a route.
 * @typedef {object} RouteStep
 * @property {string} model the model id sent with `translate_texts`
 * @property {string} [prefix] the target tag put before each text, absent when the model has one target
 */

/** The size shown for each model still to be downloaded, in megabytes. */
export const modelSizeMB = 110;

/** The language of manga pages, and the model that reads them into English. */
export const mangaLanguage = 'ja';
export const mangaModel = 'opus-mt-ja-en';

/** The language pairs with a direct model ("opus-mt-" + pair). */
export const modelPairs = new Set([
  'ROMANCE-en', 'af-en', 'ar-en', 'bat-en', 'cs-en', 'da-de', 'da-en', 'de-en', 'de-es', 'de-fr',
  'en-ROMANCE', 'en-af', 'en-ar', 'en-cs', 'en-da', 'en-de', 'en-es', 'en-fi', 'en-fr', 'en-hi',
  'en-hu', 'en-id', 'en-it', 'en-jap', 'en-mul', 'en-nl', 'en-ro', 'en-ru', 'en-sv', 'en-uk',
  'en-vi', 'en-xh', 'en-zh', 'es-de', 'es-en', 'es-fr', 'es-it', 'es-ru', 'et-en', 'fi-de',
  'fi-en', 'fr-de', 'fr-en', 'fr-es', 'fr-ro', 'fr-ru', 'hi-en', 'hu-en', 'id-en', 'it-en',
  'it-es', 'it-fr', 'ja-en', 'ko-en', 'mul-en', 'nl-en', 'nl-fr', 'no-de', 'pl-en', 'ro-fr',
  'ru-en', 'ru-es', 'ru-fr', 'ru-uk', 'sv-en', 'tc-big-tr-en', 'th-en', 'tr-en', 'uk-en', 'uk-ru',
  'vi-en', 'zh-en',
]);

/** The offered languages, each under its own name, in the order of the sheet and the menu. */
export const translationLanguages = Object.freeze(
  [
    ['en', 'English'],
    ['fr', 'Français'],
    ['es', 'Español'],
    ['de', 'Deutsch'],
    ['it', 'Italiano'],
    ['pt', 'Português'],
    ['nl', 'Nederlands'],
    ['ru', 'Русский'],
    ['uk', 'Українська'],
    ['pl', 'Polski'],
    ['ar', 'العربية'],
    ['zh', '中文'],
    ['ja', '日本語'],
    ['ko', '한국어'],
    ['hi', 'हिन्दी'],
    ['tr', 'Türkçe'],
    ['vi', 'Tiếng Việt'],
    ['id', 'Bahasa Indonesia'],
    ['sv', 'Svenska'],
    ['da', 'Dansk'],
    ['fi', 'Suomi'],
    ['cs', 'Čeština'],
    ['hu', 'Magyar'],
    ['ro', 'Română'],
    ['el', 'Ελληνικά'],
    ['he', 'עברית'],
  ].map(([id, name]) => Object.freeze({ id, name })),
);

/** The languages served by the two ROMANCE models. */
export const romanceLanguages = new Set(['fr', 'es', 'it', 'pt', 'ro', 'ca', 'gl']);

/** The ISO 639-3 tag of each language that "opus-mt-en-mul" serves. */
export const mulTargets = Object.freeze({
  pl: 'pol', ko: 'kor', tr: 'tur', el: 'ell', he: 'heb', ja: 'jpn', pt: 'por', no: 'nob',
  bg: 'bul', hr: 'hrv', sk: 'slk', sl: 'slv', lt: 'lit', lv: 'lav', et: 'est', th: 'tha',
  fa: 'pes', ur: 'urd', bn: 'ben', ta: 'tam', ms: 'zsm',
});

/**
 * A language's own name, or the code itself when it is not offered.
 * @param {string} code
 */
export function languageName(code) {
  return translationLanguages.find((language) => language.id === code)?.name ?? code;
}

/**
 * The model that translates a language into English; every language has one.
 * @param {string} code
 * @returns {RouteStep}
 */
export function modelToEnglish(code) {
  if (modelPairs.has(`${code}-en`)) return { model: `opus-mt-${code}-en` };
  if (romanceLanguages.has(code)) return { model: 'opus-mt-ROMANCE-en' };
  return { model: 'opus-mt-mul-en' };
}

/**
 * The model that translates English into a language, or null when none does.
 * @param {string} code
 * @returns {RouteStep|null}
 */
export function modelFromEnglish(code) {
  if (code === 'ja') return { model: 'opus-mt-en-jap' };
  if (modelPairs.has(`en-${code}`)) return { model: `opus-mt-en-${code}` };
  if (romanceLanguages.has(code)) return { model: 'opus-mt-en-ROMANCE', prefix: `>>${code}<<` };
  if (Object.hasOwn(mulTargets, code)) return { model: 'opus-mt-en-mul', prefix: `>>${mulTargets[code]}<<` };
  return null;
}

/**
 * The models that take a text from one language to another, in order, or
 * null when the target cannot be reached. The same language needs none.
 * @param {string} source
 * @param {string} target
 * @returns {RouteStep[]|null}
 */
export function translationRoute(source, target) {
  if (source === target) return [];
  const route = [];
  if (source !== 'en') route.push(modelToEnglish(source));
  if (target !== 'en') {
    const step = modelFromEnglish(target);
    if (!step) return null;
    route.push(step);
  }
  return route;
}

/**
 * The model ids of a language's pack: into English, then out of English.
 * @param {string} code
 * @returns {string[]}
 */
export function packModels(code) {
  if (code === 'en') return [];
  const models = [modelToEnglish(code).model];
  const from = modelFromEnglish(code);
  if (from && !models.includes(from.model)) models.push(from.model);
  return models;
}

/** Every model id of every offered language's pack, without repeats. */
function allPackModels() {
  return [...new Set(translationLanguages.flatMap((language) => packModels(language.id)))];
}

/**
 * The ids of the installed translation models, asked in one call. A browser
 * preview has none.
 * @param {object} [bridge] the platform bridge (the page's own by default)
 * @returns {Promise<Set<string>>}
 */
export async function installedModels(bridge = pageBridge) {
  if (!bridge.isDesktop) return new Set();
  const models = allPackModels();
  const answers = await bridge.translateInstalled(models);
  return new Set(models.filter((model, index) => answers?.[index] === true));
}

/**
 * Whether every model of a language's pack is installed (always for English).
 * @param {string} code
 * @param {Set<string>} installed
 */
export function isPackInstalled(code, installed) {
  return packModels(code).every((model) => installed.has(model));
}

/**
 * The offered languages that a text in `source` can be translated into with
 * the installed models, in list order.
 * @param {string} source
 * @param {Set<string>} installed
 */
export function translationTargets(source, installed) {
  return translationLanguages.filter((language) => {
    if (language.id === source) return false;
    const route = translationRoute(source, language.id);
    return route !== null && route.every((step) => installed.has(step.model));
  });
}

/**
 * Runs texts through the steps of a route, each step on the previous one's
 * output. The first failing step rejects with its error unchanged.
 * @param {RouteStep[]} route
 * @param {string[]} texts
 * @param {object} [bridge] the platform bridge (the page's own by default)
 * @returns {Promise<string[]>}
 */
export async function translateChain(route, texts, bridge = pageBridge) {
  let current = texts;
  for (const step of route) {
    current = await bridge.translateTexts(step.model, current, step.prefix ?? null);
  }
  return current;
}
