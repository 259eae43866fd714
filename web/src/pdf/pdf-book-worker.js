// The engine's worker: one per opened document. PDF.js parses, draws and
// encodes the page images here, and the words are read here, so the window's
// thread is free to animate page turns while pages are being made. PDF.js's
// own parsing side runs in this same thread (it finds its handler loaded).
import 'pdfjs-dist/legacy/build/pdf.worker.mjs';
import { openDocument } from './document-pages.js';
import { workerCanvasKit, workerDocumentOptions } from './worker-drawing.js';
import { pdfjsLimits } from './page-limits.js';
import { ImageTooLargeError } from './engine-errors.js';
import { Transferred, WorkerChannel } from '../core/worker-channel.js';
import { engineChannel } from './engine-channel.js';
import { withCompactFontMaps } from './font-maps.js';

// PDF.js's parsing and drawing sides talk in this thread through structured
// clones, which copy a font's maps of four-byte codes over billions of holes.
globalThis.structuredClone = withCompactFontMaps(globalThis.structuredClone.bind(globalThis));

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

// The engine's requests come over one channel; PDF.js's handler, which also
// listens on this worker's port, passes its messages by. The channel hears
// messages only: an error thrown somewhere in PDF.js must not close it, as
// the window ends a worker that stops answering anyway.
const messagesOnly = {
  postMessage: (message, transfer) => globalThis.postMessage(message, transfer),
  addEventListener: (type, listener) => type === 'message' && globalThis.addEventListener(type, listener),
  removeEventListener: (type, listener) => type === 'message' && globalThis.removeEventListener(type, listener),
};
const channel = new WorkerChannel(messagesOnly, { name: engineChannel });

// The JPEG goes over as bytes and becomes a blob of the window's thread, so
// that nothing made here has to wait for this thread's garbage collection to
// let an image's memory go.
channel.handle('open', async ({ bytes }) => {
  // The window keeps the file; it is asked for it again only when the first
  // try to open it fails.
  const fileAgain = () => channel.ask('file');
  pages = await openDocument(bytes, workerCanvasKit(), { ...workerDocumentOptions(), ...pdfjsLimits }, fileAgain);
  return { pageCount: pages.pageCount, pageSize: pages.pageSize };
});
// A page drawn again soon after is drawn from what PDF.js kept of it,
// without the warning: the pages found with an image left out are kept.
const pagesWithImageLeftOut = new Set();
channel.handle('render', async ({ index, sizing, fitSize, withoutText }) => {
  imageLeftOut = false;
  const image = await pages.render(index, sizing, fitSize, withoutText);
  if (imageLeftOut) pagesWithImageLeftOut.add(index);
  if (pagesWithImageLeftOut.has(index)) throw new ImageTooLargeError();
  const bytes = await image.arrayBuffer();
  return new Transferred(bytes, [bytes]);
});
channel.handle('words', ({ index }) => pages.words(index));
channel.handle('close', async () => {
  await pages?.destroy();
  pages = null;
});
globalThis.postMessage({ channel: engineChannel, ready: true });
