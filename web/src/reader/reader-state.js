// Pure rules of the reader view: visible pages, the page label, go-to-page
// input, bookmarks and the manga test.

/**
 * The pages on screen: two when a spread shows a page and the one after it.
 * @param {number} currentPage the reported page (the left one of a spread)
 * @param {boolean} isSpread
 * @param {number} pageCount
 * @returns {number[]}
 */
export function visiblePages(currentPage, isSpread, pageCount) {
  if (isSpread && currentPage > 0 && currentPage + 1 < pageCount) return [currentPage, currentPage + 1];
  return [currentPage];
}

/**
 * "4–5 of 120" for a spread, "1 of 120" for one page.
 * @param {number[]} visible 0-based
 * @param {number} pageCount
 */
export function pageLabel(visible, pageCount) {
  return `${visible.map((page) => page + 1).join('–')} of ${pageCount}`;
}

/**
 * The 0-based page a go-to-page text names, or null when it is not a whole
 * number from 1 to the page count.
 * @param {string} text
 * @param {number} pageCount
 */
export function goToTarget(text, pageCount) {
  const trimmed = String(text ?? '').trim();
  if (trimmed === '') return null;
  const value = Number(trimmed);
  if (!Number.isInteger(value) || value < 1 || value > pageCount) return null;
  return value - 1;
}

/**
 * The bookmarks after the bookmark button: the visible pages removed when
 * any of them is bookmarked, else the current page added.
 * @param {Set<number>} bookmarks
 * @param {number[]} visible
 * @returns {Set<number>}
 */
export function toggledBookmarks(bookmarks, visible) {
  const next = new Set(bookmarks);
  if (visible.some((page) => next.has(page))) for (const page of visible) next.delete(page);
  else next.add(visible[0]);
  return next;
}

/**
 * Pages the manga test looks at: 0 to 5 and the current page, once each.
 * @param {number} currentPage
 * @param {number} pageCount
 */
export function mangaTestPages(currentPage, pageCount) {
  return [...new Set([0, 1, 2, 3, 4, 5, currentPage])].filter((page) => page >= 0 && page < pageCount);
}

/**
 * Whether enough of the tested pages are image-only: at least ⌈0.7 × tested⌉.
 * @param {number} imageOnlyCount
 * @param {number} testedCount
 */
export function looksLikeManga(imageOnlyCount, testedCount) {
  return testedCount > 0 && imageOnlyCount >= Math.ceil((7 * testedCount) / 10);
}
