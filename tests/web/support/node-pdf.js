// Opening PDFs with the engine outside the web view: canvases from
// @napi-rs/canvas and the PDF.js assets read from the installed package.
import { createCanvas } from '@napi-rs/canvas';
import { fileURLToPath } from 'node:url';
import { loadPdf } from '../../../web/src/pdf/pdf-book.js';

const pdfjsRoot = fileURLToPath(new URL('../../../node_modules/pdfjs-dist/', import.meta.url));

// The native canvas takes text as a C string, which ends at a NUL, and
// refuses text holding one; a browser's canvas draws and measures such a
// character as nothing. PDF.js hands one over for a glyph of code 0.
{
  const prototype = Object.getPrototypeOf(createCanvas(1, 1).getContext('2d'));
  const withoutNul = (text) => (typeof text === 'string' && text.includes('\0') ? text.replaceAll('\0', '') : text);
  for (const name of ['fillText', 'strokeText', 'measureText']) {
    const native = prototype[name];
    prototype[name] = function (text, ...rest) {
      return native.call(this, withoutNul(text), ...rest);
    };
  }
}

export const nodeCanvasKit = Object.freeze({
  createCanvas: (width, height) => createCanvas(width, height),
  async toJPEG(canvas, quality) {
    const bytes = await canvas.encode('jpeg', Math.round(quality * 100));
    return new Blob([bytes], { type: 'image/jpeg' });
  },
  release(canvas) {
    canvas.width = 0;
    canvas.height = 0;
  },
});

export const nodeDocumentOptions = Object.freeze({
  cMapUrl: `${pdfjsRoot}cmaps/`,
  standardFontDataUrl: `${pdfjsRoot}standard_fonts/`,
  wasmUrl: `${pdfjsRoot}wasm/`,
  iccUrl: `${pdfjsRoot}iccs/`,
});

/** Opens bytes as the engine does in the web view. */
export function openPdf(bytes) {
  return loadPdf(new Uint8Array(bytes), { canvasKit: nodeCanvasKit, documentOptions: nodeDocumentOptions });
}

/** The words of each page of a PDF, joined by spaces. */
export async function pageTexts(bytes) {
  const book = await openPdf(bytes);
  try {
    const texts = [];
    for (let i = 0; i < book.pageCount; i++) texts.push((await book.words(i)).map((word) => word[4]).join(' '));
    return texts;
  } finally {
    book.destroy();
  }
}

/** Pixel size of a JPEG from its SOF marker. */
export function jpegSize(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let at = 2;
  while (at < data.length) {
    const marker = data[at + 1];
    const length = (data[at + 2] << 8) | data[at + 3];
    if (marker >= 0xc0 && marker <= 0xc3) {
      return { height: (data[at + 5] << 8) | data[at + 6], width: (data[at + 7] << 8) | data[at + 8] };
    }
    at += 2 + length;
  }
  throw new Error('no frame header');
}

/** Bytes of an object URL made by the engine. */
export async function urlBytes(url) {
  const response = await fetch(url);
  return new Uint8Array(await response.arrayBuffer());
}
