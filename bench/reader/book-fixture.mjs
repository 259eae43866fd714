// The books the reader benchmarks read: 24 pages of text and a box for the
// page turns, and a long book of numbered pages for memory while paging.
import { writeFileSync } from 'node:fs';
import { textPages } from '../../tests/web/support/pdf-fixtures.js';

export const turnCount = 10;

/** Writes the benchmark book to `path`. */
export async function writeBenchBook(path) {
  const pages = Array.from({ length: 24 }, (_, i) => ({
    lines: [
      { text: `Chapter ${i + 1}`, x: 60, y: 720, size: 30, font: 'TimesRomanBold' },
      ...Array.from({ length: 18 }, (_, l) => ({
        text: 'The quick brown fox jumps over the lazy dog, and the pages turn with a curl.',
        x: 60,
        y: 660 - l * 24,
        size: 12,
        font: 'TimesRoman',
      })),
    ],
    boxes: [{ x: 60, y: 80, width: 200, height: 120 }],
  }));
  writeFileSync(path, await textPages(pages));
}

const pagingLine = 'Page after page the reader turns, and only the pages near the current one stay.';

/** Writes a book of `pageCount` numbered pages of 26 lines to `path`. */
export async function writePagingBook(path, pageCount) {
  const pages = Array.from({ length: pageCount }, (_, page) => ({
    lines: [
      { text: `Page ${page + 1}`, x: 60, y: 730, size: 24, font: 'TimesRomanBold' },
      ...Array.from({ length: 26 }, (_, row) => ({ text: `${row + 1}. ${pagingLine}`, x: 50, y: 690 - row * 24, size: 11 })),
    ],
    boxes: [{ x: 50, y: 40, width: 160, height: 20 }],
  }));
  writeFileSync(path, await textPages(pages));
}
