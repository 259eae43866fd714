// The two objects through which the reader view and the inner book page call
// each other: `flipHost` on the application window, `book` on the frame's
// window. Both sides recognise the other's object by its members, so that a
// named element of the other document (window.book for an element with the
// id "book") is never taken for it.
import { isImageOnly } from '../text/page-text.js';

/** Members of the book page's `book`. */
export const bookMethods = Object.freeze([
  'next',
  'prev',
  'goTo',
  'setTool',
  'setHighlights',
  'setTranslation',
  'setSpoken',
  'setSpokenTranslation',
  'setTheme',
]);

const hostMethods = ['pageImage', 'words', 'imageWords', 'post', 'keydown', 'theme'];

/**
 * The frame's `book`, or null while the page is loading, after the frame was
 * emptied, or when the window's `book` is anything else.
 * @param {Window | null | undefined} frameWindow
 * @returns {object | null}
 */
export function frameBook(frameWindow) {
  try {
    const book = frameWindow?.book;
    if (!book || typeof book !== 'object') return null;
    return bookMethods.every((name) => typeof book[name] === 'function') ? book : null;
  } catch {
    return null;
  }
}

/**
 * The parent window's `flipHost` as seen from the book page, or null when the
 * page is not in a frame or the parent has none.
 * @param {Window} pageWindow
 * @returns {object | null}
 */
export function findFlipHost(pageWindow) {
  try {
    if (!pageWindow.parent || pageWindow.parent === pageWindow) return null;
    const host = pageWindow.parent.flipHost;
    if (!host || typeof host !== 'object' || !host.info || typeof host.info !== 'object') return null;
    return hostMethods.every((name) => typeof host[name] === 'function') ? host : null;
  } catch {
    return null;
  }
}

/**
 * Builds the reader's `flipHost` for an opened book.
 * @param {object} options
 * @param {import('../pdf/pdf-book.js').PdfBook} options.book
 * @param {number} options.initialPage 0-based, already clamped
 * @param {(page: number) => Promise<Array<[number, number, number, number, string]>>} options.imageWords manga words of a page
 * @param {(message: object) => void} options.post handles the book page's messages
 * @param {(event: KeyboardEvent) => boolean} options.keydown the application's key handling
 * @param {() => 'light' | 'dark'} options.theme the application's resolved theme
 */
export function makeFlipHost({ book, initialPage, imageWords, post, keydown, theme }) {
  return Object.freeze({
    info: Object.freeze({
      pageCount: book.pageCount,
      width: book.pageSize.width,
      height: book.pageSize.height,
      initialPage,
    }),
    pageImage: (page, longSide) => book.pageImage(page, longSide),
    words: (page, urgent) => book.words(page, Boolean(urgent)).then((list) => (isImageOnly(list) ? [] : list)),
    imageWords: (page) => imageWords(page),
    post: (message) => post(message),
    keydown: (event) => keydown(event) === true,
    theme: () => theme(),
  });
}

const isIndex = (value) => Number.isInteger(value) && value >= 0;
const isRect = (rect) => rect && ['x', 'y', 'w', 'h'].every((key) => Number.isFinite(rect[key]));

/**
 * Checks a message of the book page and answers its fields, or null when it
 * is not one the reader handles.
 * @param {unknown} message
 * @returns {{type: string, [field: string]: unknown} | null}
 */
export function readFrameMessage(message) {
  if (!message || typeof message !== 'object') return null;
  switch (message.type) {
    case 'ready':
      return { type: 'ready' };
    case 'page': {
      const page = { type: 'page' };
      if (typeof message.index === 'number' && isIndex(message.index)) page.index = message.index;
      if (typeof message.spread === 'boolean') page.spread = message.spread;
      return page;
    }
    case 'highlight': {
      const { id, page, start, end, rects, text, color } = message;
      if (typeof id !== 'string' || !id || !isIndex(page) || !isIndex(start) || !isIndex(end) || start > end) return null;
      if (!Array.isArray(rects) || !rects.every(isRect) || typeof text !== 'string') return null;
      return {
        type: 'highlight',
        id,
        page,
        start,
        end,
        rects: rects.map(({ x, y, w, h }) => ({ x, y, w, h })),
        text,
        color: typeof color === 'string' ? color : '',
      };
    }
    case 'highlightRects': {
      const { id, rects } = message;
      if (typeof id !== 'string' || !id || !Array.isArray(rects) || !rects.every(isRect)) return null;
      return { type: 'highlightRects', id, rects: rects.map(({ x, y, w, h }) => ({ x, y, w, h })) };
    }
    case 'removeHighlight':
      return typeof message.id === 'string' && message.id ? { type: 'removeHighlight', id: message.id } : null;
    default:
      return null;
  }
}
