// The library view's markup, as HTML text: every piece of data goes through
// escapeHTML, every icon through icon.

import { escapeHTML } from '../core/html.js';
import { icon } from '../core/icons.js';
import { relativeTime } from '../core/relative-time.js';
import { colorFor, defaultCoverAspect, noteTilt } from './library-records.js';
import { cardStatus, countText } from './library-shelf.js';

export const addTileTooltip = 'Choose or drop a PDF, EPUB, Word or Excel file, or images';
export const addTileHint = 'PDF, EPUB, Word, Excel, images';

/**
 * The empty state of a section.
 * @param {{icon: string, title: string, text?: string, action?: string}} state
 */
export function emptyStateHTML({ icon: name, title, text, action }) {
  return (
    `<div class="empty-state">${icon(name, { size: 44 })}<h2 class="empty-title">${escapeHTML(title)}</h2>` +
    (text ? `<p class="empty-text">${escapeHTML(text)}</p>` : '') +
    (action ? `<button type="button" class="button" data-empty-action>${escapeHTML(action)}</button>` : '') +
    `</div>`
  );
}

/** The empty state of a search that found nothing. */
export function noResultsState(search) {
  return {
    icon: 'search',
    title: `No Results for “${search.trim()}”`,
    text: 'Check the spelling or try a new search.',
  };
}

/** One row of the sidebar. */
export function sidebarRowHTML({ section, title, iconName, selected, collectionID, secondary = false, newCollection = false }) {
  const classes = ['sidebar-row'];
  if (selected) classes.push('selected');
  if (secondary) classes.push('secondary');
  const data = newCollection
    ? ' data-new-collection'
    : ` data-section="${escapeHTML(section)}"` + (collectionID ? ` data-collection="${escapeHTML(collectionID)}"` : '');
  return (
    `<button type="button" class="${classes.join(' ')}"${data}>${icon(iconName, { size: 17 })}` +
    `<span class="sidebar-row-label">${escapeHTML(title)}</span></button>`
  );
}

/**
 * A book card of a shelf.
 * @param {object} entry
 * @param {{available: boolean, coverURL?: string|null}} options
 */
export function bookCardHTML(entry, { available, coverURL }) {
  const status = cardStatus(entry, available);
  const classes = ['book-card'];
  if (!available) classes.push('unavailable');
  const aspect = entry.coverAspect > 0 ? entry.coverAspect : defaultCoverAspect;
  const image = coverURL ? ` src="${escapeHTML(coverURL)}"` : '';
  return (
    `<div class="${classes.join(' ')}" title="${escapeHTML(entry.name)}" data-entry="${escapeHTML(entry.id)}">` +
    `<button type="button" class="book-cover" style="aspect-ratio: ${aspect}" data-open${available ? '' : ' disabled'}>` +
    `<span class="cover-placeholder">${icon('doc', { size: 26 })}<span class="cover-name">${escapeHTML(entry.name)}</span></span>` +
    `<img class="cover-image" alt="" draggable="false"${image}>` +
    `<span class="cover-spine"></span><span class="cover-edge"></span>` +
    (entry.bookmarks.length ? `<span class="cover-bookmark">${icon('bookmarkFill', { size: 16 })}</span>` : '') +
    `</button>` +
    `<div class="card-footer"><span class="card-status${status.className ? ` ${status.className}` : ''}">${escapeHTML(status.text)}</span>` +
    (entry.isFavorite ? `<span class="card-favorite">${icon('starFill', { size: 12 })}</span>` : '') +
    `<button type="button" class="icon-button card-more" data-more title="More" aria-label="More">${icon('ellipsis', { size: 16 })}</button>` +
    `</div></div>`
  );
}

/**
 * The Add tile at the end of the All shelf.
 * @param {{aspect: number, creating: {progress: number}|null, notice: string|null}} options
 */
export function addTileHTML({ aspect, creating, notice }) {
  const inside = creating
    ? `<span class="spinner small"></span><span>Creating… ${Math.round((creating.progress ?? 0) * 100)}%</span>`
    : `${icon('plus', { size: 24 })}<span>Add Book</span>`;
  const footer = notice
    ? `<span class="card-status missing">${escapeHTML(notice)}</span>`
    : `<span class="card-status">${escapeHTML(addTileHint)}</span>`;
  return (
    `<div class="book-card add-tile" title="${escapeHTML(addTileTooltip)}">` +
    `<button type="button" class="book-cover" style="aspect-ratio: ${aspect}" data-add${creating ? ' disabled' : ''}>${inside}</button>` +
    `<div class="card-footer">${footer}</div></div>`
  );
}

/** The header of one book's group in Bookmarks and My Words. */
function groupHeaderHTML(entry, available, subtitle, { cover = false, coverURL = null } = {}) {
  const mini = cover
    ? `<span class="mini-cover">${coverURL ? `<img alt="" draggable="false" src="${escapeHTML(coverURL)}">` : ''}</span>`
    : '';
  const end = available
    ? `<button type="button" class="button" data-open-book>Open Book</button>`
    : `<span class="missing">File not found</span>`;
  return (
    `<div class="group-header">${mini}<div class="group-heading">` +
    `<span class="group-title${cover ? ' serif' : ''}">${escapeHTML(entry.name)}</span>` +
    `<span class="group-subtitle">${escapeHTML(subtitle)}</span></div>${end}</div>`
  );
}

/** One book's bookmarked pages. */
export function bookmarkGroupHTML(entry, available) {
  const aspect = entry.coverAspect > 0 ? entry.coverAspect : defaultCoverAspect;
  const cells = entry.bookmarks
    .map(
      (page) =>
        `<button type="button" class="bookmark-cell" data-page="${page}"${available ? '' : ' disabled'}>` +
        `<span class="bookmark-page" style="aspect-ratio: ${aspect}"><img alt="" draggable="false" hidden>` +
        `<span class="cover-bookmark">${icon('bookmarkFill', { size: 14 })}</span></span>` +
        `<span class="bookmark-caption">Page ${page + 1}</span></button>`,
    )
    .join('');
  return (
    `<section class="entry-group" data-entry="${escapeHTML(entry.id)}">` +
    groupHeaderHTML(entry, available, countText(entry.bookmarks.length, 'bookmark', 'bookmarks')) +
    `<div class="bookmark-grid">${cells}</div></section>`
  );
}

/** One highlighted phrase as a paper note. */
export function noteHTML(highlight, available, now = Date.now()) {
  const page = Number(highlight.page) + 1;
  const tilt = noteTilt(highlight.id);
  const tooltip = available ? `Open at page ${page}` : 'File not found';
  return (
    `<button type="button" class="note" data-highlight="${escapeHTML(highlight.id)}" title="${escapeHTML(tooltip)}" ` +
    `style="--note-color: ${colorFor(highlight.color).hex}; --tilt: ${tilt}deg">` +
    `<span class="note-tape"></span><span class="note-text">${escapeHTML(highlight.text)}</span>` +
    `<span class="note-meta"><b>Page ${page}</b> · ${escapeHTML(relativeTime(highlight.created, now))}</span>` +
    `<span class="note-corner"></span></button>`
  );
}

/** One book's highlighted phrases. */
export function noteGroupHTML(entry, highlights, available, coverURL) {
  return (
    `<section class="entry-group" data-entry="${escapeHTML(entry.id)}">` +
    groupHeaderHTML(entry, available, countText(highlights.length, 'phrase', 'phrases'), { cover: true, coverURL }) +
    `<div class="notes-grid">${highlights.map((h) => noteHTML(h, available)).join('')}</div></section>`
  );
}
