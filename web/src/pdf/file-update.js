// An update written at the end of a file: objects defined again, found
// through a cross-reference section of their own that leads on to the
// file's last one, so that no offset of the file moves.
import { joinedBytes } from '../core/bytes.js';
import { isWordByte, lastIndexOfText, typeEntries } from './file-bytes.js';
import { startOfLastXref } from './page-tree-repair.js';
import { entryText, fileText, textBytes } from './pdf-syntax.js';

/**
 * The end of the file as text, from where its last trailer begins (the
 * keyword, or the object of its last cross-reference stream), the last 1024
 * bytes at least: the file's trailer is read in it as in the whole file.
 */
export function fileEnding(data) {
  const keyword = lastIndexOfText(data, 'trailer');
  const stream = typeEntries(data, '/XRef', (code) => !isWordByte(code)).at(-1) ?? -1;
  let from = Math.max(0, data.length - 1024);
  if (keyword >= 0) from = Math.min(from, keyword);
  if (stream > keyword) from = Math.min(from, Math.max(0, lastIndexOfText(data, 'obj', stream)));
  return fileText(data.subarray(from));
}

/**
 * The file followed by an update defining `objects` ([number, text after
 * "obj", generation]); `ending`: the end of the file as text, from its last
 * trailer, whose identifier the update keeps.
 */
export function appendUpdate(data, ending, trailer, objects, root, size) {
  let at = data.length + 1;
  const parts = ['\n'];
  const entries = [];
  for (const [number, body, generation = 0] of objects) {
    const object = `${number} ${generation} obj\n${body}\nendobj\n`;
    entries.push(`${number} 1\n${String(at).padStart(10, '0')} ${String(generation).padStart(5, '0')} n \n`);
    parts.push(object);
    at += object.length;
  }
  const previous = startOfLastXref(ending, data.length);
  const id = entryText(trailer, 'ID') ?? '';
  parts.push(`xref\n0 1\n0000000000 65535 f \n${entries.join('')}`);
  parts.push(`trailer\n<< /Size ${size} /Root ${root} ${id}${previous === null ? '' : ` /Prev ${previous}`} >>\n`);
  parts.push(`startxref\n${at}\n%%EOF\n`);
  return joinedBytes([data, textBytes(parts.join(''))]);
}
