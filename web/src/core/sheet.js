// The frame of a modal sheet. One sheet at a time; it closes on its close
// button, on a click on the backdrop and on Escape, which nothing behind the
// sheet sees.

import { escapeHTML } from './html.js';
import { icon } from './icons.js';

/**
 * @typedef {object} Sheet
 * @property {HTMLElement} backdrop
 * @property {HTMLElement} sheet
 * @property {HTMLElement} body the scrolling body
 * @property {HTMLInputElement|null} search the search field, when asked for
 * @property {() => void} close
 */

let closeOpenSheet = null;

/**
 * Opens a sheet, replacing any sheet shown.
 * @param {object} options
 * @param {string} options.title
 * @param {string} [options.className] extra classes of the sheet (e.g. a wider kind)
 * @param {string} [options.bodyClass] extra classes of the body
 * @param {string} [options.bodyHTML] the body's markup
 * @param {string} [options.searchPlaceholder] adds a search field under the header
 * @param {() => void} [options.onClose] called once when the sheet closes
 * @returns {Sheet}
 */
export function openSheet({ title, className = '', bodyClass = '', bodyHTML = '', searchPlaceholder, onClose } = {}) {
  closeOpenSheet?.();
  for (const stale of document.querySelectorAll('.sheet-backdrop')) stale.remove();

  const backdrop = document.createElement('div');
  backdrop.className = 'sheet-backdrop';
  const titleID = `sheet-title-${Math.random().toString(36).slice(2, 10)}`;
  const search =
    searchPlaceholder === undefined
      ? ''
      : `<input class="sheet-search" type="search" placeholder="${escapeHTML(searchPlaceholder)}" ` +
        `aria-label="${escapeHTML(searchPlaceholder)}" spellcheck="false">`;
  backdrop.innerHTML =
    `<div class="sheet ${escapeHTML(className)}" role="dialog" aria-modal="true" aria-labelledby="${titleID}">` +
    `<div class="sheet-header"><span class="sheet-title" id="${titleID}">${escapeHTML(title)}</span>` +
    `<button type="button" class="icon-button" data-close title="Close" aria-label="Close">${icon('x', { size: 16 })}</button>` +
    `</div>${search}<div class="sheet-body ${escapeHTML(bodyClass)}">${bodyHTML}</div></div>`;

  const sheet = backdrop.querySelector('.sheet');
  let closed = false;
  const onKey = (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };
  function close() {
    if (closed) return;
    closed = true;
    document.removeEventListener('keydown', onKey, true);
    backdrop.remove();
    if (closeOpenSheet === close) closeOpenSheet = null;
    onClose?.();
  }
  backdrop.addEventListener('click', (event) => {
    if (event.target === backdrop || event.target.closest?.('[data-close]')) close();
  });
  // The document, not the window: an open menu inside the sheet listens on the
  // window and so takes Escape first.
  document.addEventListener('keydown', onKey, true);
  document.body.append(backdrop);
  closeOpenSheet = close;
  return {
    backdrop,
    sheet,
    body: backdrop.querySelector('.sheet-body'),
    search: backdrop.querySelector('.sheet-search'),
    close,
  };
}

/** Closes the open sheet, if any. */
export function closeSheet() {
  closeOpenSheet?.();
}
