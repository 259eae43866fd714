// How far the engine lets one document go. A page can be built to draw
// forever or to decode an image of billions of pixels; such a page must
// fail alone, not hold the worker, the memory or the next book hostage.

/**
 * Limits of PDF.js itself, given with every document the worker opens.
 * `maxImageSize` (pixels) leaves out an image larger than about 11,600 ×
 * 11,600 before it is decoded; `canvasMaxAreaInBytes` makes PDF.js scale
 * down, while decoding, an image whose pixels would need more than 256 MB.
 */
export const pdfjsLimits = Object.freeze({
  maxImageSize: 2 ** 27,
  canvasMaxAreaInBytes: 2 ** 28,
});

/**
 * Time limits in milliseconds. A page is drawn or read within seconds even
 * on a busy machine; one that takes longer is stopped by ending its worker.
 * Opening reads only the start of the file and the first pages' sizes.
 */
export const timeLimits = Object.freeze({ open: 60_000, page: 30_000 });
