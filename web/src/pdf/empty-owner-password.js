// A file may be encrypted under an empty owner password and a user password
// that is not empty. The empty password then opens it, as the owner's, by
// the standard's own algorithms; PDF.js tries an empty password only as the
// user's and asks for one. Here the empty password is tried as the owner's
// too: for the older handlers through a password PDF.js reads exactly as the
// empty one, and for AES-256 by giving the file an empty user password
// under the same file key, so that nothing but the password check changes.
//
// That empty user password is checked the way revision 5 of AES-256 does,
// with one SHA-256. Revision 6 hardens the check with dozens of AES and SHA
// rounds, which PDF.js works out in script, twice per opening: most of a
// second on a busy machine before the first page of a file anyone can open.
// So an AES-256 file that the empty user password opens is handed over in
// the same way, its file key unchanged.

import { joinedBytes } from '../core/bytes.js';
import { fileText, stringBytes, whiteSpaceClass } from './pdf-syntax.js';

/**
 * The padding every password of the older handlers (revisions 2 to 4) is
 * completed with. A password of these 32 bytes is read exactly as the
 * empty one, both as the user's and as the owner's.
 */
export const emptyPasswordAsGiven = String.fromCharCode(
  ...[0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08],
  ...[0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a],
);

/** How much of each end of the file is searched for the trailer's /Encrypt entry. */
const endLength = 65536;

/**
 * An AES-256 file (revision 5 or 6) whose owner password is empty, given an
 * empty user password that yields the same file key, in place: every offset
 * stays as it was.
 * @param {Uint8Array} data the whole file, changed in place when it is such a one
 * @returns {Promise<boolean>} whether the file was such a one and was changed
 */
export async function openWithEmptyOwnerPassword(data) {
  const found = encryptionDictionary(data);
  if (!found) return false;
  const { text } = found;
  const revision = revisionEntry(text)?.revision;
  if (revision !== 5 && revision !== 6) return false;
  const owner = stringValue(text, 'O');
  const user = stringValue(text, 'U');
  const ownerKey = stringValue(text, 'OE');
  const userKey = stringValue(text, 'UE');
  if (!owner || !user || !ownerKey || !userKey) return false;
  if (owner.bytes.length < 48 || user.bytes.length < 48 || ownerKey.bytes.length < 32 || userKey.bytes.length < 32) return false;
  const hash = revision === 6 ? hardenedHash : simpleHash;
  const none = new Uint8Array(0);
  const userBytes = user.bytes.subarray(0, 48);
  const ownerCheck = await hash(none, owner.bytes.subarray(32, 40), userBytes);
  if (!equalBytes(ownerCheck, owner.bytes.subarray(0, 32))) return false;
  const fileKey = await aesDecrypt(await hash(none, owner.bytes.subarray(40, 48), userBytes), ownerKey.bytes.subarray(0, 32));
  return withEmptyUserPassword(data, found, user, userKey, fileKey);
}

/**
 * An AES-256 file of revision 6 that opens with the empty password, as the
 * user's or the owner's, given an empty user password under revision 5's
 * check, in place: every offset stays as it was, and so does the file key.
 * @param {Uint8Array} data the whole file, changed in place when it is such a one
 * @returns {Promise<boolean>} whether the file was such a one and was changed
 */
export async function withQuickEmptyPasswordCheck(data) {
  const found = encryptionDictionary(data);
  if (!found || revisionEntry(found.text)?.revision !== 6) return false;
  const user = stringValue(found.text, 'U');
  const userKey = stringValue(found.text, 'UE');
  if (!user || !userKey || user.bytes.length < 48 || userKey.bytes.length < 32) return false;
  const none = new Uint8Array(0);
  const check = await hardenedHash(none, user.bytes.subarray(32, 40), none);
  // Otherwise the empty password may be the owner's, which PDF.js would be
  // told only after its own check of the user's had failed.
  if (!equalBytes(check, user.bytes.subarray(0, 32))) return openWithEmptyOwnerPassword(data);
  const fileKey = await aesDecrypt(await hardenedHash(none, user.bytes.subarray(40, 48), none), userKey.bytes.subarray(0, 32));
  return withEmptyUserPassword(data, found, user, userKey, fileKey);
}

/**
 * Writes an empty user password for `fileKey`, checked as revision 5 checks
 * it, over the dictionary's /U and /UE, and revision 5 over its /R.
 * @returns {Promise<boolean>} false, the file unchanged, when the new values do not fit
 */
async function withEmptyUserPassword(data, { text, start }, user, userKey, fileKey) {
  const none = new Uint8Array(0);
  const validationSalt = user.bytes.subarray(32, 40);
  const keySalt = user.bytes.subarray(40, 48);
  const newUser = new Uint8Array(48);
  newUser.set(await simpleHash(none, validationSalt, none));
  newUser.set(validationSalt, 32);
  newUser.set(keySalt, 40);
  const newUserKey = await aesEncrypt(await simpleHash(none, keySalt, none), fileKey);
  const revision = revisionEntry(text);
  if (!revision) return false;
  // Everything fits before anything is written, so the file is changed whole or not at all.
  const writes = [
    [user, encodedString(newUser, user.end - user.start)],
    [userKey, encodedString(newUserKey, userKey.end - userKey.start)],
    [revision, '5'.padEnd(revision.end - revision.start, ' ')],
  ];
  if (writes.some(([, encoded]) => encoded === null)) return false;
  for (const [value, encoded] of writes) {
    for (let index = 0; index < encoded.length; index += 1) data[start + value.start + index] = encoded.charCodeAt(index);
  }
  return true;
}

/**
 * The dictionary's /R entry: the revision and where its digits stand in
 * `text`, outside the strings of the password entries.
 * @returns {{revision: number, start: number, end: number} | null}
 */
function revisionEntry(text) {
  const strings = ['O', 'U', 'OE', 'UE', 'Perms'].map((key) => stringValue(text, key)).filter(Boolean);
  for (const entry of text.matchAll(new RegExp(String.raw`/R[${whiteSpaceClass}]+(\d+)(?!\d)`, 'g'))) {
    if (strings.some((string) => entry.index >= string.start && entry.index < string.end)) continue;
    const end = entry.index + entry[0].length;
    return { revision: Number(entry[1]), start: end - entry[1].length, end };
  }
  return null;
}

/** The text of the object the trailer names as /Encrypt, and where it starts. */
function encryptionDictionary(data) {
  const ends = [data.subarray(0, endLength), data.subarray(Math.max(0, data.length - endLength))];
  const entry = /\/Encrypt\s+(\d+)\s+(\d+)\s+R/;
  const found = ends.map((part) => entry.exec(fileText(part))).find(Boolean);
  if (!found) return null;
  const whole = fileText(data);
  const object = new RegExp(`(?:^|[^0-9])${found[1]}\\s+${found[2]}\\s+obj\\b([\\s\\S]*?)endobj`).exec(whole);
  if (!object) return null;
  return { text: object[1], start: object.index + object[0].length - 'endobj'.length - object[1].length };
}

/**
 * A string entry of the dictionary: its bytes and where its written form
 * starts and ends in `text`.
 */
function stringValue(text, key) {
  const match = new RegExp(String.raw`/${key}[${whiteSpaceClass}]*[<(]`).exec(text);
  if (!match) return null;
  return stringBytes(text, match.index + match[0].length - 1);
}

/** The bytes as a hex string, or else a literal one, padded with spaces to `room` characters; null when neither fits. */
function encodedString(bytes, room) {
  const hex = `<${Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('')}>`;
  if (hex.length <= room) return hex.padEnd(room, ' ');
  const literal = `(${Array.from(bytes, (byte) => (byte < 32 || byte > 126 || byte === 40 || byte === 41 || byte === 92 ? `\\${byte.toString(8).padStart(3, '0')}` : String.fromCharCode(byte))).join('')})`;
  return literal.length <= room ? literal.padEnd(room, ' ') : null;
}

function equalBytes(a, b) {
  return a.length === b.length && a.every((byte, index) => byte === b[index]);
}

const subtle = () => globalThis.crypto.subtle;

const joined = (...parts) => joinedBytes(parts);

/** Revision 5's password hash: SHA-256 of password, salt and user key. */
async function simpleHash(password, salt, userBytes) {
  return new Uint8Array(await subtle().digest('SHA-256', joined(password, salt, userBytes)));
}

/** Revision 6's password hash (SHA-256, -384 and -512 rounds over AES-128). */
async function hardenedHash(password, salt, userBytes) {
  let key = new Uint8Array(await subtle().digest('SHA-256', joined(password, salt, userBytes)));
  for (let round = 0; ; round += 1) {
    const block = joined(password, key, userBytes);
    const repeated = new Uint8Array(block.length * 64);
    for (let copy = 0; copy < 64; copy += 1) repeated.set(block, copy * block.length);
    const aesKey = await subtle().importKey('raw', key.subarray(0, 16), 'AES-CBC', false, ['encrypt']);
    // The input is whole blocks: the padding block WebCrypto adds comes after them.
    const encrypted = new Uint8Array(await subtle().encrypt({ name: 'AES-CBC', iv: key.subarray(16, 32) }, aesKey, repeated)).subarray(0, repeated.length);
    let sum = 0;
    for (let index = 0; index < 16; index += 1) sum += encrypted[index];
    key = new Uint8Array(await subtle().digest(['SHA-256', 'SHA-384', 'SHA-512'][sum % 3], encrypted));
    if (round >= 63 && encrypted[encrypted.length - 1] <= round + 1 - 32) return key.subarray(0, 32);
  }
}

/** AES-256 in CBC mode with a zero IV and no padding, of whole blocks. */
async function aesEncrypt(key, plain) {
  const aesKey = await subtle().importKey('raw', key, 'AES-CBC', false, ['encrypt']);
  return new Uint8Array(await subtle().encrypt({ name: 'AES-CBC', iv: new Uint8Array(16) }, aesKey, plain)).subarray(0, plain.length);
}

/**
 * The inverse of `aesEncrypt`. WebCrypto decrypts only padded text, so one
 * block that decrypts to a full block of padding is put after the cipher
 * text first.
 */
async function aesDecrypt(key, cipher) {
  const aesKey = await subtle().importKey('raw', key, 'AES-CBC', false, ['encrypt', 'decrypt']);
  const last = cipher.subarray(cipher.length - 16);
  const padding = new Uint8Array(16).fill(16);
  const extra = new Uint8Array(await subtle().encrypt({ name: 'AES-CBC', iv: last }, aesKey, padding)).subarray(0, 16);
  return new Uint8Array(await subtle().decrypt({ name: 'AES-CBC', iv: new Uint8Array(16) }, aesKey, joined(cipher, extra)));
}
