// Small PDFs written byte by byte, for files pdf-lib will not make: pages
// built to draw forever or to decode enormous images, and page trees with
// broken references, text the native canvas of the tests refuses. Each is
// a few kilobytes.
import { deflateSync } from 'node:zlib';

/**
 * Collects a file's bytes in order: `add` takes text (as Latin-1) or bytes,
 * `length` is how many came so far, the offset of what comes next.
 */
export function fileBytes() {
  const parts = [];
  let length = 0;
  return {
    add(part) {
      const bytes = typeof part === 'string' ? Buffer.from(part, 'latin1') : part;
      parts.push(bytes);
      length += bytes.length;
    },
    get length() {
      return length;
    },
    bytes: () => new Uint8Array(Buffer.concat(parts)),
  };
}

/**
 * A PDF from its numbered objects (1 is the catalog), with a correct
 * cross-reference table. An object is a text, or {dict, stream} where the
 * stream's bytes follow the dictionary (its /Length is added).
 * @param {(string | {dict: string, stream: Uint8Array})[]} objects
 * @param {string} [trailer] more entries of the trailer
 * @returns {Uint8Array}
 */
export function writePdf(objects, trailer = '') {
  const file = fileBytes();
  const add = (part) => file.add(part);
  add('%PDF-1.7\n%\xe2\xe3\xcf\xd3\n');
  const offsets = [];
  objects.forEach((object, at) => {
    offsets.push(file.length);
    if (typeof object === 'string') {
      add(`${at + 1} 0 obj\n${object}\nendobj\n`);
    } else {
      add(`${at + 1} 0 obj\n<< ${object.dict} /Length ${object.stream.length} >>\nstream\n`);
      add(object.stream);
      add('\nendstream\nendobj\n');
    }
  });
  const xref = file.length;
  add(`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`);
  for (const offset of offsets) add(`${String(offset).padStart(10, '0')} 00000 n \n`);
  add(`trailer\n<< /Size ${objects.length + 1} /Root 1 0 R ${trailer}>>\nstartxref\n${xref}\n%%EOF\n`);
  return file.bytes();
}

const text = (content) => ({ dict: '', stream: Buffer.from(content, 'latin1') });

/** One page of 300 × 300 points with the given resources, after a black square it draws first. */
function pageWith(resources, content) {
  return [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources ${resources} /Contents 4 0 R >>`,
    text(`0 0 0 rg 20 20 60 60 re f\n${content}`),
  ];
}

/**
 * A page whose form draws the next form `fanout` times, `depth` levels
 * deep: fanout^depth drawings in a file of a few kilobytes.
 */
export function formBomb(depth = 40, fanout = 4) {
  const first = 5;
  const forms = [];
  for (let level = 0; level < depth; level += 1) {
    const next = level + 1 < depth ? `/Resources << /XObject << /X ${first + level + 1} 0 R >> >>` : '';
    const body = level + 1 < depth ? Array.from({ length: fanout }, () => 'q 1 0 0 1 0.1 0.1 cm /X Do Q').join('\n') : '0 0 1 1 re f';
    forms.push({ dict: `/Type /XObject /Subtype /Form /BBox [0 0 300 300] ${next}`, stream: Buffer.from(body, 'latin1') });
  }
  return writePdf([...pageWith(`<< /XObject << /X ${first} 0 R >> >>`, 'q /X Do Q'), ...forms]);
}

/**
 * A page that draws one one-bit image said to be `width` × `height` pixels.
 * Its stream holds a single blank row: an engine that believes the size
 * sets out to decode billions of pixels.
 */
export function hugeImage(width = 60000, height = 60000) {
  const row = deflateSync(Buffer.alloc(Math.ceil(width / 8)));
  const image = { dict: `/Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode`, stream: row };
  return writePdf([...pageWith('<< /XObject << /I 5 0 R >> >>', 'q 200 0 0 200 50 50 cm /I Do Q'), image]);
}

/**
 * Two pages, the second of which PDF.js cannot reach: the page tree's
 * second kid is a tree that leads back to itself.
 */
export function loopedPageTree() {
  return writePdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /Resources << >> /Contents 4 0 R >>',
    text('0 0 0 rg 20 20 60 60 re f'),
    '<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 >>',
    '<< /Type /Pages /Parent 5 0 R /Kids [5 0 R] /Count 1 >>',
  ]);
}

/** A line of text whose first and last characters have the code 0. */
export function codeZeroText() {
  return writePdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    text('BT /F1 24 Tf 20 150 Td <00414200> Tj ET'),
    '<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 0 /LastChar 255 /Encoding /WinAnsiEncoding >>',
  ]);
}

/**
 * A page of text in a file whose encryption covers only its embedded files
 * (strings and streams use the identity filter), under a user password
 * that is not empty.
 */
export function attachmentsEncrypted() {
  const key = (byte) => `<${byte.repeat(48)}>`;
  return writePdf(
    [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
      text('BT /F1 24 Tf 20 150 Td (Readable) Tj ET'),
      '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
      `<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /O ${key('4f')} /U ${key('55')} /OE ${key('0e').slice(0, 66)}> /UE ${key('0e').slice(0, 66)}> /Perms <${'00'.repeat(16)}> /CF << /StdCF << /AuthEvent /EFOpen /CFM /AESV3 /Length 32 >> >> /StmF /Identity /StrF /Identity /EFF /StdCF >>`,
    ],
    '/Encrypt 6 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] ',
  );
}

/**
 * A page drawing, `draws` times, a 2 × 2 black image under a 1-bit soft
 * mask of `width` × `height` pixels: its left quarter opaque, its second
 * quarter a fine pattern of every other pixel, its right half clear. The
 * image is drawn at the mask's size, which PDF.js builds and scales down
 * again at every drawing.
 */
export function hugelyMaskedPage({ width = 40000, height = 2000, draws = 200 } = {}) {
  const rowBytes = Math.ceil(width / 8);
  const row = Buffer.alloc(rowBytes);
  row.fill(0xff, 0, rowBytes / 4);
  row.fill(0xaa, rowBytes / 4, rowBytes / 2);
  const mask = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  // Drawn once across the page, the other times in a strip below it.
  const cells = Array.from({ length: draws }, (_, at) => (at === 0 ? 'q 200 0 0 260 50 20 cm /I Do Q' : 'q 200 0 0 1 50 -10 cm /I Do Q'));
  return writePdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /XObject << /I 5 0 R >> >> /Contents 4 0 R >>',
    { dict: '', stream: Buffer.from(cells.join('\n')) },
    { dict: '/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R', stream: Buffer.alloc(4) },
    { dict: `/Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode`, stream: mask },
  ]);
}

/**
 * A page of text in a composite font whose codes are UTF-8: one to four
 * bytes a character, as its character map and Unicode map say. The maps of
 * such a font run to codes of four billion and more.
 */
export function fourByteCodesPage() {
  const ranges = '4 begincodespacerange\n<00> <7F>\n<C080> <DFBF>\n<E08080> <EFBFBF>\n<F0808080> <F7BFBFBF>\nendcodespacerange';
  const codes = [['20', 1, '0020'], ['61', 2, '0061'], ['62', 3, '0062'], ['63', 4, '0063'], ['e38081', 5, '3001'], ['f0a8a780', 6, 'D862DDC0']];
  const cmap = (kind, entries) =>
    `/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def /CMapName /Uni-Utf8-H def /CMapType 1 def\n${ranges}\n${codes.length} begin${kind}\n${entries.join('\n')}\nend${kind}\nendcmap CMapName currentdict /CMap defineresource pop end end`;
  const encoding = cmap('cidchar', codes.map(([code, cid]) => `<${code}> ${cid}`));
  const unicode = cmap('bfchar', codes.map(([code, , text]) => `<${code}> <${text}>`));
  const shown = Buffer.concat([Buffer.from(Array(7).fill('abc').join(' '), 'latin1'), Buffer.from(' \u3001\u{289C0}', 'utf8')]).toString('hex');
  return writePdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    { dict: '', stream: Buffer.from(`BT /F1 16 Tf 20 100 Td <${shown}> Tj ET`) },
    '<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding 6 0 R /DescendantFonts [7 0 R] /ToUnicode 8 0 R >>',
    { dict: '/Type /CMap /CMapName /Uni-Utf8-H /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>', stream: Buffer.from(encoding) },
    '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 9 0 R /DW 600 >>',
    { dict: '', stream: Buffer.from(unicode) },
    '<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 >>',
  ]);
}
