// The one face of the open book that the reader's features (read-aloud, page
// translation, manga reading) see. The reader view builds it; the features'
// tests give a plain object of the same shape. A feature reaches the reader
// through nothing else, so what it reads and changes is listed here.

/**
 * @typedef {object} ReaderPort
 * @property {import('../pdf/pdf-book.js').PdfBook} book the open book: its words, page images and `pageCount`
 * @property {number} currentPage 0-based, the page the book page reports (the left one of a spread)
 * @property {number[]} visiblePages the pages on screen, 0-based, in order
 * @property {boolean} canGoForward whether a page follows the visible ones
 * @property {boolean} isManga whether the book was found to be a manga
 * @property {() => void} turn turns to the next page
 * @property {(call: (page: object) => void) => void} withBookPage calls the book page
 *   (`setSpoken`, `setSpokenTranslation`, `setTranslation`) when it is loaded; drops the call otherwise
 * @property {() => void} renderToolbar redraws the reader's toolbar from the features' state
 * @property {(action: string) => Element | null} toolbarButton the toolbar button on screen with that `data-action`
 * @property {() => void} showSettings opens the settings in the library
 * @property {(listener: () => void) => void} onPageShown adds a listener called after every change of the current page
 */

export {};
