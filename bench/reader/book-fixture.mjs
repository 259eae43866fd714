// The book that the page-turn benchmarks read: 24 pages of text and a box.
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
