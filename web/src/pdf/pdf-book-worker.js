// The engine's worker: one per opened document. PDF.js parses, draws and
// encodes the page images here, and the words are read here, so the window's
// thread is free to animate page turns while pages are being made. PDF.js's
// own parsing side runs in this same thread (it finds its handler loaded).
import 'pdfjs-dist/legacy/build/pdf.worker.mjs';
import { openDocument } from './document-pages.js';
import { workerCanvasKit, workerDocumentOptions } from './worker-drawing.js';
import { limitTexts, pdfjsLimits } from './page-limits.js';

/** @type {import('./document-pages.js').DocumentPages | null} */
let pages = null;

// PDF.js leaves out an image larger than its `maxImageSize` and says so only
// in a warning; a page drawn without it would look whole, so that page's
// image fails instead. PDF.js's parsing side runs in this thread, so its
// warnings pass through this console.
let imageLeftOut = false;
const warn = console.warn.bind(console);
console.warn = (...args) => {
  if (typeof args[0] === 'string' && args[0].includes('Image exceeded maximum allowed size')) imageLeftOut = true;
  warn(...args);
};

// Every message of this worker carries `engine`; PDF.js's handler, which
// also listens on this worker's port, ignores them and sends its own.
const reply = (message) => globalThis.postMessage({ engine: true, ...message });

async function answer(id, work) {
  try {
    const value = await work();
    globalThis.postMessage({ engine: true, type: 'answer', id, value }, value instanceof ArrayBuffer ? [value] : []);
  } catch (error) {
    reply({ type: 'answer', id, error: error?.message ?? String(error) });
  }
}

const requests = {
  async open({ bytes }) {
    pages = await openDocument(bytes, workerCanvasKit(), { ...workerDocumentOptions(), ...pdfjsLimits });
    return { pageCount: pages.pageCount, pageSize: pages.pageSize };
  },
  // The JPEG goes over as bytes and becomes a blob of the window's thread,
  // so that nothing made here has to wait for this thread's garbage
  // collection to let an image's memory go.
  async render({ index, sizing, fitSize, withoutText }) {
    imageLeftOut = false;
    const image = await pages.render(index, sizing, fitSize, withoutText);
    if (imageLeftOut) throw new Error(limitTexts.tooLarge);
    return image.arrayBuffer();
  },
  words: ({ index }) => pages.words(index),
  async close() {
    await pages?.destroy();
    pages = null;
  },
};

globalThis.addEventListener('message', ({ data }) => {
  if (!data?.engine) return;
  const request = requests[data.type];
  if (request) answer(data.id, () => request(data));
});
reply({ type: 'ready' });
