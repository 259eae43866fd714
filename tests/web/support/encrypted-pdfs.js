// One page of text encrypted under the standard security handler, with the
// user and owner passwords given: RC4 of 128 bits (revision 3) or AES-256
// (revision 6), computed here by the standard's algorithms.
import { createCipheriv, createHash, randomBytes } from 'node:crypto';
import { writePdf } from './hostile-pdfs.js';

const padding = Buffer.from('28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a', 'hex');
const fileId = Buffer.from('00112233445566778899aabbccddeeff', 'hex');
const permissions = -4;
const md5 = (...parts) => createHash('md5').update(Buffer.concat(parts)).digest();
const hex = (bytes) => `<${bytes.toString('hex')}>`;

function rc4(key, data) {
  const state = Array.from({ length: 256 }, (_, index) => index);
  for (let i = 0, j = 0; i < 256; i += 1) {
    j = (j + state[i] + key[i % key.length]) & 255;
    [state[i], state[j]] = [state[j], state[i]];
  }
  const out = Buffer.alloc(data.length);
  for (let k = 0, i = 0, j = 0; k < data.length; k += 1) {
    i = (i + 1) & 255;
    j = (j + state[i]) & 255;
    [state[i], state[j]] = [state[j], state[i]];
    out[k] = data[k] ^ state[(state[i] + state[j]) & 255];
  }
  return out;
}

/** RC4 twenty times with the key's bytes XORed with 0..19 (or 19..0). */
function rc4Rounds(key, data, descending = false) {
  let out = data;
  for (let step = 0; step < 20; step += 1) {
    const round = descending ? 19 - step : step;
    out = rc4(key.map((byte) => byte ^ round), out);
  }
  return out;
}

const padded = (password) => Buffer.concat([Buffer.from(password, 'latin1'), padding]).subarray(0, 32);

function revision3(user, owner) {
  let ownerKey = md5(padded(owner));
  for (let i = 0; i < 50; i += 1) ownerKey = md5(ownerKey);
  const O = rc4Rounds(ownerKey, padded(user));
  const flags = Buffer.alloc(4);
  flags.writeInt32LE(permissions);
  let key = md5(padded(user), O, flags, fileId);
  for (let i = 0; i < 50; i += 1) key = md5(key);
  const U = Buffer.concat([rc4Rounds(key, md5(padding, fileId)), Buffer.alloc(16)]);
  const encrypt = (number, data) => {
    const objectKey = md5(key, Buffer.from([number & 255, (number >> 8) & 255, number >> 16, 0, 0])).subarray(0, 16);
    return rc4(objectKey, data);
  };
  return { dictionary: `<< /Filter /Standard /V 2 /R 3 /Length 128 /P ${permissions} /O ${hex(O)} /U ${hex(U)} >>`, encrypt };
}

function hash6(password, salt, userBytes) {
  const pass = Buffer.from(password, 'utf8');
  let key = createHash('sha256').update(Buffer.concat([pass, salt, userBytes])).digest();
  for (let round = 0; ; round += 1) {
    const block = Buffer.concat([pass, key, userBytes]);
    const cipher = createCipheriv('aes-128-cbc', key.subarray(0, 16), key.subarray(16, 32)).setAutoPadding(false);
    const encrypted = Buffer.concat([cipher.update(Buffer.concat(Array(64).fill(block))), cipher.final()]);
    let sum = 0;
    for (let index = 0; index < 16; index += 1) sum += encrypted[index];
    key = createHash(['sha256', 'sha384', 'sha512'][sum % 3]).update(encrypted).digest();
    if (round >= 63 && encrypted.at(-1) <= round + 1 - 32) return key.subarray(0, 32);
  }
}

const aes256Block = (key, data) => {
  const cipher = createCipheriv('aes-256-cbc', key, Buffer.alloc(16)).setAutoPadding(false);
  return Buffer.concat([cipher.update(data), cipher.final()]);
};

function revision6(user, owner) {
  const fileKey = randomBytes(32);
  const [userSalts, ownerSalts] = [randomBytes(16), randomBytes(16)];
  const U = Buffer.concat([hash6(user, userSalts.subarray(0, 8), Buffer.alloc(0)), userSalts]);
  const UE = aes256Block(hash6(user, userSalts.subarray(8), Buffer.alloc(0)), fileKey);
  const O = Buffer.concat([hash6(owner, ownerSalts.subarray(0, 8), U), ownerSalts]);
  const OE = aes256Block(hash6(owner, ownerSalts.subarray(8), U), fileKey);
  const encrypt = (number, data) => {
    const iv = randomBytes(16);
    const cipher = createCipheriv('aes-256-cbc', fileKey, iv);
    return Buffer.concat([iv, cipher.update(data), cipher.final()]);
  };
  const filter = '/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF';
  return {
    dictionary: `<< /Filter /Standard /V 5 /R 6 /Length 256 /P ${permissions} ${filter} /O ${hex(O)} /U ${hex(U)} /OE ${hex(OE)} /UE ${hex(UE)} /Perms <${'00'.repeat(16)}> >>`,
    encrypt,
  };
}

/**
 * A page reading `word`, encrypted with the given passwords.
 * @param {{revision: 3 | 6, user: string, owner: string, word?: string}} options
 * @returns {Uint8Array}
 */
export function encryptedPage({ revision, user, owner, word = 'Unlocked' }) {
  const { dictionary, encrypt } = revision === 6 ? revision6(user, owner) : revision3(user, owner);
  const content = Buffer.from(`BT /F1 24 Tf 20 100 Td (${word}) Tj ET`, 'latin1');
  return writePdf(
    [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
      { dict: '', stream: encrypt(4, content) },
      '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
      dictionary,
    ],
    `/Encrypt 6 0 R /ID [${hex(fileId)} ${hex(fileId)}] `,
  );
}
