// A PDF may encrypt only its embedded files: its encryption dictionary then
// names the identity filter for strings and streams, and every page reads
// as plain text. PDF.js still asks for the password before it shows any
// page, though nothing the reader draws is encrypted. Such a file is opened
// with its encryption key renamed, so that PDF.js reads it as the plain file
// it is; the attachments, which the reader never opens, stay encrypted.

/** How much of each end of the file is searched for the trailer's /Encrypt entry. */
const endLength = 65536;

const latin1 = new TextDecoder('latin1');

/**
 * Renames the /Encrypt entries of a file whose encryption covers only its
 * embedded files, in place (every offset stays as it was).
 * @param {Uint8Array} data the whole file
 * @returns {boolean} whether the file was such a one and was changed
 */
export function openAttachmentEncryption(data) {
  const ends = [data.subarray(0, endLength), data.subarray(Math.max(0, data.length - endLength))];
  const entry = /\/Encrypt\s+(\d+)\s+(\d+)\s+R/;
  const found = ends.map((part) => entry.exec(latin1.decode(part))).find(Boolean);
  if (!found) return false;
  const text = latin1.decode(data);
  const [, number, generation] = found;
  const object = new RegExp(`(?:^|[^0-9])${number}\\s+${generation}\\s+obj\\b([\\s\\S]*?)endobj`).exec(text);
  if (!object || !onlyAttachments(object[1])) return false;
  const key = new RegExp(`/Encrypt(?=\\s+${number}\\s+${generation}\\s+R)`, 'g');
  for (const match of text.matchAll(key)) data.set(new TextEncoder().encode('/NoCrypt'), match.index);
  return true;
}

/** Whether an encryption dictionary leaves strings and streams as they are. */
function onlyAttachments(dictionary) {
  const version = /\/V\s+(\d+)/.exec(dictionary);
  if (!version || Number(version[1]) < 4) return false;
  return /\/StmF\s*\/Identity\b/.test(dictionary) && /\/StrF\s*\/Identity\b/.test(dictionary);
}
