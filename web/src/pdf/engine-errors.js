// The engine's failures, one class each, with the texts the user reads. They
// cross the worker channel by name and are rebuilt there as the same class,
// so callers tell them apart by type rather than by their words.

/**
 * Defines an error class whose message is `text` unless one is given.
 * @param {string} name
 * @param {string} text
 */
function engineError(name, text) {
  const type = class extends Error {
    /** @param {string} [message] */
    constructor(message = text) {
      super(message);
      this.name = name;
    }
  };
  Object.defineProperty(type, 'name', { value: name });
  return type;
}

/** PDF.js refused the file: it is no PDF or too damaged to read. */
export const DamagedFileError = engineError('DamagedFileError', 'This file is not a valid PDF or is damaged.');
/** The file needs a password to open. */
export const PasswordError = engineError('PasswordError', 'This PDF is protected by a password.');
/** The file opened but holds no page. */
export const NoPagesError = engineError('NoPagesError', 'This PDF has no pages.');
/** A page ran out of its time while it was drawn. */
export const PageTooSlowError = engineError('PageTooSlowError', 'This page took too long to draw.');
/** A page's words ran out of their time while they were read. */
export const WordsTooSlowError = engineError('WordsTooSlowError', 'The text of this page took too long to read.');
/** A page holds an image beyond the engine's size bound, left out of its drawing. */
export const ImageTooLargeError = engineError('ImageTooLargeError', 'This page holds an image too large to draw.');
/** A page PDF.js cannot draw, even over a repaired file. */
export const PageUndrawableError = engineError('PageUndrawableError', 'This page could not be drawn.');
/** A page whose text PDF.js cannot read at all. */
export const WordsUnreadableError = engineError('WordsUnreadableError', 'The text on this page could not be read.');

/** Every class above, for the worker channel to rebuild. */
export const engineErrors = Object.freeze([
  DamagedFileError,
  PasswordError,
  NoPagesError,
  PageTooSlowError,
  WordsTooSlowError,
  ImageTooLargeError,
  PageUndrawableError,
  WordsUnreadableError,
]);

/** The failures of drawing one page, each with the notice the page shows. */
const pageFailures = [PageTooSlowError, ImageTooLargeError, PageUndrawableError];

/**
 * The notice a page shows in place of an image that failed: the failure's own
 * text when it is one of the engine's page failures, else that the page could
 * not be drawn. Work that was merely cancelled shows none.
 * @param {unknown} error
 * @returns {string | null}
 */
export function pageFailureNotice(error) {
  if (error?.name === 'CancelledError') return null;
  const known = pageFailures.find((type) => error?.name === type.name);
  return known ? error.message : new PageUndrawableError().message;
}
