// The canvases the PDF engine draws into. The web view's own by default; a
// test running outside a browser hands loadPdf another kit of the same shape.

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
