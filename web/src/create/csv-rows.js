// The rows of a CSV text: quoted fields, doubled quotes, any line ending, and
// a separator guessed from the text's start.
import { yieldToInterface } from './libraries.js';

export const maxSheetRows = 3000;
export const maxSheetColumns = 40;

const separatorSample = 2000;
const turnMilliseconds = 12;
const checkEvery = 1 << 14;

/**
 * ";" when the first 2000 characters hold more semicolons than commas, else ",".
 * @param {string} text
 */
export function csvSeparator(text) {
  const head = text.slice(0, separatorSample);
  let semicolons = 0;
  let commas = 0;
  for (const ch of head) {
    if (ch === ';') semicolons++;
    else if (ch === ',') commas++;
  }
  return semicolons > commas ? ';' : ',';
}

/**
 * Splits a CSV text into rows of field texts, at most 3000 rows; fields past
 * the 40th of a row are dropped while reading, as the table never shows them.
 * Gives the interface a turn now and then, so that a huge text does not hold it.
 * @param {string} text
 * @returns {Promise<string[][]>}
 */
export async function parseCsv(text) {
  const separator = csvSeparator(text);
  // Runs of ordinary characters are taken in one slice.
  const special = separator === ';' ? /[;"\r\n]/g : /[,"\r\n]/g;
  const rows = [];
  let row = [];
  let fields = 0;
  let field = '';
  let inQuotes = false;
  let lastTurn = Date.now();
  let nextCheck = checkEvery;
  let i = 0;

  const endField = () => {
    if (fields < maxSheetColumns) row.push(field);
    fields++;
    field = '';
  };
  const endRow = () => {
    endField();
    rows.push(row);
    row = [];
    fields = 0;
  };

  while (i < text.length && rows.length < maxSheetRows) {
    if (i >= nextCheck) {
      nextCheck = i + checkEvery;
      if (Date.now() - lastTurn > turnMilliseconds) {
        await yieldToInterface();
        lastTurn = Date.now();
      }
    }
    if (inQuotes) {
      const quote = text.indexOf('"', i);
      if (quote < 0) {
        field += text.slice(i);
        i = text.length;
      } else if (text[quote + 1] === '"') {
        field += text.slice(i, quote) + '"';
        i = quote + 2;
      } else {
        field += text.slice(i, quote);
        inQuotes = false;
        i = quote + 1;
      }
      continue;
    }
    const ch = text[i];
    if (ch === '"') {
      // A quoted part, also one that starts in the middle of a field.
      inQuotes = true;
      i++;
    } else if (ch === separator) {
      endField();
      i++;
    } else if (ch === '\n') {
      endRow();
      i++;
    } else if (ch === '\r') {
      endRow();
      i += text[i + 1] === '\n' ? 2 : 1;
    } else {
      special.lastIndex = i;
      const next = special.exec(text);
      const end = next ? next.index : text.length;
      field += text.slice(i, end);
      i = end;
    }
  }
  if (rows.length < maxSheetRows && (field !== '' || fields > 0)) {
    endField();
    rows.push(row);
  }
  return rows;
}
