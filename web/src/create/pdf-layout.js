// Lays a pdfmake document definition out as PDF bytes, with fonts for every
// script its text holds. In the page this runs in the layout worker
// (pdf-layout-worker.js), which asks the page for the font files; elsewhere it
// runs where it is called.
import { chooseFonts } from './book-fonts.js';
import { drawClustersAsGlyphs } from './cluster-glyphs.js';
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
    await drawClustersAsGlyphs(pdfMake, new Uint8Array(bytes));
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
  const lib = await loadPdfLib();
  const joined = await lib.PDFDocument.create();
  const destinations = new Map();
  for (const bytes of pdfs) {
    const source = await lib.PDFDocument.load(bytes);
    const copies = await joined.copyPages(source, source.getPageIndices());
    for (const page of copies) joined.addPage(page);
    const pageOf = new Map(source.getPages().map((page, i) => [page.ref.toString(), copies[i].ref]));
    addDestinations(lib, source, pageOf, destinations);
  }
  writeDestinations(lib, joined, destinations);
  return ownBytes(await joined.save());
}

/**
 * Adds the named destinations of `source` (the name tree of its catalog's
 * /Names /Dests), where the copied pages' links lead, to `found` by the
 * bytes of their names, unless a name is there already: the first PDF's wins,
 * as in the join byte for byte. Their pages become the copies (`pageOf`, by
 * the source page's reference); one that leads to no page of the source is
 * left out.
 */
function addDestinations({ PDFArray, PDFDict, PDFName, PDFRef, PDFString, PDFHexString }, source, pageOf, found) {
  const { context } = source;
  const add = (name, value) => {
    if (found.has(name)) return;
    const resolved = context.lookup(value);
    const array = resolved instanceof PDFDict ? resolved.lookup(PDFName.of('D')) : resolved;
    if (!(array instanceof PDFArray) || array.size() === 0) return;
    const page = pageOf.get(array.get(0).toString());
    const rest = array.asArray().slice(1);
    if (page && !rest.some((item) => item instanceof PDFRef)) found.set(name, [page, ...rest]);
  };
  const bytesOf = (key) => String.fromCharCode(...key.asBytes());
  const seen = new Set();
  const addTree = (node) => {
    if (!(node instanceof PDFDict) || seen.has(node)) return;
    seen.add(node);
    const names = node.lookup(PDFName.of('Names'));
    if (names instanceof PDFArray) {
      for (let i = 0; i + 1 < names.size(); i += 2) {
        const key = names.lookup(i);
        if (key instanceof PDFString || key instanceof PDFHexString) add(bytesOf(key), names.get(i + 1));
      }
    }
    const kids = node.lookup(PDFName.of('Kids'));
    if (kids instanceof PDFArray) for (let i = 0; i < kids.size(); i++) addTree(kids.lookup(i));
  };
  const names = source.catalog.lookup(PDFName.of('Names'));
  if (names instanceof PDFDict) addTree(names.lookup(PDFName.of('Dests')));
}

/** Writes named destinations into the catalog of `joined` as one name tree, in the order of their names' bytes. */
function writeDestinations({ PDFArray, PDFHexString, PDFName }, joined, destinations) {
  if (destinations.size === 0) return;
  const { context } = joined;
  const hex = (bytes) => PDFHexString.of(Array.from(bytes, (ch) => ch.charCodeAt(0).toString(16).padStart(2, '0')).join(''));
  const keys = [...destinations.keys()].sort();
  const names = PDFArray.withContext(context);
  for (const key of keys) {
    names.push(hex(key));
    names.push(context.obj(destinations.get(key)));
  }
  const tree = context.obj({ Limits: [hex(keys[0]), hex(keys[keys.length - 1])], Names: names });
  joined.catalog.set(PDFName.of('Names'), context.register(context.obj({ Dests: tree })));
}
