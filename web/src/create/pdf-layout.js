// Lays a pdfmake document definition out as PDF bytes, with fonts for every
// script its text holds. In the page this runs in the layout worker
// (pdf-layout-worker.js), which asks the page for the font files; elsewhere it
// runs where it is called.
import { chooseFonts } from './book-fonts.js';
import { fontFaces } from './font-faces.js';
import { loadPdfLib, loadPdfMake } from './libraries.js';
import { joinPlainPdfs } from './pdf-join.js';
import { dropRepeatedIds } from './content-ids.js';
import { dropUnknownFonts, hasTables, tableIsSound, tablesAsParagraphs } from './content-repairs.js';
import { namedTableLayouts } from './pdfmake-kit.js';
import { reorderRightToLeftLines } from './rtl-lines.js';
import { keepShapesAcrossLayouts } from './shaping-cache.js';
import { builtInFont, setTextRuns, textNeedingFonts } from './text-runs.js';

let builtInFace = null;

async function preparedPdfMake() {
  const pdfMake = await loadPdfMake();
  if (!builtInFace) {
    pdfMake.addTableLayouts(namedTableLayouts);
    await reorderRightToLeftLines(pdfMake);
    const bytes = pdfMake.sharedVirtualfs?.readFileSync('Roboto-Regular.ttf') ?? pdfMake.virtualfs?.readFileSync('Roboto-Regular.ttf');
    await keepShapesAcrossLayouts(pdfMake, new Uint8Array(bytes));
    builtInFace = fontFaces(new Uint8Array(bytes))[0] ?? { covers: () => false };
  }
  return pdfMake;
}

/** Bytes that own their whole buffer, so that it can be handed to another thread. */
function ownBytes(buffer) {
  const bytes = buffer instanceof Uint8Array ? buffer : new Uint8Array(buffer);
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) return new Uint8Array(bytes.buffer);
  return bytes.slice();
}

/**
 * Lays a definition out. The definition is changed on the way: its text is
 * cut into runs of one font and direction, and repeated ids are dropped.
 * @param {object} definition pdfmake document definition
 * @param {import('./book-fonts.js').FontFiles} fontFiles where fonts are looked up
 * @param {Map} [fontCache] font files read before, kept by the caller
 * @returns {Promise<{pdf: Uint8Array, missing: string[]}>} the PDF and the
 *   characters no font has (drawn as empty glyphs)
 */
export async function layoutPdf(definition, fontFiles, fontCache = new Map()) {
  const pdfMake = await preparedPdfMake();
  dropRepeatedIds(definition.content);
  dropUnknownFonts(definition, (family) => Object.hasOwn(pdfMake.fonts ?? {}, family));
  tablesAsParagraphs(definition.content, (table) => !tableIsSound(table));
  const tablesLeft = hasTables(definition.content);
  const { nodes, characters } = textNeedingFonts(definition.content, builtInFace.covers);
  let missing = [];
  if (nodes.length) {
    const chosen = await chooseFonts(characters, fontFiles, fontCache);
    pdfMake.addFonts(chosen.families);
    const covers = (family, codePoint) => (family === builtInFont ? builtInFace.covers(codePoint) : chosen.faces.get(family)?.covers(codePoint) ?? false);
    const unfound = setTextRuns(nodes, { fontOf: chosen.fontOf, covers });
    missing = [...new Set([...chosen.missing, ...unfound])];
  }
  // The layout marks the nodes it measures, so a second try starts from a copy.
  const spare = tablesLeft ? structuredClone(definition) : null;
  let buffer;
  try {
    buffer = await pdfMake.createPdf(definition).getBuffer();
  } catch (error) {
    if (!spare) throw error;
    console.warn('Laying the tables out as paragraphs:', error);
    tablesAsParagraphs(spare.content);
    buffer = await pdfMake.createPdf(spare).getBuffer();
  }
  return { pdf: ownBytes(buffer), missing };
}

/**
 * PDFs joined into one, their pages in order: those the layout wrote byte
 * for byte, any other through pdf-lib.
 * @param {Uint8Array[]} pdfs
 * @returns {Promise<Uint8Array>}
 */
export async function joinPdfs(pdfs) {
  const plain = joinPlainPdfs(pdfs);
  if (plain) return plain;
  const { PDFDocument } = await loadPdfLib();
  const joined = await PDFDocument.create();
  for (const bytes of pdfs) {
    const source = await PDFDocument.load(bytes);
    for (const page of await joined.copyPages(source, source.getPageIndices())) joined.addPage(page);
  }
  return ownBytes(await joined.save());
}
