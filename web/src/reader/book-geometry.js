// Pure rules of the book page: the size of the book box, spreads, preloading,
// phrase rectangles, the word under the pointer and the wheel. Positions on a
// page are fractions of the page (x of its width, y of its height).

/** Smallest width of one page in the flip book, pixels. */
export const minPageWidth = 220;
const stageMarginX = 64;
const stageMarginY = 56;
const minBoxWidth = 120;

/** Pages preloaded around the current one, in this order. */
export const preloadOffsets = Object.freeze([0, 1, -1, 2, 3, -2, 4, 5, -3, 6, 7, -4, 8]);

/**
 * The first pages of the preload order, those of the current spread and of
 * the spreads before and after it, are decoded ahead: they can turn into view.
 */
export const decodedAhead = 6;
/** Pages shown last whose images stay besides those preloaded. */
export const recentPages = 4;
/** Page images are made in steps of this many pixels, so a small resize keeps them. */
const imageStep = 64;

/** Wheel deltas below this are ignored. */
export const wheelThreshold = 12;
/** Pause after a wheel turn, milliseconds. */
export const wheelPause = 650;

/**
 * Width of the book box in a stage: two pages when they fit at least
 * 220 pixels each, else one.
 * @param {{width: number, height: number}} stage pixels
 * @param {{width: number, height: number}} page the book's page size (only its ratio counts)
 * @returns {{width: number, spread: boolean}}
 */
export function bookBoxWidth(stage, page) {
  const availableWidth = stage.width - 2 * stageMarginX;
  const availableHeight = stage.height - 2 * stageMarginY;
  const ratio = page.width / page.height;
  let width = Math.min(availableWidth, availableHeight * 2 * ratio);
  if (width < 2 * minPageWidth) width = Math.min(availableWidth, availableHeight * ratio);
  width = Math.max(minBoxWidth, Math.floor(width));
  return { width, spread: width >= 2 * minPageWidth };
}

/**
 * Pixel size of one page of the flip book in a stage.
 * @param {{width: number, height: number}} stage pixels
 * @param {{width: number, height: number}} page the book's page size
 * @returns {{width: number, height: number}}
 */
export function pageSlot(stage, page) {
  const box = bookBoxWidth(stage, page);
  const width = box.spread ? box.width / 2 : box.width;
  return { width, height: (width * page.height) / page.width };
}

/**
 * Long side, in device pixels, of the page images for a page slot: the
 * slot's long side times the pixel ratio, rounded up to a step.
 * @param {{width: number, height: number}} slot CSS pixels
 * @param {number} pixelRatio device pixels per CSS pixel
 */
export function imageLongSide(slot, pixelRatio) {
  const side = Math.max(slot.width, slot.height) * (pixelRatio > 0 ? pixelRatio : 1);
  return Math.max(imageStep, Math.ceil(side / imageStep) * imageStep);
}

/**
 * Pages whose images stay loaded: those preloaded around `page` and the
 * pages shown last.
 * @param {number} page
 * @param {number[]} recent pages shown last
 * @param {number} pageCount
 * @returns {Set<number>}
 */
export function keptPages(page, recent, pageCount) {
  return new Set([...preloadPages(page, pageCount), ...recent.filter((p) => p >= 0 && p < pageCount)]);
}

/**
 * The pages shown last after showing `shown`: newest last, without repeats,
 * at most `recentPages`.
 * @param {number[]} recent
 * @param {number[]} shown
 */
export function afterShowing(recent, shown) {
  const next = [...recent.filter((p) => !shown.includes(p)), ...shown];
  return next.slice(Math.max(0, next.length - recentPages));
}

/**
 * The page that names the spread of page `page`: with the cover alone,
 * spreads are 0, then 1–2, 3–4, …
 * @param {number} page
 * @param {'portrait' | 'landscape'} orientation
 */
export function spreadKey(page, orientation) {
  if (orientation === 'portrait' || page === 0 || page % 2 === 1) return page;
  return page - 1;
}

/**
 * How goTo reaches page `target` from page `current`: nothing, one animated
 * turn forward or back, or a jump.
 * @param {number} current
 * @param {number} target already clamped to the book
 * @param {'portrait' | 'landscape'} orientation
 * @returns {'none' | 'next' | 'prev' | 'jump'}
 */
export function goToMove(current, target, orientation) {
  const from = spreadKey(current, orientation);
  const wanted = spreadKey(target, orientation);
  if (from === wanted) return 'none';
  const step = orientation === 'landscape' && from > 0 ? 2 : 1;
  if (wanted === spreadKey(from + step, orientation)) return 'next';
  if (wanted === spreadKey(from - 1, orientation)) return 'prev';
  return 'jump';
}

/**
 * Pages to preload around `page`, in order, inside a book of `pageCount` pages.
 * @param {number} page
 * @param {number} pageCount
 */
export function preloadPages(page, pageCount) {
  return preloadOffsets.map((offset) => page + offset).filter((p) => p >= 0 && p < pageCount);
}

const round4 = (value) => Math.round(value * 10000 + 1e-9) / 10000 + 0;

/**
 * Line rectangles of the words `start` … `end`: a word joins the last
 * rectangle when it sits on the same line (top within 0.6 × its height) and
 * is not far to the right (gap below 1.5 × its height).
 * @param {ReadonlyArray<ReadonlyArray<any>>} words boxes [x, y, w, h, …]
 * @param {number} start
 * @param {number} end inclusive
 * @param {{round?: boolean}} [options] round to 4 decimals, for storage
 * @returns {{x: number, y: number, w: number, h: number}[]}
 */
export function phraseRects(words, start, end, { round = false } = {}) {
  const rects = [];
  for (let i = start; i <= end && i < words.length; i += 1) {
    const [x, y, w, h] = words[i];
    const last = rects[rects.length - 1];
    if (last && Math.abs(y - last.y) < 0.6 * h && x - (last.x + last.w) < 1.5 * h) {
      const left = Math.min(last.x, x);
      const right = Math.max(last.x + last.w, x + w);
      last.x = left;
      last.w = right - left;
      last.y = Math.min(last.y, y);
      last.h = Math.max(last.h, h);
    } else {
      rects.push({ x, y, w, h });
    }
  }
  if (!round) return rects;
  return rects.map((r) => ({ x: round4(r.x), y: round4(r.y), w: round4(r.w), h: round4(r.h) }));
}

/**
 * Where a mark of a rectangle is drawn, in percent of the page.
 * @param {{x: number, y: number, w: number, h: number}} rect
 */
export function markBox(rect) {
  return {
    left: (rect.x - 0.002) * 100,
    top: (rect.y - 0.12 * rect.h) * 100,
    width: (rect.w + 0.004) * 100,
    height: rect.h * 1.24 * 100,
  };
}

/**
 * The word nearest the pointer, or -1: vertical distance counts three times
 * the horizontal one; words further than 1.2 × their height above or below,
 * or 4 × their height to the side, are out of reach.
 * @param {ReadonlyArray<ReadonlyArray<any>>} words
 * @param {number} px pointer, fraction of the page width
 * @param {number} py pointer, fraction of the page height
 * @param {number} aspect page width ÷ page height
 */
export function wordNear(words, px, py, aspect) {
  let best = -1;
  let bestScore = Infinity;
  words.forEach(([x, y, w, h], index) => {
    const dx = Math.max(x - px, 0, px - (x + w)) * aspect;
    const dy = Math.max(y - py, 0, py - (y + h));
    if (dy > 1.2 * h || dx > 4 * h) return;
    const score = 3 * dy + dx;
    if (score < bestScore) {
      best = index;
      bestScore = score;
    }
  });
  return best;
}

/**
 * What a wheel event does: 1 forward, -1 back, 0 nothing.
 * @param {{deltaX: number, deltaY: number, ctrlKey: boolean}} event
 * @param {{toolOn: boolean, now: number, lockedUntil: number}} state
 */
export function wheelTurn(event, { toolOn, now, lockedUntil }) {
  if (event.ctrlKey || toolOn) return 0;
  const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
  if (Math.abs(delta) < wheelThreshold || now < lockedUntil) return 0;
  return delta > 0 ? 1 : -1;
}
