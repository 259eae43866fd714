// Pictures written into markup as Base64 data URLs: their bytes, and the URL
// kept for the layout, which is one of a JPEG or PNG whose header gives a size
// within the pixel bound, a JPEG without what follows its end and no heavier
// than its pixels need.
import { heavierThanPixels, pictureBytes, pictureSize, tooManyPixels } from './picture-headers.js';

/** The bytes of a Base64 data URL, or null when it is malformed. */
export function inlinePictureBytes(url) {
  try {
    const binary = atob(url.slice(url.indexOf(',') + 1).replace(/\s+/g, ''));
    return Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
  } catch {
    return null;
  }
}

export function toBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

/** A data URL of picture bytes kept as they are (a JPEG cut at its end). */
export function pictureDataUrl(bytes, format) {
  return `data:image/${format};base64,${toBase64(pictureBytes(bytes))}`;
}

/**
 * The data URL a JPEG or PNG data URL is kept as, or null when it is none of
 * them, its header cannot be read, it has more pixels than the bound or its
 * bytes (a JPEG's) are more than its pixels need.
 * @param {string} url
 */
export function keptInlinePicture(url) {
  if (!/^data:image\/(png|jpeg|jpg);base64,/i.test(url)) return null;
  const bytes = inlinePictureBytes(url);
  const size = bytes && pictureSize(bytes);
  if (!size || (size.format !== 'png' && size.format !== 'jpeg') || tooManyPixels(bytes)) return null;
  const kept = pictureBytes(bytes);
  if (size.format === 'jpeg' && heavierThanPixels(kept, size.width, size.height)) return null;
  return kept === bytes ? url : pictureDataUrl(kept, size.format);
}
