// Makes one PDF book, as bytes, from the files the user chose, in their order.
import { fileName, platform, readFile } from '../core/bridge.js';
import { addComicPages } from './comic-pages.js';
import { ConversionError, fileKind, unreadable } from './file-kinds.js';
import { addEmbeddedPage, addImagePage } from './image-pages.js';
import { loadPdfLib, yieldToInterface } from './libraries.js';

/**
 * The converters of the kinds that are laid out as text, loaded on first use.
 * A kind whose converter is not part of this build fails like an unreadable file.
 */
const converters = {
  ebook: () => import('./epub-converter.js').then((m) => m.convertEpub),
  document: () => import('./document-converter.js').then((m) => m.documentToPDF),
  spreadsheet: () => import('./document-converter.js').then((m) => m.spreadsheetToPDF),
};

async function converter(kind) {
  const load = converters[kind];
  if (!load) throw new Error(`no converter for ${kind}`);
  return load();
}

/**
 * Pages whose content pdf-lib would copy still encrypted come out blank; such
 * a document is drawn by the PDF engine instead, one page image per page.
 */
async function appendRenderedPages(document, bytes) {
  const { loadPdf } = await import('../pdf/pdf-book.js');
  const book = await loadPdf(bytes);
  try {
    for (let index = 0; index < book.pageCount; index++) {
      const url = await book.pageURL(index);
      const jpeg = new Uint8Array(await (await fetch(url)).arrayBuffer());
      addEmbeddedPage(document, await document.embedJpg(jpeg));
    }
  } finally {
    book.destroy();
  }
}

async function appendPdf(document, bytes, name) {
  const { PDFDocument } = await loadPdfLib();
  const source = await PDFDocument.load(bytes, { ignoreEncryption: true });
  if (source.getPageCount() === 0) throw unreadable(name);
  if (source.isEncrypted) {
    await appendRenderedPages(document, bytes);
    return;
  }
  const pages = await document.copyPages(source, source.getPageIndices());
  for (const page of pages) document.addPage(page);
}

/** The kinds laid out as text: a book of one such file is the layout's own PDF. */
const laidOutKinds = ['ebook', 'document', 'spreadsheet'];

/**
 * A book of a single EPUB, document or spreadsheet. Its PDF is the layout's,
 * unchanged: copying its pages into a new document would only spend seconds
 * of the window's time on a long table.
 */
async function convertAlone(path, onProgress, out, read, layout) {
  const name = fileName(path);
  const bytes = await readBytes(read, path);
  try {
    const kind = fileKind(path);
    const convert = await converter(kind);
    if (kind === 'ebook') {
      const result = await convert(path, onProgress, bytes, { layout });
      out.title = result.title ?? null;
      return result.pdf;
    }
    const pdf = await convert(path, bytes, layout);
    onProgress(1);
    return pdf;
  } catch (error) {
    console.error(`Book creation failed on ${name}:`, error);
    if (error instanceof ConversionError) throw error;
    throw unreadable(name);
  }
}

/**
 * @param {string[]} paths usable paths (each has a kind), in the user's order
 * @param {(progress: number) => void} onProgress 0..1
 * @param {{title?: string|null, missingCharacters?: string[]}} [out] receives the
 *   EPUB's title for a single EPUB, and the characters no font has
 * @param {{readFile?: (path: string) => Promise<ArrayBuffer|Uint8Array>, filesExist?: (paths: string[]) => Promise<boolean[]>, platform?: string}} [io]
 *   stand-ins for the platform's file access; fonts are looked up through
 *   them when `filesExist` is given
 * @returns {Promise<Uint8Array>}
 */
export async function filesToPDF(paths, onProgress = () => {}, out = {}, io = {}) {
  const read = io.readFile ?? readFile;
  const layout = { notes: out, fontFiles: io.filesExist ? { platform: io.platform ?? platform, filesExist: io.filesExist, readFile: read } : undefined };
  if (paths.length === 1 && laidOutKinds.includes(fileKind(paths[0]))) return convertAlone(paths[0], onProgress, out, read, layout);
  const { PDFDocument } = await loadPdfLib();
  const document = await PDFDocument.create();
  const n = paths.length;
  for (let i = 0; i < n; i++) {
    const path = paths[i];
    const name = fileName(path);
    const bytes = await readBytes(read, path);
    try {
      const part = (p) => onProgress((i + p) / n);
      switch (fileKind(path)) {
        case 'image':
          await addImagePage(document, bytes);
          break;
        case 'comic':
          await addComicPages(document, bytes, part);
          break;
        case 'ebook': {
          const convertEpub = await converter('ebook');
          const result = await convertEpub(path, part, bytes, { layout });
          await appendPdf(document, result.pdf, name);
          break;
        }
        case 'pdf':
          await appendPdf(document, bytes, name);
          break;
        case 'document':
        case 'spreadsheet': {
          const convert = await converter(fileKind(path));
          await appendPdf(document, await convert(path, bytes, layout), name);
          break;
        }
        default:
          throw unreadable(name);
      }
    } catch (error) {
      console.error(`Book creation failed on ${name}:`, error);
      if (error instanceof ConversionError) throw error;
      throw unreadable(name);
    }
    onProgress((i + 1) / n);
    await yieldToInterface();
  }
  if (document.getPageCount() === 0) throw new ConversionError('There is nothing to read.');
  return document.save();
}

async function readBytes(read, path) {
  try {
    const data = await read(path);
    return data instanceof Uint8Array ? data : new Uint8Array(data);
  } catch (error) {
    console.error(`Could not read ${path}:`, error);
    throw unreadable(fileName(path));
  }
}
