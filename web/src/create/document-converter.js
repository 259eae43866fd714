// Word, HTML, text and Markdown files become A4 portrait pages, spreadsheets
// (Excel and CSV) A4 landscape pages with one table per sheet, all laid out by
// pdfmake. The files come from outside: HTML is parsed inert (no scripts run,
// nothing is fetched) and only inline JPEG and PNG pictures are kept.
import { baseName, extension, fileName } from '../core/bridge.js';
import { verifyArchive, openArchive } from './archive-limits.js';
import { maxSheetColumns, maxSheetRows, parseCsv } from './csv-rows.js';
import { ConversionError } from './file-kinds.js';
import { keptInlinePicture } from './inline-pictures.js';
import { unwrapInnerLinks } from './inner-links.js';
import { renderPdf } from './pdf-layout-client.js';
import { loadMammoth, yieldToInterface } from './libraries.js';
import { loadHtmlToPdfmake, namedStylesHold, sheetCellPadding, sheetLineWidth, sizeDrawings } from './pdfmake-kit.js';
import { readXlsx } from './xlsx-sheets.js';

/** A4 in points. */
export const a4PageSize = Object.freeze({ width: 595, height: 842 });

const documentMargins = 48;
const sheetMargins = 40;
/** The width of landscape A4 in points. */
const sheetPageWidth = 842;

/** The pdfmake styles of converted documents. */
export const documentStyles = Object.freeze({
  'html-h1': { fontSize: 22, bold: true, marginBottom: 8 },
  'html-h2': { fontSize: 17, bold: true, marginBottom: 6 },
  'html-h3': { fontSize: 14, bold: true, marginBottom: 4 },
  'html-p': { marginBottom: 6 },
});
const documentDefaultStyle = Object.freeze({ font: 'Roboto', fontSize: 11, lineHeight: 1.25, color: '#000000' });

const nothingToRead = 'There is nothing to read.';
const empty = (name) => new ConversionError(`\u201c${name}\u201d is empty.`);

const strippedElements = 'script, style, noscript, iframe, object, embed, link, meta';

/**
 * The text of a file: UTF-8 (a leading byte-order mark dropped), or
 * windows-1252 when the bytes are not valid UTF-8.
 * @param {Uint8Array} bytes
 */
export function decodeText(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

/**
 * pdfmake content for an HTML text. Pictures other than inline JPEG and PNG
 * data URLs are removed before conversion, so none is ever fetched.
 * Fails with "There is nothing to read." when nothing is left to lay out.
 * @param {string} html
 * @returns {Promise<object[]>}
 */
export async function htmlToContent(html) {
  const htmlToPdfmake = await loadHtmlToPdfmake();
  const document = new DOMParser().parseFromString(html, 'text/html');
  // A picture whose bytes do not begin as a JPEG or PNG would stop the whole
  // layout, and one beyond the pixel bound would be decoded whole: both are
  // left out, as is any that names a file or an address.
  for (const image of [...document.querySelectorAll('img')]) {
    const kept = keptInlinePicture(image.getAttribute('src') ?? '');
    if (kept === null) {
      image.remove();
      continue;
    }
    if (kept !== image.getAttribute('src')) image.setAttribute('src', kept);
    image.setAttribute('style', 'max-width: 499px');
  }
  // Pictures inside drawings go the same way.
  for (const image of [...document.querySelectorAll('svg image')]) {
    const source = image.getAttribute('href') ?? image.getAttributeNS('http://www.w3.org/1999/xlink', 'href') ?? '';
    const kept = keptInlinePicture(source);
    if (kept === null) image.remove();
    else if (kept !== source) image.setAttribute('href', kept);
  }
  sizeDrawings(document.querySelectorAll('svg'));
  if (document.body) unwrapInnerLinks(document.body);
  const content = htmlToPdfmake(document.body?.innerHTML ?? '', {
    imagesByReference: false,
    defaultStyles: { ...namedStylesHold, a: { color: '#1a4fb5', decoration: 'underline' } },
  });
  if (!content || (Array.isArray(content) && content.length === 0)) throw new ConversionError(nothingToRead);
  return content;
}

function cleanHtml(text) {
  const document = new DOMParser().parseFromString(text, 'text/html');
  for (const element of [...document.querySelectorAll(strippedElements)]) element.remove();
  return document.body?.innerHTML ?? '';
}

async function wordHtml(bytes) {
  await verifyArchive(await openArchive(bytes));
  const mammoth = await loadMammoth();
  const result = await mammoth.convertToHtml({ arrayBuffer: bytes });
  return result.value;
}

function textLines(text, name) {
  const plain = text.replace(/\r\n?/g, '\n');
  if (plain.trim() === '') throw empty(name);
  return plain.split('\n').map((line) => ({ text: line === '' ? ' ' : line, fontSize: 12 }));
}

/**
 * The pdfmake document definition of a Word, HTML, text or Markdown file.
 * @param {string} path its extension picks the reading
 * @param {Uint8Array} bytes
 */
export async function documentDefinition(path, bytes) {
  let content;
  switch (extension(path)) {
    case 'docx':
      content = await htmlToContent(await wordHtml(bytes));
      break;
    case 'html':
    case 'htm':
      content = await htmlToContent(cleanHtml(decodeText(bytes)));
      break;
    default:
      content = textLines(decodeText(bytes), fileName(path));
  }
  return {
    pageSize: { ...a4PageSize },
    pageMargins: [documentMargins, documentMargins, documentMargins, documentMargins],
    content,
    styles: structuredClone(documentStyles),
    defaultStyle: { ...documentDefaultStyle },
  };
}

/**
 * A document file as PDF pages.
 * @param {string} path
 * @param {Uint8Array} bytes
 * @param {import('./pdf-layout-client.js').LayoutSetting} [layout]
 * @returns {Promise<Uint8Array>}
 */
export async function documentToPDF(path, bytes, layout) {
  return renderPdf(await documentDefinition(path, bytes), layout);
}

function tableFontSize(columns) {
  if (columns > 14) return 6;
  if (columns > 8) return 7.5;
  return 9;
}

/**
 * The width of each of a sheet's columns: the page's width shared equally
 * after the lines and the cells' padding, so that every column fits the page
 * and a cell too long for its column wraps inside it.
 */
export function sheetColumnWidth(columns) {
  const room = sheetPageWidth - 2 * sheetMargins;
  return Math.floor(((room - columns * 2 * sheetCellPadding(columns) - (columns + 1) * sheetLineWidth) / columns) * 100) / 100;
}

const numberLike = /^[-+]?(\d[\d,.]*|[.,]\d+)(e[-+]?\d+)?%?$/i;
/** The widest advance of a digit in the built-in font, in ems, with a little room. */
const digitAdvance = 0.58;

/**
 * A cell as the table shows it. A number is one word that must not be cut
 * (120000 broken into "12000" and "0" reads as two other numbers): one too wide
 * for its column is set smaller, on one line.
 */
function sheetCell(text, fontSize, columnWidth) {
  if (!numberLike.test(text)) return text;
  const width = text.length * digitAdvance * fontSize;
  if (width <= columnWidth) return text;
  return { text, noWrap: true, fontSize: Math.floor(((fontSize * columnWidth) / width) * 10) / 10 };
}

/** The title and table of one sheet; k is its place among the sheets shown. */
function sheetContent(sheet, k) {
  const columns = Math.max(1, Math.min(Math.max(...sheet.rows.map((row) => row.length)), maxSheetColumns));
  const width = sheetColumnWidth(columns);
  const fontSize = tableFontSize(columns);
  const body = sheet.rows.slice(0, maxSheetRows).map((row, index) => {
    const cells = Array.from({ length: columns }, (_, column) => sheetCell(row[column] ?? '', fontSize, width));
    if (index > 0) return cells;
    return cells.map((cell) => ({ ...(typeof cell === 'string' ? { text: cell } : cell), bold: true, fillColor: '#f2f2f7' }));
  });
  const title = { text: sheet.name, fontSize: 13, bold: true, margin: [0, k === 0 ? 0 : 12, 0, 6] };
  if (k > 0) title.pageBreak = 'before';
  return [
    title,
    {
      table: { headerRows: 1, widths: Array(columns).fill(width), body },
      layout: 'sheetGrid',
      fontSize,
    },
  ];
}

/**
 * The pdfmake document definition of an Excel or CSV file.
 * @param {string} path
 * @param {Uint8Array} bytes
 */
export async function spreadsheetDefinition(path, bytes) {
  const sheets = extension(path) === 'csv'
    ? [{ name: baseName(path), rows: await parseCsv(decodeText(bytes)) }]
    : await readXlsx(bytes);
  const shown = sheets.filter((sheet) => sheet.rows.length > 0);
  if (shown.length === 0) throw empty(fileName(path));
  const content = [];
  for (let k = 0; k < shown.length; k++) {
    content.push(...sheetContent(shown[k], k));
    if ((k + 1) % 8 === 0) await yieldToInterface();
  }
  return {
    pageSize: 'A4',
    pageOrientation: 'landscape',
    pageMargins: [sheetMargins, sheetMargins, sheetMargins, sheetMargins],
    content,
    defaultStyle: { font: 'Roboto', fontSize: 9, color: '#000000' },
  };
}

/**
 * A spreadsheet file as PDF pages, one table per sheet.
 * @param {string} path
 * @param {Uint8Array} bytes
 * @param {import('./pdf-layout-client.js').LayoutSetting} [layout]
 * @returns {Promise<Uint8Array>}
 */
export async function spreadsheetToPDF(path, bytes, layout) {
  return renderPdf(await spreadsheetDefinition(path, bytes), layout);
}
