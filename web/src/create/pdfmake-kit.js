// What the conversions that lay out text with pdfmake share: html-to-pdfmake,
// loaded on first use and kept, handed the page's window so that it parses the
// markup with the page's own (inert) HTML parser.

let loading = null;

/**
 * The type of pdfkit's embedded fonts under pdfmake, reached through a font
 * embedded in an empty document, for the writers that teach it more.
 * @param {object} pdfMake
 * @param {Uint8Array} fontBytes any font pdfmake can embed
 */
export async function embeddedFontType(pdfMake, fontBytes) {
  const probe = await pdfMake.createPdf({ content: [] }).getStream();
  probe.font(fontBytes);
  return Object.getPrototypeOf(probe._font);
}

/** The width of a sheet's lines, in points. */
export const sheetLineWidth = 0.6;

/**
 * The padding left and right of a sheet's cells, in points: narrower in a
 * table of many columns, whose cells have little room.
 * @param {number} columns
 */
export function sheetCellPadding(columns) {
  return columns > 24 ? 2 : 4;
}

/**
 * Table layouts that definitions name rather than hold: a definition is laid
 * out in the layout worker and crosses to it as data, without functions.
 */
export const namedTableLayouts = Object.freeze({
  /** The lines and padding of a sheet's table. */
  sheetGrid: Object.freeze({
    hLineWidth: () => sheetLineWidth,
    vLineWidth: () => sheetLineWidth,
    hLineColor: () => '#c7c7cc',
    vLineColor: () => '#c7c7cc',
    paddingLeft: (_, node) => sheetCellPadding(node.table.widths.length),
    paddingRight: (_, node) => sheetCellPadding(node.table.widths.length),
  }),
});

/**
 * html-to-pdfmake's default styles to drop: it sets its own sizes and margins
 * for these elements on every node it makes, which would override the named
 * styles ("html-h1", "html-p"…) of the conversions.
 */
export const namedStylesHold = Object.freeze({ h1: null, h2: null, h3: null, p: null });

const plainLength = /^\s*(\d+(?:\.\d+)?|\.\d+)\s*(px)?\s*$/;
const lengthOf = (value) => (value !== null && plainLength.test(value) ? parseFloat(value) : 0);

/**
 * Gives every drawing that lacks a width or a height a size, as pdfmake
 * cannot lay one out without: its viewBox's proportions, else the 300 × 150
 * that browsers give a drawing of no size.
 * @param {Iterable<Element>} drawings svg elements, changed in place
 */
export function sizeDrawings(drawings) {
  for (const svg of drawings) {
    if (svg.parentElement?.closest('svg')) continue;
    let width = lengthOf(svg.getAttribute('width'));
    let height = lengthOf(svg.getAttribute('height'));
    if (width > 0 && height > 0) continue;
    const box = (svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
    const [boxWidth, boxHeight] = box.length === 4 && box[2] > 0 && box[3] > 0 ? [box[2], box[3]] : [300, 150];
    if (width > 0) height = (width * boxHeight) / boxWidth;
    else if (height > 0) width = (height * boxWidth) / boxHeight;
    else [width, height] = [boxWidth, boxHeight];
    svg.setAttribute('width', String(width));
    svg.setAttribute('height', String(height));
  }
}

/**
 * html-to-pdfmake's converter; a second request waits for the same load.
 * The returned function takes (html, options) like html-to-pdfmake itself and
 * fills in `window` when the options name none.
 * @returns {Promise<(html: string, options?: object) => any>}
 */
export function loadHtmlToPdfmake() {
  if (!loading) {
    loading = import('html-to-pdfmake').then((module) => {
      const convert = module.default ?? module;
      return (html, options = {}) => convert(html, { window: globalThis.window, ...options });
    });
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}
