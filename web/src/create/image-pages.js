// One picture as one page: decoded upright, made no larger than 2400 pixels,
// flattened onto white and embedded as JPEG on a page whose long side is 842 points.
// A picture whose header claims more pixels than any page needs is refused
// before it is decoded.
import { tooManyPixels } from './picture-headers.js';

export const maxImageSide = 2400;
export const jpegQuality = 0.88;
export const pageLongSide = 842;

/** The pixel size of a re-encoded image: never larger than the original. */
export function scaledSize(width, height) {
  const s = Math.min(1, maxImageSide / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}

/** The page size in points for an image of w × h pixels. */
export function pageSizeFor(width, height) {
  const d = pageLongSide / Math.max(width, height);
  return { width: width * d, height: height * d };
}

/** Decodes, scales and re-encodes image bytes as JPEG. */
export async function reencodeAsJpeg(bytes) {
  if (tooManyPixels(bytes)) throw new Error('the picture has more pixels than may be decoded');
  const bitmap = await createImageBitmap(new Blob([bytes]), { imageOrientation: 'from-image' });
  try {
    const size = scaledSize(bitmap.width, bitmap.height);
    const canvas = new OffscreenCanvas(size.width, size.height);
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: jpegQuality });
    return { bytes: new Uint8Array(await blob.arrayBuffer()), ...size };
  } finally {
    bitmap.close();
  }
}

/** Draws an embedded image over the whole of a new page. */
export function addEmbeddedPage(document, image) {
  const size = pageSizeFor(image.width, image.height);
  const page = document.addPage([size.width, size.height]);
  page.drawImage(image, { x: 0, y: 0, width: size.width, height: size.height });
  return page;
}

/**
 * Appends one image as one page to a pdf-lib document.
 * @param {import('pdf-lib').PDFDocument} document
 * @param {Uint8Array} bytes
 */
export async function addImagePage(document, bytes) {
  const jpeg = await reencodeAsJpeg(bytes);
  const image = await document.embedJpg(jpeg.bytes);
  addEmbeddedPage(document, image);
}
