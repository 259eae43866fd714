// The names the program and the app's page share, written here once: the
// page's globals, the request headers and answer type of the page API, and
// the messages between the window and the program's part in the web view's
// process. The build writes them into the C++ header page_names.h
// (scripts/page-api-script.mjs), so neither side spells them on its own.

/** The page's globals. */
export const pageGlobals = Object.freeze({
  // The frozen page API the start-up script puts on the app's pages.
  api: '__PAGORA__',
  // The function that hands one of the shell's events to the page's listeners.
  events: '__PAGORA_EVENT__',
  // The receiver a file's bytes are copied into: begin, piece, end, fail.
  fileReceiver: '__PAGORA_FILE__',
  // true on a page whose process has the program's part.
  pagePart: '__PAGORA_PAGE_PART__',
  // The program's part's memory release: release(), turned().
  memory: '__PAGORA_MEMORY__',
});

/** The page API's request headers and its file answer's type. */
export const requestNames = Object.freeze({
  // The request header that carries the per-launch key.
  keyHeader: 'Pagora-Key',
  // The request header with the page's id for the request's answer.
  answerHeader: 'Pagora-Answer',
  // The answer type that says the file's bytes reached the page under that id.
  fileDelivered: 'application/x-pagora-file',
});

/** The messages between the window and the program's part in the page's process. */
export const pageMessages = Object.freeze({
  // Window → page: a file to hand to the page; the page answers done or failed.
  file: 'pagora-file',
  fileDone: 'pagora-file-done',
  fileFailed: 'pagora-file-failed',
  // Page → window: a book closed, so the web process's memory cache may go.
  bookClosed: 'pagora-book-closed',
});
