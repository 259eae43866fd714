// The machine's own fonts for book-creation tests (Debian's font packages,
// read through node:fs as the shell's file commands read them), a stand-in
// with no fonts at all, and pages rendered by poppler (pdftoppm) as ink masks,
// to tell drawn glyphs from the empty boxes of a missing font.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';

/** The Linux fonts, as the platform's file access reaches them. */
export const systemFonts = Object.freeze({
  platform: 'linux',
  filesExist: async (paths) => paths.map((path) => existsSync(path)),
  readFile: async (path) => new Uint8Array(await readFile(path)),
});

/** A platform without a single font file. */
export const noFonts = Object.freeze({
  platform: 'linux',
  filesExist: async (paths) => paths.map(() => false),
  readFile: async () => {
    throw 'No such file or directory (os error 2)';
  },
});

/**
 * A page rendered in grey at `dpi`, as a mask of its dark pixels.
 * @param {Uint8Array} pdf
 * @param {number} page 1-based
 * @returns {{width: number, height: number, ink: Uint8Array}}
 */
export function inkOf(pdf, page = 1, dpi = 100) {
  const pgm = execFileSync('pdftoppm', ['-gray', '-r', String(dpi), '-f', String(page), '-l', String(page), '-'], { input: pdf, maxBuffer: 1 << 28 });
  // A binary PGM: "P5", width, height, maximum, then one byte per pixel.
  const header = pgm.subarray(0, 64).toString('latin1').match(/^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  const [, width, height] = header.map(Number);
  const pixels = pgm.subarray(header[0].length);
  return { width, height, ink: Uint8Array.from(pixels, (value) => (value < 128 ? 1 : 0)) };
}

/** The number of dark pixels inside a box of fractions of the page (all of it by default). */
export function inkCount({ width, height, ink }, box = [0, 0, 1, 1]) {
  const [x0, y0, x1, y1] = [box[0] * width, box[1] * height, box[2] * width, box[3] * height].map(Math.round);
  let count = 0;
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) count += ink[y * width + x];
  return count;
}

/** How much two ink masks of the same size share: dark in both over dark in either. */
export function inkOverlap(a, b) {
  let both = 0;
  let either = 0;
  for (let i = 0; i < a.ink.length; i++) {
    both += a.ink[i] & b.ink[i];
    either += a.ink[i] | b.ink[i];
  }
  return either === 0 ? 1 : both / either;
}
