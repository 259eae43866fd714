// The canvases the PDF engine draws into: the web view's own, or a worker's
// offscreen ones; a test running outside a browser hands loadPdf another kit
// of the same shape.

/**
 * @typedef {object} CanvasKit
 * @property {(width: number, height: number) => any} createCanvas a canvas of that pixel size
 * @property {(canvas: any, quality: number) => Promise<Blob | null>} toJPEG null when the canvas yields no image
 * @property {(canvas: any) => void} release gives the canvas memory back
 * @property {(canvas: any) => any} [drawingContext] the context a page is drawn on, when not the
 *   canvas's plain 2D context without alpha
 */

/** @type {CanvasKit} */
export const browserCanvasKit = Object.freeze({
  createCanvas(width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  },
  toJPEG(canvas, quality) {
    return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
  },
  release(canvas) {
    canvas.width = 0;
    canvas.height = 0;
  },
});

/**
 * Canvases of a worker, where there is no document. The worker draws one
 * page at a time, so one canvas serves every render: set to each page's
 * size and back to 0 × 0, its memory goes at once instead of waiting for
 * the worker's garbage collection.
 * @returns {CanvasKit}
 */
export function offscreenCanvasKit() {
  let spare = null;
  return Object.freeze({
    createCanvas(width, height) {
      const canvas = spare ?? new OffscreenCanvas(0, 0);
      spare = null;
      canvas.width = width;
      canvas.height = height;
      return canvas;
    },
    toJPEG: (canvas, quality) => canvas.convertToBlob({ type: 'image/jpeg', quality }).catch(() => null),
    release(canvas) {
      canvas.width = 0;
      canvas.height = 0;
      spare = canvas;
    },
  });
}
