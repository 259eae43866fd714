// Small PDFs whose words PDF.js hands over in pieces: a word that goes on in
// another font, right-to-left words drawn from left to right, and text that
// only form fields draw.
import { PDFDocument, PDFName, StandardFonts } from 'pdf-lib';
import { cjkPage } from './cjk-pdf.js';
import { writePdf } from './hostile-pdfs.js';

/**
 * One line per gap: "ip" in Helvetica 12, then "sum" in Helvetica-Bold 16
 * starting `gap` points after the advance of "ip" (negative: drawn back over
 * it, as kerning does). Helvetica's space is 0.278 of its size, 3.336 points.
 * @param {number[]} gaps
 */
export async function fontChangeLines(gaps) {
  const doc = await PDFDocument.create();
  const page = doc.addPage([612, 792]);
  const regular = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  const advance = regular.widthOfTextAtSize('ip', 12);
  gaps.forEach((gap, index) => {
    const y = 700 - 40 * index;
    page.drawText('ip', { x: 100, y, size: 12, font: regular });
    page.drawText('sum', { x: 100 + advance + gap, y, size: 16, font: bold });
  });
  return doc.save();
}

const visualOrder = (text) => [...text].reverse().join('');

/**
 * Arabic drawn as right-to-left PDFs draw it: every word's glyphs from left
 * to right, the words of a line from the last one on the left to the first
 * one on the right, through a CID TrueType font with a Unicode map. Each
 * glyph is 12 points wide. The first line draws each word on its own, one
 * of them with a ligature; the others draw their words in one string.
 * @returns {Promise<{pdf: Uint8Array, lines: string[][]}>} the words of each line in reading order
 */
export async function arabicLines() {
  const first = ['انواع', 'الخطوط', 'العربية'];
  const second = ['كتب', 'جميلة'];
  const third = ['هذا', 'نص', 'قصير'];
  const size = 12;
  const drawn = [];
  let x = 100;
  for (const word of [...first].reverse()) {
    // Lam and khah as the one glyph of their ligature, as Arabic fonts draw them.
    const glyphs = word.replace('لخ', '\ufccb');
    drawn.push({ text: visualOrder(glyphs), x, y: 700, size });
    x += ([...glyphs].length + 1) * size;
  }
  drawn.push({ text: visualOrder(second.join(' ')), x: 100, y: 650, size });
  drawn.push({ text: visualOrder(third.join(' ')), x: 100, y: 600, size });
  return { pdf: await cjkPage(drawn), lines: [first, second, third] };
}

/**
 * A label in the page's own text and three text fields whose appearance
 * streams pdf-lib writes: one line, two lines, and a comb of five cells.
 * @returns {Promise<{pdf: Uint8Array, fields: {words: string[], rect: number[]}[]}>} rects as [x, y, width, height] in points
 */
export async function formFields() {
  const doc = await PDFDocument.create();
  const page = doc.addPage([612, 792]);
  const font = await doc.embedFont(StandardFonts.Helvetica);
  page.drawText('Name', { x: 50, y: 700, size: 12, font });
  const form = doc.getForm();
  const fields = [
    { name: 'name', text: 'Ada Lovelace', rect: [120, 690, 300, 24] },
    { name: 'notes', text: 'first line here\nsecond line', rect: [120, 600, 300, 60], multiline: true },
    { name: 'code', text: 'AB12Z', rect: [120, 500, 150, 24], comb: 5 },
  ];
  for (const { name, text, rect, multiline, comb } of fields) {
    const field = form.createTextField(name);
    if (multiline) field.enableMultiline();
    if (comb) {
      field.setMaxLength(comb);
      field.enableCombing();
    }
    field.setText(text);
    const [x, y, width, height] = rect;
    field.addToPage(page, { x, y, width, height, font });
  }
  return {
    pdf: await doc.save(),
    fields: fields.map(({ text, rect, comb }) => ({ words: comb ? [...text] : text.split(/\s+/u), rect })),
  };
}

/**
 * The pages of several documents as one document, in order.
 * @param {Uint8Array[]} documents
 */
export async function joinedDocuments(documents) {
  const doc = await PDFDocument.create();
  for (const bytes of documents) {
    const source = await PDFDocument.load(bytes);
    for (const page of await doc.copyPages(source, source.getPageIndices())) doc.addPage(page);
  }
  return doc.save();
}

/**
 * A page whose annotations draw text through appearances that PDF.js reads
 * no text of: a stamp whose appearance is scaled by its matrix and spaces
 * its words with TJ, a check box that draws its label beside its mark, and
 * a list box whose appearance draws one entry past its box's bottom.
 */
export function annotationsWithAppearances() {
  const appearance = (bbox, content, matrix = '') => ({ dict: `/Type /XObject /Subtype /Form /BBox [${bbox}] ${matrix} /Resources << /Font << /Helv 3 0 R >> >>`, stream: Buffer.from(content) });
  return writePdf([
    '<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R 9 0 R] /DR << /Font << /Helv 3 0 R >> >> >> >>',
    '<< /Type /Pages /Kids [4 0 R] /Count 1 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R /Annots [11 0 R 7 0 R 9 0 R] >>',
    { dict: '', stream: Buffer.from('BT /F1 12 Tf 20 270 Td (Notes) Tj ET') },
    appearance('0 0 100 20', 'BT /Helv 10 Tf 0 g 4 6 Td [(Tick) -3000 (me)] TJ ET'),
    '<< /Type /Annot /Subtype /Widget /FT /Btn /T (tick) /F 4 /P 4 0 R /Rect [20 200 120 220] /V /Yes /AS /Yes /AP << /N << /Yes 6 0 R /Off 6 0 R >> >> >>',
    appearance('0 0 100 30', '/Tx BMC q 0 0 100 30 re W n BT /Helv 10 Tf 0 g 2 20 Td (Plum) Tj 0 -12 Td (Pear) Tj 0 -12 Td (Fig) Tj ET Q EMC'),
    '<< /Type /Annot /Subtype /Widget /FT /Ch /T (fruit) /F 4 /P 4 0 R /Rect [20 140 120 170] /Opt [(Plum) (Pear) (Fig)] /V (Pear) /DA (/Helv 10 Tf 0 g) /AP << /N 8 0 R >> >>',
    appearance('0 0 100 20', 'BT /Helv 10 Tf 0 g 4 6 Td (Approved) Tj ET', '/Matrix [2 0 0 2 0 0]'),
    '<< /Type /Annot /Subtype /Stamp /Name /Approved /F 4 /P 4 0 R /Rect [20 60 220 100] /AP << /N 10 0 R >> >>',
  ]);
}

/**
 * Dingbats without a Unicode map: a line of the ZapfDingbats standard font
 * ("8 4 l", which draw ✘ ✔ ●), the same codes in Helvetica, the same codes
 * in a font named by the "Dingbats" alias, and a check box whose appearance
 * draws its ✘ as code "8" in ZapfDingbats, as form writers do.
 */
export async function dingbatMarks() {
  const doc = await PDFDocument.create();
  const page = doc.addPage([300, 300]);
  const dingbats = await doc.embedFont(StandardFonts.ZapfDingbats);
  const helvetica = await doc.embedFont(StandardFonts.Helvetica);
  page.drawText('\u2718 \u2714 \u25cf', { x: 20, y: 250, size: 20, font: dingbats });
  page.drawText('8 4 l', { x: 20, y: 200, size: 20, font: helvetica });
  const alias = doc.context.register(doc.context.obj({ Type: 'Font', Subtype: 'Type1', BaseFont: 'Dingbats' }));
  page.node.setFontDictionary(PDFName.of('Alias'), alias);
  const aliasText = doc.context.flateStream('BT /Alias 20 Tf 20 150 Td (3 n) Tj ET');
  page.node.addContentStream(doc.context.register(aliasText));
  const mark = doc.context.register(
    doc.context.stream('q BT /ZaDb 14 Tf 0 g 3 4 Td (8) Tj ET Q', {
      Type: 'XObject',
      Subtype: 'Form',
      BBox: [0, 0, 20, 20],
      Resources: { Font: { ZaDb: dingbats.ref } },
    }),
  );
  const box = doc.context.register(
    doc.context.obj({
      Type: 'Annot',
      Subtype: 'Widget',
      FT: 'Btn',
      T: doc.context.obj('cross'),
      F: 4,
      P: page.ref,
      Rect: [20, 80, 40, 100],
      V: 'Yes',
      AS: 'Yes',
      AP: { N: { Yes: mark } },
    }),
  );
  page.node.addAnnot(box);
  doc.catalog.set(PDFName.of('AcroForm'), doc.context.obj({ Fields: [box] }));
  return doc.save();
}
