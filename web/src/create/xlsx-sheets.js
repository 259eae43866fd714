// The sheets of an Excel workbook (.xlsx) as rows of cell texts, read from the
// workbook's XML parts: names and order from the workbook, texts from the
// shared strings, values as stored (no number formats).
import { ConversionError } from './file-kinds.js';
import { maxSheetColumns, maxSheetRows } from './csv-rows.js';
import { findPart, openArchive, readPartText } from './archive-limits.js';
import { yieldToInterface } from './libraries.js';
import { refuseDeclaredEntities } from './xml-declarations.js';

/** @typedef {{name: string, rows: string[][]}} Sheet */

const unreadableWorkbook = 'This Excel file could not be read.';

function parseXml(text) {
  const document = new DOMParser().parseFromString(refuseDeclaredEntities(text), 'application/xml');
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

const sharedStringsType = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml';

/** The folder of a part path: up to and including its last "/". */
const folderOf = (path) => path.slice(0, path.lastIndexOf('/') + 1);

/** The relationships part that belongs to a part: "_rels/<name>.rels" beside it. */
const relationshipsOf = (path) => `${folderOf(path)}_rels/${path.slice(path.lastIndexOf('/') + 1)}.rels`;

/**
 * The relationships of a part as Id -> {type, target}: a target that begins
 * with "/" is taken from the archive's root, any other from the part's folder.
 */
function relationshipTargets(xml, folder) {
  const targets = new Map();
  if (xml === null) return targets;
  for (const relationship of byName(parseXml(xml), 'Relationship')) {
    const target = relationship.getAttribute('Target') ?? '';
    targets.set(relationship.getAttribute('Id'), {
      type: relationship.getAttribute('Type') ?? '',
      target: target.startsWith('/') ? target.slice(1) : `${folder}${target}`,
    });
  }
  return targets;
}

/**
 * The target of the first relationship of a type ("officeDocument",
 * "sharedStrings"…), or null. The type is matched by its last segment: the
 * transitional and the strict form of the format name it under different
 * addresses.
 */
function targetOfType(targets, type) {
  for (const { type: full, target } of targets.values()) {
    if (full.slice(full.lastIndexOf('/') + 1) === type) return target;
  }
  return null;
}

/** The part that the content types declare as the shared strings, or null. */
function declaredSharedStrings(xml) {
  if (xml === null) return null;
  const override = byName(parseXml(xml), 'Override').find((element) => element.getAttribute('ContentType') === sharedStringsType);
  return override?.getAttribute('PartName')?.replace(/^\//, '') ?? null;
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
  // The package's relationships name the workbook; the workbook's name its
  // sheets and shared strings. Packages that leave them out get the usual names.
  const packageTargets = relationshipTargets(await readPartText(archive, '_rels/.rels'), '');
  const workbookPath = [targetOfType(packageTargets, 'officeDocument'), 'xl/workbook.xml'].find((path) => path && findPart(archive, path));
  if (!workbookPath) throw new ConversionError(unreadableWorkbook);
  const workbook = parseXml(await readPartText(archive, workbookPath));
  const targets = relationshipTargets(await readPartText(archive, relationshipsOf(workbookPath)), folderOf(workbookPath));

  const stringsPath = [
    targetOfType(targets, 'sharedStrings'),
    declaredSharedStrings(await readPartText(archive, '[Content_Types].xml')),
    `${folderOf(workbookPath)}sharedStrings.xml`,
  ].find((path) => path && findPart(archive, path));
  const sharedStrings = stringsPath ? byName(parseXml(await readPartText(archive, stringsPath)), 'si').map(stringText) : [];
  await yieldToInterface();

  const sheets = [];
  const rowsOfPart = new Map();
  const sheetElements = byName(workbook, 'sheet');
  for (let j = 1; j <= sheetElements.length; j++) {
    const sheet = sheetElements[j - 1];
    const name = sheet.getAttribute('name') || `Sheet ${j}`;
    const part = targets.get(relationshipId(sheet))?.target ?? `${folderOf(workbookPath)}worksheets/sheet${j}.xml`;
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
