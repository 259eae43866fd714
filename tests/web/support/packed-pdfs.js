// PDF 1.5 files whose objects sit in a compressed object stream, found
// through a cross-reference stream, as most writers of today make them.
import { deflateSync } from 'node:zlib';
import { PDFDocument, PDFName, PDFRef } from 'pdf-lib';
import { fileBytes } from './hostile-pdfs.js';

/**
 * A PDF from its numbered objects (1 is the catalog): the dictionaries whose
 * numbers are in `packed` go into one deflated object stream, the others
 * (streams among them) are written as usual; a cross-reference stream lists
 * them all.
 * @param {(string | {dict: string, stream: Uint8Array})[]} objects
 * @param {number[]} packed numbers of dictionaries to put in the object stream
 * @returns {Uint8Array}
 */
export function writePackedPdf(objects, packed) {
  const file = fileBytes();
  const add = (part) => file.add(part);
  const stream = (number, dict, bytes) => {
    add(`${number} 0 obj\n<< ${dict} /Length ${bytes.length} >>\nstream\n`);
    add(bytes);
    add('\nendstream\nendobj\n');
  };
  add('%PDF-1.5\n%\xe2\xe3\xcf\xd3\n');
  /** @type {([1, number] | [2, number, number])[]} the entry of each object */
  const entries = [];
  objects.forEach((object, at) => {
    const number = at + 1;
    if (packed.includes(number)) return;
    entries[number] = [1, file.length];
    if (typeof object === 'string') add(`${number} 0 obj\n${object}\nendobj\n`);
    else stream(number, object.dict, object.stream);
  });
  const holder = objects.length + 1;
  const bodies = packed.map((number) => `${objects[number - 1]}\n`);
  let offset = 0;
  const header = packed
    .map((number, index) => {
      const pair = `${number} ${offset}`;
      offset += bodies[index].length;
      return pair;
    })
    .join(' ');
  packed.forEach((number, index) => (entries[number] = [2, holder, index]));
  entries[holder] = [1, file.length];
  stream(holder, `/Type /ObjStm /N ${packed.length} /First ${header.length + 1} /Filter /FlateDecode`, deflateSync(Buffer.from(`${header}\n${bodies.join('')}`, 'latin1')));
  const table = holder + 1;
  entries[table] = [1, file.length];
  const rows = Buffer.alloc((table + 1) * 6);
  for (let number = 0; number <= table; number += 1) {
    const [type, field, index] = entries[number] ?? [0, 0, 0];
    rows.writeUInt8(type, number * 6);
    rows.writeUInt32BE(field, number * 6 + 1);
    rows.writeUInt8(index ?? 0, number * 6 + 5);
  }
  const at = file.length;
  stream(table, `/Type /XRef /Size ${table + 1} /W [1 4 1] /Root 1 0 R /Filter /FlateDecode`, deflateSync(rows));
  add(`startxref\n${at}\n%%EOF\n`);
  return file.bytes();
}

/**
 * A pdf-lib file (its objects packed in object streams) whose catalog names
 * a page tree that is not in the file.
 * @param {Uint8Array} bytes
 * @returns {Promise<Uint8Array>}
 */
export async function withLostPageTree(bytes) {
  const doc = await PDFDocument.load(bytes);
  doc.catalog.set(PDFName.of('Pages'), PDFRef.of(9999));
  return doc.save({ useObjectStreams: true, addDefaultPage: false, updateFieldAppearances: false });
}
