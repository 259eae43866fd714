// The pages of a CBZ comic archive, in natural order of their entry names.
import { extension } from '../core/bridge.js';
import { ConversionError, imageExtensions } from './file-kinds.js';
import { addEmbeddedPage, addImagePage } from './image-pages.js';
import { loadJSZip, yieldToInterface } from './libraries.js';
import { compareNatural } from './natural-order.js';
import { heavierThanPixels, pictureBytes, pictureSize, tooManyPixels } from './picture-headers.js';

// Archives are read in memory only and nothing in them is written anywhere;
// these bounds keep a hostile archive (a zip bomb, entries that claim
// impossible sizes) from exhausting memory. Breaking one fails like a damaged file.
export const maxPageBytes = 256 * 1024 * 1024;
export const maxArchiveBytes = 2 * 1024 * 1024 * 1024;
export const maxPages = 10000;

const yieldEvery = 8;
const noPages = 'There are no pages in this comic book archive.';

/**
 * The names of the entries that are pages, sorted: files with an image
 * extension, outside __MACOSX and hidden folders and files.
 * @param {{name: string, dir: boolean}[]} entries
 */
export function comicPageNames(entries) {
  return entries
    .filter((entry) => !entry.dir)
    .filter((entry) => imageExtensions.includes(extension(entry.name)))
    .filter((entry) => !entry.name.split(/[\\/]/).some((part) => part.startsWith('__MACOSX') || part.startsWith('.')))
    .map((entry) => entry.name)
    .sort(compareNatural);
}

function claimedSize(entry) {
  return entry?._data?.uncompressedSize ?? 0;
}

/**
 * An entry's bytes, read as a stream that stops as soon as it passes what
 * the entry claimed or the page limit, whichever is smaller, so that an entry
 * lying about its size can't expand without bound.
 */
export function readEntryBounded(entry, limit = maxPageBytes) {
  const bound = Math.min(limit, Math.max(claimedSize(entry), 0) || limit);
  return new Promise((resolve, reject) => {
    const chunks = [];
    let length = 0;
    let done = false;
    const stream = entry.internalStream('uint8array');
    stream
      .on('data', (chunk) => {
        if (done) return;
        length += chunk.length;
        if (length > bound) {
          done = true;
          stream.pause();
          reject(new Error('archive entry larger than it claims or than a page may be'));
          return;
        }
        chunks.push(chunk);
      })
      .on('error', (error) => {
        if (!done) {
          done = true;
          reject(error);
        }
      })
      .on('end', () => {
        if (done) return;
        done = true;
        const bytes = new Uint8Array(length);
        let offset = 0;
        for (const chunk of chunks) {
          bytes.set(chunk, offset);
          offset += chunk.length;
        }
        resolve(bytes);
      })
      .resume();
  });
}

/**
 * A JPEG or PNG page embedded as it is, a JPEG up to its end; null for other
 * formats and for a JPEG that is still heavier than its pixels need, which are
 * drawn anew.
 */
async function embedUnchanged(document, bytes) {
  try {
    if (bytes[0] === 0xff && bytes[1] === 0xd8) {
      const kept = pictureBytes(bytes);
      const size = pictureSize(kept);
      if (!size || heavierThanPixels(kept, size.width, size.height)) return null;
      return await document.embedJpg(kept);
    }
    if (bytes[0] === 0x89 && bytes[1] === 0x50) return await document.embedPng(bytes);
  } catch {
    // Damaged or unusual files are decoded by the platform instead.
  }
  return null;
}

/**
 * Appends the pages of a CBZ archive to a pdf-lib document.
 * @param {import('pdf-lib').PDFDocument} document
 * @param {Uint8Array} bytes the archive
 * @param {(progress: number) => void} onProgress 0..1
 */
export async function addComicPages(document, bytes, onProgress = () => {}) {
  const JSZip = await loadJSZip();
  const archive = await JSZip.loadAsync(bytes);
  const entries = Object.values(archive.files);
  const names = comicPageNames(entries);
  if (names.length === 0) throw new ConversionError(noPages);
  if (names.length > maxPages) throw new Error(`more than ${maxPages} pages`);
  let total = 0;
  for (const name of names) {
    const size = claimedSize(archive.files[name]);
    total += size;
    if (size > maxPageBytes || total > maxArchiveBytes) {
      throw new Error('archive too large');
    }
  }
  for (let i = 0; i < names.length; i++) {
    const data = await readEntryBounded(archive.files[names[i]]);
    // Its header tells its size before anything decodes it.
    if (tooManyPixels(data)) throw new Error('a page has more pixels than may be decoded');
    const image = await embedUnchanged(document, data);
    if (image) addEmbeddedPage(document, image);
    else await addImagePage(document, data);
    onProgress((i + 1) / names.length);
    if ((i + 1) % yieldEvery === 0) await yieldToInterface();
  }
}
