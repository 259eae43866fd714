// Small PDFs made on the fly with pdf-lib, with known words at known places.
import { PDFDocument, PDFHexString, PDFName, StandardFonts, degrees, rgb } from 'pdf-lib';

/**
 * A document of blank pages of the given sizes.
 * @param {[number, number][]} sizes
 */
export async function blankPages(sizes) {
  const doc = await PDFDocument.create();
  for (const size of sizes) doc.addPage(size);
  return doc.save();
}

/**
 * Pages of text: each page is {size, lines: [{text, x, y, size, font, rotate}]}.
 * `font` names a pdf-lib standard font (Helvetica by default).
 */
export async function textPages(pages) {
  const doc = await PDFDocument.create();
  const fonts = new Map();
  for (const page of pages) {
    const pdfPage = doc.addPage(page.size ?? [612, 792]);
    for (const line of page.lines ?? []) {
      const fontName = line.font ?? 'Helvetica';
      if (!fonts.has(fontName)) fonts.set(fontName, await doc.embedFont(StandardFonts[fontName]));
      pdfPage.drawText(line.text, {
        x: line.x,
        y: line.y,
        size: line.size ?? 12,
        font: fonts.get(fontName),
        rotate: degrees(line.rotate ?? 0),
      });
    }
    for (const box of page.boxes ?? []) {
      pdfPage.drawRectangle({ ...box, color: rgb(0, 0, 0) });
    }
  }
  return doc.save();
}

/** A one-page document whose trailer asks for a password. */
export async function passwordProtected() {
  const doc = await PDFDocument.create();
  doc.addPage([612, 792]).drawText('Secret', { x: 50, y: 700 });
  const hex = (count) => PDFHexString.of('ab'.repeat(count));
  const encrypt = doc.context.obj({ Filter: 'Standard', V: 1, R: 2, O: hex(32), U: hex(32), P: -4 });
  doc.context.trailerInfo.Encrypt = doc.context.register(encrypt);
  doc.context.trailerInfo.ID = doc.context.obj([hex(16), hex(16)]);
  return doc.save({ useObjectStreams: false });
}

/** A document with no page at all. */
export async function noPages() {
  return (await PDFDocument.create()).save({ addDefaultPage: false });
}

/**
 * A 200 × 100 page painted black through a luminosity soft mask that is
 * white on its left half and black on its right half: only the left half
 * shows black.
 */
export async function softMaskedPage() {
  const doc = await PDFDocument.create();
  const page = doc.addPage([200, 100]);
  const { context } = doc;
  const mask = context.stream('1 g 0 0 100 100 re f 0 g 100 0 100 100 re f', {
    Type: 'XObject',
    Subtype: 'Form',
    BBox: [0, 0, 200, 100],
    Group: { S: 'Transparency', CS: 'DeviceRGB' },
  });
  const state = context.obj({ Type: 'ExtGState', SMask: { Type: 'Mask', S: 'Luminosity', G: context.register(mask) } });
  page.node.setExtGState(PDFName.of('Masked'), context.register(state));
  page.node.set(PDFName.of('Contents'), context.register(context.stream('q /Masked gs 0 g 0 0 200 100 re f Q')));
  return doc.save();
}

/**
 * A 4800 × 64 CMYK JPEG (compressed again with Flate) whose left half is
 * cmyk(25, 204, 230, 12) and right half cmyk(178, 25, 51, 0), stored inverted
 * as such JPEGs are: read through the Decode array [1 0 1 0 1 0 1 0].
 */
const cmykJpeg = Buffer.from(
  'eNr7f+P/OwY+x5T8pFSGFAYgYPp/m8GZgZmJCYSAgAWIWDlYWVlYWLnY2dk4eLh4eLi5uLl5+YQEePkE+bi5BcQEBIVFREVFefjFJcREJIREREVAhjAyA/WwsHKysnKK8HLzipAM/h9gEOFgcBA6wMIoyMAkyMgsyMgiyPD/CIMEAyMIMCABNg52TqCMiACKKAgARcUxlDNwcLKDlAtiKr/FwMfCCLSOWZCFgcGe4UXes6Z5MxsYRgGRwDApM/fSaHgRDRi3XNksGPxgNCCIBTwRs6JLFoyGA9Eg11TnSMiP0XAgFjCLqU27qzEaDkQDaV9vQ1G70XAgGhztXLrdazQYiAZsl4POuPqPNipGG2GjjbDRRthoI2y0ETYKRhtho40wugL2/zcB9HZLVw==',
  'base64',
);

/**
 * A grey JPEG of the same 4800 × 64 pixels (compressed again with Flate),
 * black over its left quarter and white over the rest.
 */
const greyQuarterJpeg = Buffer.from(
  'eNr7f+P/AwYBLzdPNwZGRgYGRgZGBob/txmcGZiZmECImZmZhZmZhZWDlZWFhZWLnZ2Ng4eLh4ebi5ubl09IgJdPkI+bW0BMQFBYRFRUlIdfXEJMREJIRFTk/wEGbg4GB6EDjIyCDP+PMMgzMDCyMoIBAxQwMjGzsLKxc3Bycf8/wrBVgIGJkZmZiYUZZBUDA2MtIxMzA4sgq5CioSObcGAiu1KhiFHjxIUcyk4bD4oGXfygYpxU1MTJJSYuISmlqqauoallYmpmbmFp5ezi6ubu4ekVHBIaFh4RGZWckpqWnpGZVVxSWlZeUVnV3NLa1t7R2TVp8pSp06bPmDlr0eIlS5ctX7Fy1abNW7Zu275j565Dh48cPXb8xMlTly5fuXrt+o2btx4+evzk6bPnL16++vjp85ev377/+Pnr/y0GDpB/7Bn+rFrUpUFXtH8VnS0c/kj7Z/hoLI7G4mgsjsbiKBqNxVE0GoujsTgai6OxOBru1I7F/zcBlSO14g==',
  'base64',
);

/**
 * The masks the CMYK JPEG's page may draw it through, by name. Each hides
 * the left quarter of the image but the colour key, which hides the colour
 * of its left half as JPEG stores it.
 * - 'full soft mask': a soft mask of the image's size, white all over (hides nothing)
 * - 'small soft mask': a soft mask of 4 × 1 pixels
 * - 'JPEG soft mask': a soft mask that is itself a JPEG of the image's size
 * - 'stencil': a mask image of 4 × 1 pixels
 * - 'colour key': colour ranges of the samples to leave out
 */
export const jpegMasks = Object.freeze(['full soft mask', 'small soft mask', 'JPEG soft mask', 'stencil', 'colour key']);

/**
 * A 96 × 32 page covered by the CMYK JPEG of 4800 × 64 pixels above, read
 * through `decode` (none when null), optionally through one of `jpegMasks`.
 * @param {decode?: number[] | null, mask?: string | null, widthByReference?: boolean} [options] `widthByReference`
 *   gives the image's width as a reference to a number
 */
export async function cmykJpegPage({ decode = [1, 0, 1, 0, 1, 0, 1, 0], mask = null, widthByReference = false } = {}) {
  const doc = await PDFDocument.create();
  const page = doc.addPage([96, 32]);
  const { context } = doc;
  const dictionary = {
    Type: 'XObject',
    Subtype: 'Image',
    Width: widthByReference ? context.register(context.obj(4800)) : 4800,
    Height: 64,
    BitsPerComponent: 8,
    ColorSpace: 'DeviceCMYK',
    Filter: ['FlateDecode', 'DCTDecode'],
  };
  if (decode) dictionary.Decode = decode;
  const grey = (data, width, height, entries = {}) =>
    context.register(context.stream(data, { Type: 'XObject', Subtype: 'Image', Width: width, Height: height, BitsPerComponent: 8, ColorSpace: 'DeviceGray', ...entries }));
  if (mask === 'full soft mask') dictionary.SMask = grey(new Uint8Array(4800 * 64).fill(255), 4800, 64);
  else if (mask === 'small soft mask') dictionary.SMask = grey(Uint8Array.of(0, 255, 255, 255), 4, 1);
  else if (mask === 'JPEG soft mask') dictionary.SMask = grey(greyQuarterJpeg, 4800, 64, { Filter: ['FlateDecode', 'DCTDecode'] });
  else if (mask === 'stencil') {
    dictionary.Mask = context.register(context.stream(Uint8Array.of(0b1000_0000), { Type: 'XObject', Subtype: 'Image', Width: 4, Height: 1, ImageMask: true }));
  } else if (mask === 'colour key') {
    // The left half's samples, stored inverted: 255 − (25, 204, 230, 12), give or take what JPEG changes.
    dictionary.Mask = [205, 255, 21, 81, 0, 55, 213, 255];
  } else if (mask !== null) throw new Error(`no mask "${mask}"`);
  const image = context.register(context.stream(cmykJpeg, dictionary));
  page.node.setXObject(PDFName.of('Im1'), image);
  page.node.set(PDFName.of('Contents'), context.register(context.stream('q 96 0 0 32 0 0 cm /Im1 Do Q')));
  return doc.save({ useObjectStreams: false });
}
