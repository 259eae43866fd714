// The pictures of an EPUB book: decoded once each within a conversion, JPEG
// and PNG pictures kept as they are and others drawn anew as PNG, pictures in
// SVG wrappers made plain images, and every picture that cannot be decoded or
// addressed left out of its chapter.

import { inlinePictureBytes, keptInlinePicture, pictureDataUrl } from './inline-pictures.js';
import { heavierThanPixels, maxPicturePixels, pictureBytes, tooManyPixels } from './picture-headers.js';

export const maxPictures = 5000;
/** Pictures larger than this are dropped like undecodable ones, before they are decoded: no book needs them. */
export { maxPicturePixels };

const xlinkNS = 'http://www.w3.org/1999/xlink';
const xhtmlNS = 'http://www.w3.org/1999/xhtml';
const byName = (node, name) => [...node.getElementsByTagNameNS('*', name)];

const isJpeg = (bytes) => bytes[0] === 0xff && bytes[1] === 0xd8;
const isPng = (bytes) => bytes[0] === 0x89 && bytes[1] === 0x50;

/**
 * The platform's image decoder: the picture's size and, on request, a PNG
 * data URL drawn from it; null when the bytes don't decode.
 */
export async function platformDecode(bytes, window) {
  let bitmap;
  try {
    bitmap = await window.createImageBitmap(new window.Blob([bytes]));
  } catch {
    return null;
  }
  return {
    width: bitmap.width,
    height: bitmap.height,
    pngURL() {
      const canvas = window.document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      canvas.getContext('2d').drawImage(bitmap, 0, 0);
      return canvas.toDataURL('image/png');
    },
    close() {
      bitmap.close();
    },
  };
}

/**
 * The pictures of one conversion, each path decoded once.
 * @returns {(path: string) => Promise<{url: string, width: number, height: number}|null>}
 */
export function pictureLoader(reader, decode) {
  const loaded = new Map();
  async function load(path) {
    const bytes = await reader.bytes(path);
    if (!bytes || tooManyPixels(bytes)) return null;
    const image = await decode(bytes);
    if (!image) return null;
    try {
      if (image.width * image.height > maxPicturePixels) return null;
      // A JPEG is kept up to its end; one still heavier than its pixels is drawn anew.
      const kept = pictureBytes(bytes);
      let url;
      if (isJpeg(bytes) && !heavierThanPixels(kept, image.width, image.height)) url = pictureDataUrl(kept, 'jpeg');
      else if (isPng(bytes)) url = pictureDataUrl(bytes, 'png');
      else url = image.pngURL();
      if (!url?.startsWith('data:image/png') && !url?.startsWith('data:image/jpeg')) return null;
      return { url, width: image.width, height: image.height };
    } catch {
      return null;
    } finally {
      image.close?.();
    }
  }
  /** loadEpubImage: a converted picture, or null when it is missing or undecodable. */
  return function loadEpubImage(path) {
    if (!loaded.has(path)) {
      if (loaded.size >= maxPictures) throw new Error('the book has more pictures than may be decoded');
      loaded.set(path, load(path));
    }
    return loaded.get(path);
  };
}

/** The reference of an SVG image element ("xlink:href", else "href"), or null. */
export function svgReference(image) {
  return image.getAttribute('xlink:href') ?? image.getAttribute('href') ?? image.getAttributeNS(xlinkNS, 'href');
}

/** Replaces each SVG picture by an img of the same reference. */
export function unwrapSvgPictures(body) {
  for (const image of byName(body, 'image')) {
    if (!body.contains(image)) continue;
    const reference = svgReference(image);
    let target = image;
    for (let node = image.parentElement; node && node !== body; node = node.parentElement) {
      if (node.localName === 'svg') {
        target = node;
        break;
      }
    }
    const img = body.ownerDocument.createElementNS(xhtmlNS, 'img');
    if (reference !== null) img.setAttribute('src', reference);
    target.replaceWith(img);
  }
}

/** The archive path of a reference, or null when its escapes are malformed. */
function referencedPath(resolve, folder, reference) {
  try {
    return resolve(folder, reference);
  } catch {
    return null;
  }
}

/**
 * Gives every img a picture from the archive (`resolve` gives a reference's
 * path, as `resolveHref`), or removes it. An inline
 * picture stays when it is a PNG or JPEG within the pixel bound that decodes
 * (a JPEG without what follows its end); one that cannot be
 * decoded or addressed is left out, and the rest of the chapter is kept.
 */
export async function embedPictures(body, folder, { loadEpubImage, decode, resolve }) {
  for (const img of byName(body, 'img')) {
    const src = img.getAttribute('src');
    const kept = src !== null && /^data:/i.test(src) ? keptInlinePicture(src) : null;
    if (src !== null && !/^data:/i.test(src)) {
      const path = referencedPath(resolve, folder, src);
      const image = path === null ? null : await loadEpubImage(path);
      if (image) {
        img.setAttribute('src', image.url);
        for (const name of ['width', 'height', 'style']) img.removeAttribute(name);
        continue;
      }
    } else if (kept !== null) {
      const image = await decode(inlinePictureBytes(kept));
      image?.close?.();
      if (image) {
        if (kept !== src) img.setAttribute('src', kept);
        continue;
      }
    }
    img.remove();
  }
}

