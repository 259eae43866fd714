// A PDF page of Chinese, Japanese or Korean lines, made by hand: a composite
// font whose two-byte codes are the characters' own code points, read back
// through its Unicode map. The font is not embedded; only the text counts.
import { PDFDocument, PDFName, PDFHexString } from 'pdf-lib';

const hex4 = (value) => value.toString(16).padStart(4, '0').toUpperCase();

/**
 * One page of 612 × 792 points with a line of text per entry.
 * @param {{text: string, x: number, y: number, size?: number}[]} lines characters of the Basic Multilingual Plane
 */
export async function cjkPage(lines) {
  const doc = await PDFDocument.create();
  const page = doc.addPage([612, 792]);
  const context = doc.context;
  const toUnicode = context.flateStream(
    [
      '/CIDInit /ProcSet findresource begin 12 dict begin begincmap',
      '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def',
      '/CMapName /Adobe-Identity-UCS def /CMapType 2 def',
      '1 begincodespacerange <0000> <FFFF> endcodespacerange',
      '2 beginbfrange <0000> <00FF> <0000> <0100> <FFFF> <0100> endbfrange',
      'endcmap CMapName currentdict /CMap defineresource pop end end',
    ].join('\n'),
  );
  const descriptor = context.obj({
    Type: 'FontDescriptor',
    FontName: 'NotEmbeddedCJK',
    Flags: 4,
    FontBBox: [0, -120, 1000, 880],
    ItalicAngle: 0,
    Ascent: 880,
    Descent: -120,
    CapHeight: 700,
    StemV: 80,
  });
  const cidFont = context.obj({
    Type: 'Font',
    Subtype: 'CIDFontType2',
    BaseFont: 'NotEmbeddedCJK',
    CIDSystemInfo: { Registry: PDFHexString.fromText('Adobe'), Ordering: PDFHexString.fromText('Identity'), Supplement: 0 },
    FontDescriptor: context.register(descriptor),
    DW: 1000,
  });
  const font = context.register(
    context.obj({
      Type: 'Font',
      Subtype: 'Type0',
      BaseFont: 'NotEmbeddedCJK',
      Encoding: 'Identity-H',
      DescendantFonts: [context.register(cidFont)],
      ToUnicode: context.register(toUnicode),
    }),
  );
  page.node.setFontDictionary(PDFName.of('F1'), font);
  const operators = lines.map(({ text, x, y, size = 12 }) => {
    const codes = [...text].map((char) => hex4(char.codePointAt(0))).join('');
    return `BT /F1 ${size} Tf ${x} ${y} Td <${codes}> Tj ET`;
  });
  const content = context.flateStream(operators.join('\n'));
  page.node.set(PDFName.of('Contents'), context.register(content));
  return doc.save();
}
