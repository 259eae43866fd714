// PDF.js on its own paging a book spread by spread, the way a plain viewer
// would: each page rendered into a fresh canvas of the reader's page-slot
// size, the spread before it dropped. The paging benchmark compares the
// reader's memory with this page's.
import * as pdfjs from '/pdfjs-dist/legacy/build/pdf.mjs';

pdfjs.GlobalWorkerOptions.workerSrc = '/pdfjs-dist/legacy/build/pdf.worker.mjs';

const state = { page: 0, pageCount: 0, ready: false };
window.rawPaging = state;

const params = new URLSearchParams(location.search);
const doc = await pdfjs.getDocument({
  url: params.get('book'),
  cMapUrl: '/pdfjs-dist/cmaps/',
  cMapPacked: true,
  standardFontDataUrl: '/pdfjs-dist/standard_fonts/',
  isEvalSupported: false,
}).promise;
state.pageCount = doc.numPages;
const slotWidth = Number(params.get('width')) * devicePixelRatio;

async function render(index) {
  const page = await doc.getPage(index + 1);
  const viewport = page.getViewport({ scale: slotWidth / page.getViewport({ scale: 1 }).width });
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(viewport.width);
  canvas.height = Math.round(viewport.height);
  canvas.style.width = `${canvas.width / devicePixelRatio}px`;
  await page.render({ canvas, viewport }).promise;
  page.cleanup();
  return canvas;
}

/** Shows the spread that starts at `index` (the cover alone, then pairs). */
window.showSpread = async (index) => {
  const pages = index === 0 ? [0] : [index, index + 1].filter((p) => p < doc.numPages);
  const canvases = [];
  for (const p of pages) canvases.push(await render(p));
  document.body.replaceChildren(...canvases);
  state.page = index;
};

await window.showSpread(0);
state.ready = true;
