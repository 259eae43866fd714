// Thumbnails of the pages of library books, for the Bookmarks section.

export const libraryThumbnailWidth = 260;

/**
 * A thumbnail maker with its own open books: `libraryThumbnailURL(path,
 * readFile, page, open)` gives the thumbnail of a page of a library book, 260
 * pixels wide. One book per path is opened on first use and kept; a failed
 * opening is tried again on the next call.
 * @returns {(path: string, readFile: (path: string) => Promise<ArrayBuffer>, page: number,
 *   open?: (bytes: ArrayBuffer) => Promise<{thumbnailURL: (page: number, width: number) => Promise<string>}>) => Promise<string>}
 */
export function libraryThumbnails() {
  const books = new Map();
  return async function libraryThumbnailURL(path, readFile, page, open) {
    let book = books.get(path);
    if (!book) {
      book = (async () => {
        const bytes = await readFile(path);
        const opener = open ?? (await import('../pdf/pdf-book.js')).loadPdf;
        return opener(bytes);
      })();
      books.set(path, book);
      book.catch(() => {
        if (books.get(path) === book) books.delete(path);
      });
    }
    return (await book).thumbnailURL(page, libraryThumbnailWidth);
  };
}
