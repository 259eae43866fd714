// The canvases the PDF engine draws into: the web view's own, or a worker's
// offscreen ones; a test running outside a browser hands loadPdf another kit
// of the same shape.

/**
 * @typedef {object} CanvasKit
 * @property {(width: number, height: number) => any} createCanvas a canvas of that pixel size
 * @property {(canvas: any, quality: number) => Promise<Blob | null>} toJPEG null when the canvas yields no image
 * @property {(canvas: any) => void} release gives the canvas memory back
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

/** Canvases of a worker, where there is no document. @type {CanvasKit} */
export const offscreenCanvasKit = Object.freeze({
  createCanvas: (width, height) => new OffscreenCanvas(width, height),
  toJPEG: (canvas, quality) => canvas.convertToBlob({ type: 'image/jpeg', quality }).catch(() => null),
  release(canvas) {
    canvas.width = 0;
    canvas.height = 0;
  },
});
