// Markup of the reader's toolbar, rebuilt whole after every change.
import { escapeHTML, icon } from '../core/ui.js';
import { fileManagerName, isDesktop, isMac } from '../core/bridge.js';
import { withShortcut } from '../core/shortcuts.js';
import { highlightColors } from '../library/library-records.js';

const mangaListenTip = 'Reading aloud isn’t available for manga';

function button({ action, content, title, className = '', disabled = false }) {
  const attributes = [
    `class="tb-button${className ? ` ${className}` : ''}"`,
    action ? `data-action="${escapeHTML(action)}"` : '',
    `title="${escapeHTML(title)}"`,
    disabled ? 'disabled' : '',
  ];
  return `<button type="button" ${attributes.filter(Boolean).join(' ')}>${content}</button>`;
}

/**
 * The read-aloud segment: disabled buttons for a manga, else those of the
 * read-aloud feature.
 */
function readAloudSegment(view) {
  if (view.isManga) {
    return `<div class="toolbar-segment">${button({ action: 'listen', content: `${icon('play', { size: 16 })}<span class="listen-label">Listen</span>`, title: mangaListenTip, className: 'listen-button', disabled: true })}${button({ action: 'voice', content: icon('speaker'), title: mangaListenTip, disabled: true })}</div>`;
  }
  return view.readAloud.buttonsHTML(view.downloadProgress);
}

/** The translate button, supplied by the page translation. */
function translateSegment(view) {
  return view.translation.buttonHTML(view.downloadProgress);
}

/**
 * The toolbar's inner markup for a reader view's state.
 * @param {import('./reader-view.js').ReaderView} view
 * @returns {string}
 */
export function toolbarHTML(view) {
  const { tool } = view;
  const highlighting = tool?.mode === 'highlight';
  const erasing = tool?.mode === 'erase';
  const highlighterTip = tool ? 'Stop highlighting' : `${withShortcut('Highlighter', 'toggleHighlighter')}: select a phrase to add it to My Words`;
  const dots = highlightColors
    .map((color) => {
      const selected = highlighting && tool.color === color.name;
      const title = escapeHTML(`Highlight in ${color.title.toLowerCase()}`);
      return `<button type="button" class="color-dot${selected ? ' selected' : ''}" data-color="${escapeHTML(color.name)}" title="${title}" aria-label="${escapeHTML(color.title)}" style="background:${escapeHTML(color.hex)}"></button>`;
    })
    .join('');
  const left = [
    button({
      action: 'library',
      content: `${icon('chevronLeft')}<span class="library-label">Library</span>`,
      title: `Back to Library (${isMac ? '⌘[' : 'Ctrl+['})`,
      className: 'with-text',
    }),
    button({ action: 'sidebar', content: icon('sidebar'), title: withShortcut('Show / Hide Thumbnails', 'toggleSidebar') }),
    `<div class="toolbar-segment">${button({
      action: 'highlighter',
      content: icon(tool ? 'highlighterFill' : 'highlighter'),
      title: highlighterTip,
      className: tool ? 'active' : '',
    })}${dots}${button({
      action: 'eraser',
      content: icon(erasing ? 'eraserFill' : 'eraser'),
      title: 'Eraser: click a highlighted phrase to remove it',
      className: erasing ? 'active' : '',
    })}</div>`,
  ].join('');
  const right = [
    `<div class="toolbar-segment">${button({
      action: 'previous',
      content: icon('chevronLeft'),
      title: withShortcut('Previous Page', 'previousPage'),
      disabled: !view.canGoBack,
    })}${button({
      action: 'next',
      content: icon('chevronRight'),
      title: withShortcut('Next Page', 'nextPage'),
      disabled: !view.canGoForward,
    })}</div>`,
    button({ action: 'goto', content: escapeHTML(view.pageLabel), title: withShortcut('Go to Page', 'goToPage'), className: 'with-text page-label' }),
    `<div class="toolbar-segment">${button({
      action: 'bookmark',
      content: icon(view.isBookmarked ? 'bookmarkFill' : 'bookmark'),
      title: withShortcut(view.isBookmarked ? 'Remove Bookmark' : 'Add Bookmark', 'toggleBookmark'),
      className: view.isBookmarked ? 'on' : '',
    })}${button({
      action: 'favorite',
      content: icon(view.isFavorite ? 'starFill' : 'star'),
      title: view.isFavorite ? 'Remove from Favorites' : 'Add to Favorites',
      className: view.isFavorite ? 'on' : '',
    })}</div>`,
    readAloudSegment(view),
    translateSegment(view),
    button({ action: 'history', content: icon('history'), title: `Show History (${isMac ? '⌘Y' : 'Ctrl+Y'})` }),
    isDesktop ? button({ action: 'reveal', content: icon('folder'), title: `Show in ${fileManagerName}` }) : '',
    button({ action: 'fullscreen', content: icon('expand'), title: withShortcut('Maximize Window', 'toggleFullScreen') }),
  ].join('');
  const title = `<div class="reader-title" title="${escapeHTML(view.path)}">${escapeHTML(view.title)}</div>`;
  return `<div class="toolbar-left">${left}</div>${title}<div class="toolbar-right">${right}</div>`;
}
