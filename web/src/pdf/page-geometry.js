// Pure geometry of the PDF engine: the book page size, fitting a page into a
// box and the pixel sizes of rendered images. Sizes are PDF points unless
// said otherwise.

/** @typedef {{width: number, height: number}} PageSize */

/** Long side, in pixels, of page images and text-free images. */
export const pageImageSize = 2000;
/** Pages examined for the book page size. */
export const pagesForSize = 24;
const aspectTolerance = 0.02;

/**
 * Rounds to the nearest multiple of 0.0001, halves upwards.
 * @param {number} value
 * @returns {number}
 */
export function round4(value) {
  return Math.round(value * 10000 + 1e-9) / 10000 + 0;
}

/**
 * The book page size: the size of the most common page shape among the given
 * sizes, grouped by aspect ratio (within 0.02); the group met first wins ties,
 * and a group's size is that of the page that opened it.
 * @param {PageSize[]} sizes sizes of the first pages, in order
 * @returns {PageSize}
 */
export function dominantPageSize(sizes) {
  const groups = [];
  for (const size of sizes) {
    const ratio = size.width / size.height;
    const group = groups.find((g) => Math.abs(g.width / g.height - ratio) < aspectTolerance);
    if (group) group.count += 1;
    else groups.push({ width: size.width, height: size.height, count: 1 });
  }
  let best = groups[0];
  for (const group of groups) if (group.count > best.count) best = group;
  return { width: best.width, height: best.height };
}

/**
 * Where a page lies when contain-fitted and centred into a box, as fractions
 * of the box.
 * @param {PageSize} page
 * @param {PageSize} box
 * @returns {{x: number, y: number, width: number, height: number}}
 */
export function fitRect(page, box) {
  const t = Math.min(box.width / page.width, box.height / page.height);
  const s = (page.width * t) / box.width;
  const u = (page.height * t) / box.height;
  return { x: (1 - s) / 2, y: (1 - u) / 2, width: s, height: u };
}

/**
 * Pixel size of a canvas whose long side is `longSide` for the shape `size`.
 * @param {PageSize} size
 * @param {number} longSide pixels
 * @returns {{width: number, height: number}}
 */
export function canvasSize(size, longSide) {
  const c = longSide / Math.max(size.width, size.height);
  return { width: Math.round(size.width * c), height: Math.round(size.height * c) };
}

/**
 * Long side that makes a thumbnail of a page `width` pixels wide.
 * @param {PageSize} page
 * @param {number} width pixels
 */
export function thumbnailLongSide(page, width) {
  return width * Math.max(1, page.height / page.width);
}

/**
 * Long side that makes a cover `width` pixels wide in the book's proportions.
 * @param {PageSize} bookPage
 * @param {number} width pixels
 */
export function coverLongSide(bookPage, width) {
  return (width * Math.max(bookPage.width, bookPage.height)) / bookPage.width;
}
