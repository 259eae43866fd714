// Makes a PDF book of an EPUB file: reads it, loads the converter with
// html-to-pdfmake on first use, and turns failures into the texts shown to the user.
import { fileName, readFile } from '../core/bridge.js';
import { ConversionError, unreadable } from './file-kinds.js';
import { loadHtmlToPdfmake } from './pdfmake-kit.js';
import { joinPdfs, keepingLayoutWorkers, layoutSlots, renderPdf } from './pdf-layout-client.js';

let converterLoad = null;

function loadConverter() {
  if (!converterLoad) {
    converterLoad = import('./epub-to-pdf.js');
    converterLoad.catch(() => {
      converterLoad = null;
    });
  }
  return converterLoad;
}

function asBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return new Uint8Array(data);
}

/**
 * Converts an EPUB file into a PDF book.
 * @param {string} path
 * @param {(progress: number) => void} [onProgress] 0..1
 * @param {Uint8Array} [bytes] the file, when it was read already
 * @param {object} [tools] stand-ins for the parsers' window and the image decoder, lower
 *   limits (see `epubToPDF`), the page's own and the usual limits by default; `layout`: the
 *   layout setting of `renderPdf`
 * @returns {Promise<{title: string|null, pdf: Uint8Array}>}
 */
export async function convertEpub(path, onProgress = () => {}, bytes = undefined, tools = {}) {
  let data = bytes;
  if (!data) {
    try {
      data = asBytes(await readFile(path));
    } catch (error) {
      console.error(`Could not read ${path}:`, error);
      throw unreadable(fileName(path));
    }
  }
  try {
    const [{ epubToPDF }, htmlToPdfmake] = await Promise.all([loadConverter(), loadHtmlToPdfmake()]);
    const { layout, ...standIns } = tools;
    return await keepingLayoutWorkers(() =>
      epubToPDF(data, { joinPdfs, layoutSlots: layoutSlots(), ...standIns, htmlToPdfmake, renderPdf: (definition) => renderPdf(definition, layout), progress: onProgress }),
    );
  } catch (error) {
    console.error(`Could not convert ${path}:`, error);
    if (error instanceof ConversionError) throw error;
    throw unreadable(fileName(path));
  }
}
