// The sheets of an Excel workbook (.xlsx) as rows of cell texts, read from the
// workbook's XML parts: names and order from the workbook, texts from the
// shared strings, values as stored (no number formats).
import { ConversionError } from './file-kinds.js';
import { maxSheetColumns, maxSheetRows } from './csv-rows.js';
import { openArchive, readPartText } from './archive-limits.js';
import { yieldToInterface } from './libraries.js';

/** @typedef {{name: string, rows: string[][]}} Sheet */

const unreadableWorkbook = 'This Excel file could not be read.';

function parseXml(text) {
  const document = new DOMParser().parseFromString(text, 'application/xml');
  if (document.getElementsByTagName('parsererror').length > 0) throw new Error('malformed XML part');
  return document;
}

const byName = (node, name) => [...node.getElementsByTagNameNS('*', name)];
const childrenNamed = (node, name) => [...node.children].filter((child) => child.localName === name);

/**
 * The text of a shared or inline string: its runs joined, without the
 * phonetic guide (`rPh`) that Japanese workbooks keep beside the text.
 * @param {Element} item an `si` or `is` element, or a cell
 */
function stringText(item) {
  return byName(item, 't')
    .filter((t) => {
      for (let node = t.parentElement; node && node !== item; node = node.parentElement) if (node.localName === 'rPh') return false;
      return true;
    })
    .map((t) => t.textContent)
    .join('');
}

/**
 * The 0-based column of a cell reference such as "C7" or "AA3", or null when
 * it starts with no letters.
 * @param {string|null} reference
 * @returns {number|null}
 */
export function columnIndex(reference) {
  const letters = /^[A-Za-z]+/.exec(reference ?? '');
  if (!letters) return null;
  let value = 0;
  for (const ch of letters[0].toUpperCase()) value = value * 26 + (ch.charCodeAt(0) - 64);
  return value - 1;
}

/** A stored number rounded to 4 decimals (halves upwards), in its shortest form. */
function numberText(value) {
  if (Math.abs(value) >= 1e21) return String(value);
  // Shifting the decimal point in the text keeps 1.00005 from becoming 1.0000499….
  const [mantissa, exponent] = value.toExponential().split('e');
  const rounded = Math.round(Number(`${mantissa}e${Number(exponent) + 4}`)) / 1e4;
  return String(rounded === 0 ? 0 : rounded);
}

/**
 * The text of a cell element by its type.
 * @param {Element} cell
 * @param {string[]} sharedStrings
 */
export function cellText(cell, sharedStrings) {
  const valueElement = childrenNamed(cell, 'v')[0];
  const v = valueElement ? valueElement.textContent : null;
  switch (cell.getAttribute('t')) {
    case 's':
      return v === null ? '' : sharedStrings[Number(v)] ?? '';
    case 'inlineStr':
      return stringText(cell);
    case 'b':
      return v === '1' ? 'TRUE' : 'FALSE';
    case 'str':
    case 'e':
      return v ?? '';
    default: {
      if (v === null) return '';
      const number = v.trim() === '' ? NaN : Number(v);
      return Number.isFinite(number) ? numberText(number) : v;
    }
  }
}

/**
 * Cuts a worksheet's XML after its 3000th row before it is parsed, so that a
 * sheet of a million rows is never built as a document.
 */
function limitRowsInXml(xml) {
  const rowTag = /<([A-Za-z_][\w.-]*:)?row[\s>/]/g;
  let count = 0;
  let match;
  while ((match = rowTag.exec(xml))) {
    if (++count > maxSheetRows) {
      const head = xml.slice(0, 65536).replace(/<\?[^]*?\?>|<!--[^]*?-->/g, '');
      const root = /<([A-Za-z_][\w.:-]*)[\s>/]/.exec(head);
      if (!root) return xml;
      const prefix = match[1] ?? '';
      return `${xml.slice(0, match.index)}</${prefix}sheetData></${root[1]}>`;
    }
  }
  return xml;
}

/**
 * The rows of a worksheet, at most 3000 of 40 cells, in the order stored;
 * empty rows at the bottom are dropped.
 * @param {string} xml the worksheet part
 * @param {string[]} sharedStrings
 * @returns {string[][]}
 */
export function readSheetRows(xml, sharedStrings) {
  const document = parseXml(limitRowsInXml(xml));
  const sheetData = byName(document, 'sheetData')[0];
  if (!sheetData) return [];
  const rows = [];
  for (const rowElement of childrenNamed(sheetData, 'row').slice(0, maxSheetRows)) {
    const row = [];
    for (const cell of childrenNamed(rowElement, 'c')) {
      const column = columnIndex(cell.getAttribute('r')) ?? row.length;
      if (column >= maxSheetColumns) continue;
      while (row.length < column) row.push('');
      row[column] = cellText(cell, sharedStrings);
    }
    rows.push(row);
  }
  while (rows.length > 0 && rows[rows.length - 1].every((text) => text === '')) rows.pop();
  return rows;
}

function relationshipTargets(xml) {
  const targets = new Map();
  if (xml === null) return targets;
  for (const relationship of byName(parseXml(xml), 'Relationship')) {
    const target = relationship.getAttribute('Target') ?? '';
    targets.set(relationship.getAttribute('Id'), target.startsWith('/') ? target.slice(1) : `xl/${target}`);
  }
  return targets;
}

function relationshipId(sheet) {
  return [...sheet.attributes].find((attribute) => attribute.localName === 'id')?.value ?? null;
}

/**
 * The sheets of a workbook in their order, each with its rows.
 * Fails with "This Excel file could not be read." when the archive has no
 * workbook part.
 * @param {Uint8Array} bytes the .xlsx file
 * @returns {Promise<Sheet[]>}
 */
export async function readXlsx(bytes) {
  const archive = await openArchive(bytes);
  const workbookXml = await readPartText(archive, 'xl/workbook.xml');
  if (workbookXml === null) throw new ConversionError(unreadableWorkbook);
  const workbook = parseXml(workbookXml);

  const stringsXml = await readPartText(archive, 'xl/sharedStrings.xml');
  const sharedStrings = stringsXml === null
    ? []
    : byName(parseXml(stringsXml), 'si').map(stringText);
  const targets = relationshipTargets(await readPartText(archive, 'xl/_rels/workbook.xml.rels'));
  await yieldToInterface();

  const sheets = [];
  const rowsOfPart = new Map();
  const sheetElements = byName(workbook, 'sheet');
  for (let j = 1; j <= sheetElements.length; j++) {
    const sheet = sheetElements[j - 1];
    const name = sheet.getAttribute('name') || `Sheet ${j}`;
    const part = targets.get(relationshipId(sheet)) ?? `xl/worksheets/sheet${j}.xml`;
    if (!rowsOfPart.has(part)) {
      const xml = await readPartText(archive, part);
      rowsOfPart.set(part, xml === null ? null : readSheetRows(xml, sharedStrings));
      await yieldToInterface();
    }
    const rows = rowsOfPart.get(part);
    if (rows !== null) sheets.push({ name, rows });
  }
  return sheets;
}
