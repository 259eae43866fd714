// Small PDFs made on the fly with pdf-lib, with known words at known places.
import { PDFDocument, PDFHexString, StandardFonts, degrees, rgb } from 'pdf-lib';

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
