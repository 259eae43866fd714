// The translation language packs: the Translation Languages sheet, where packs
// are downloaded and removed, and the Settings page's summary of installed
// languages. One pack download runs at a time, page-wide.

import { alertDialog, confirmDialog, onModelProgress, translateDelete, translateDownload } from '../core/bridge.js';
import { escapeHTML } from '../core/html.js';
import { icon } from '../core/icons.js';
import { openSheet } from '../core/sheet.js';
import {
  installedModels,
  isPackInstalled,
  languageName,
  modelSizeMB,
  packModels,
  translationLanguages,
} from './language-routing.js';

/**
 * The one pack download running, or null: the language, the 1-based number of
 * the model being fetched, the number of models to fetch, and the progress
 * from 0 to 1 over the whole pack.
 * @type {{lang: string, index: number, count: number, progress: number} | null}
 */
export let packDownload = null;

/** True from a Download click until `packDownload` is set, so a double click starts one download. */
let starting = false;
/** Number of the latest drawing started, and the drawing each list or summary shows. */
let drawing = 0;
const shownDrawing = new WeakMap();

const connectionMessage = 'The language could not be downloaded. Check your internet connection and try again.';

/**
 * The progress over a whole pack after a `model-progress` event, or null when
 * the event does not move the bar (not an .onnx file, or no announced length).
 * Each model's encoder fills the first half of its share, its decoder the second.
 * @param {{index: number, count: number}} download
 * @param {{file: string, loaded: number, total: number}} event
 * @returns {number|null}
 */
export function packProgress(download, { file, loaded, total }) {
  if (typeof file !== 'string' || !file.endsWith('.onnx') || !total || !download.count) return null;
  const half = file.startsWith('decoder') ? 0.5 : 0;
  return (download.index - 1 + half + loaded / total / 2) / download.count;
}

/**
 * The text of a languages summary: the download running, or English and every
 * language whose pack is installed.
 * @param {Set<string>} installed
 * @param {typeof packDownload} download
 */
export function languagesSummary(installed, download = packDownload) {
  if (download) return `Downloading ${languageName(download.lang)}… ${Math.round(download.progress * 100)}%`;
  return translationLanguages
    .filter((language) => isPackInstalled(language.id, installed))
    .map((language) => language.name)
    .join(', ');
}

/**
 * The rows of a languages list, one per offered language.
 * @param {Set<string>} installed
 * @param {typeof packDownload} download
 */
export function languageRowsHTML(installed, download = packDownload) {
  return translationLanguages
    .map((language) => {
      const name = `<span class="language-name">${escapeHTML(language.name)}</span>`;
      return `<div class="form-row">${name}<span class="model-cell">${modelCellHTML(language.id, installed, download)}</span></div>`;
    })
    .join('');
}

function modelCellHTML(lang, installed, download) {
  if (lang === 'en') return '<span class="value">Included</span>';
  const id = escapeHTML(lang);
  if (download && download.lang === lang) {
    const percent = Math.round(download.progress * 100);
    const step = download.count > 1 ? `${download.index}/${download.count} · ` : '';
    return (
      `<span class="progress"><span class="progress-bar" style="width: ${percent}%"></span></span>` +
      `<span class="value progress-label">${step}${percent}%</span>`
    );
  }
  if (isPackInstalled(lang, installed)) {
    return (
      `<span class="value ok">${icon('check', { size: 15 })}Downloaded</span>` +
      `<button type="button" class="button" data-pack-remove="${id}">Remove</button>`
    );
  }
  const missing = packModels(lang).filter((model) => !installed.has(model)).length;
  return (
    `<button type="button" class="button" data-pack-download="${id}"${download ? ' disabled' : ''}>` +
    `${icon('plus', { size: 13 })}Download (${missing * modelSizeMB} MB)</button>`
  );
}

/**
 * Fills every languages list and summary inside the root.
 * @param {ParentNode} [root] the whole document when none is given
 * @returns {Promise<void>}
 */
export async function renderLanguages(root = document) {
  const lists = [...root.querySelectorAll('.translation-list')];
  const summaries = [...root.querySelectorAll('.translation-summary')];
  if (lists.length === 0 && summaries.length === 0) return;
  const number = ++drawing;
  const installed = await installedModels();
  // A drawing whose answer came after a newer one's must not undo it.
  const current = (element) => {
    if ((shownDrawing.get(element) ?? 0) > number) return false;
    shownDrawing.set(element, number);
    return true;
  };
  const summary = languagesSummary(installed);
  for (const element of summaries.filter(current)) element.textContent = summary;
  const rows = languageRowsHTML(installed);
  for (const list of lists.filter(current)) list.innerHTML = rows;
}

/** Opens the Translation Languages sheet, replacing any sheet shown. */
export function showLanguagesSheet() {
  const sheet = openSheet({
    title: 'Translation Languages',
    bodyHTML: '<div class="translation-list"><div class="form-row"><span class="muted">Loading…</span></div></div>',
  });
  sheet.body.addEventListener('click', (event) => {
    const button = /** @type {HTMLElement} */ (event.target).closest?.('button');
    if (!button || button.disabled) return;
    if (button.dataset.packDownload) downloadPack(button.dataset.packDownload);
    else if (button.dataset.packRemove) removePack(button.dataset.packRemove);
  });
  renderLanguages(sheet.sheet)
    .catch((error) => console.error('The languages could not be listed:', error))
    .finally(() => {
      sheet.body.scrollTop = 0;
    });
  return sheet;
}

/**
 * Downloads the models of a language's pack that are not installed, one after
 * the other, showing the progress in every list and summary. Does nothing
 * while another pack downloads.
 * @param {string} lang
 */
export async function downloadPack(lang) {
  if (packDownload || starting) return;
  starting = true;
  let stopListening = null;
  let failure = null;
  try {
    const installed = await installedModels();
    const missing = packModels(lang).filter((model) => !installed.has(model));
    packDownload = { lang, index: 1, count: missing.length, progress: 0 };
    starting = false;
    redraw();
    stopListening = await onModelProgress((event) => {
      if (!packDownload) return;
      const progress = packProgress(packDownload, event ?? {});
      if (progress === null) return;
      packDownload.progress = progress;
      redraw();
    });
    for (const [position, model] of missing.entries()) {
      packDownload.index = position + 1;
      await translateDownload(model);
    }
  } catch (error) {
    failure = error.message;
  } finally {
    starting = false;
    stopListening?.();
    packDownload = null;
    redraw();
  }
  if (failure !== null) await alertDialog(/network|http/i.test(failure) ? connectionMessage : failure);
}

/**
 * Asks, then deletes the models of a language's pack that no other installed
 * pack uses.
 * @param {string} lang
 */
export async function removePack(lang) {
  const confirmed = await confirmDialog(`Remove ${languageName(lang)}?`, {
    detail: 'You can download it again at any time.',
    okLabel: 'Remove',
  });
  if (!confirmed) return;
  try {
    const installed = await installedModels();
    const keep = new Set(
      translationLanguages
        .filter((language) => language.id !== lang && isPackInstalled(language.id, installed))
        .flatMap((language) => packModels(language.id)),
    );
    for (const model of packModels(lang)) {
      if (!keep.has(model)) await translateDelete(model);
    }
  } catch {
    // What was deleted stays deleted; the lists show it at their next drawing.
    return;
  }
  redraw();
}

function redraw() {
  renderLanguages().catch((error) => console.error('The languages could not be listed:', error));
}
