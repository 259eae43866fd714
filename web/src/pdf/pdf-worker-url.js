// Address of the PDF.js worker module among the application's own assets.
// The build copies the file and rewrites this address; run directly from the
// sources (tests, the development server) it names the installed file.
export const pdfWorkerURL = new URL('../../../node_modules/pdfjs-dist/legacy/build/pdf.worker.min.mjs', import.meta.url).href;
