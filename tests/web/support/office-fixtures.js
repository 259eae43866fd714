// Small Word and Excel files made in the test: just the parts the readers use.
import JSZip from 'jszip';

const w = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const r = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const pkg = 'http://schemas.openxmlformats.org/package/2006/relationships';
const main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';

export const paragraph = (text, style) =>
  `<w:p>${style ? `<w:pPr><w:pStyle w:val="${style}"/></w:pPr>` : ''}<w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
export const listItem = (text) =>
  `<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>${text}</w:t></w:r></w:p>`;
export const table = (rows) =>
  `<w:tbl>${rows.map((row) => `<w:tr>${row.map((cell) => `<w:tc>${paragraph(cell)}</w:tc>`).join('')}</w:tr>`).join('')}</w:tbl>`;

/** A .docx whose body holds the given WordprocessingML. */
export async function makeDocx(body) {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    + '<Default Extension="xml" ContentType="application/xml"/></Types>');
  zip.file('_rels/.rels', `<?xml version="1.0"?><Relationships xmlns="${pkg}">`
    + '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  zip.file('word/_rels/document.xml.rels', `<?xml version="1.0"?><Relationships xmlns="${pkg}">`
    + '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
    + '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/></Relationships>');
  zip.file('word/styles.xml', `<?xml version="1.0"?><w:styles xmlns:w="${w}">`
    + '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="Heading 1"/></w:style></w:styles>');
  zip.file('word/numbering.xml', `<?xml version="1.0"?><w:numbering xmlns:w="${w}">`
    + '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>'
    + '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>');
  zip.file('word/document.xml', `<?xml version="1.0"?><w:document xmlns:w="${w}" xmlns:r="${r}"><w:body>${body}</w:body></w:document>`);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

/**
 * A .xlsx from the given parts. `sheets` are [name|null, sheetData inner XML|null]
 * (null XML: the sheet is named in the workbook but has no part).
 * @param {{sheets: Array<[string|null, string|null]>, strings?: string[], rels?: boolean, extra?: Record<string, string>}} spec
 */
export async function makeXlsx({ sheets, strings, rels = true, extra = {} }) {
  const zip = new JSZip();
  const sheetElements = sheets
    .map(([name], i) => `<sheet ${name === null ? '' : `name="${name}" `}sheetId="${i + 1}" r:id="rId${i + 1}"/>`)
    .join('');
  zip.file('xl/workbook.xml', `<?xml version="1.0"?><workbook xmlns="${main}" xmlns:r="${r}"><sheets>${sheetElements}</sheets></workbook>`);
  if (rels) {
    zip.file('xl/_rels/workbook.xml.rels', `<?xml version="1.0"?><Relationships xmlns="${pkg}">`
      + sheets.map((_, i) => `<Relationship Id="rId${i + 1}" Type="${r}/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`).join('')
      + '</Relationships>');
  }
  sheets.forEach(([, data], i) => {
    if (data !== null) {
      zip.file(`xl/worksheets/sheet${i + 1}.xml`, `<?xml version="1.0"?><worksheet xmlns="${main}"><sheetData>${data}</sheetData></worksheet>`);
    }
  });
  if (strings) {
    zip.file('xl/sharedStrings.xml', `<?xml version="1.0"?><sst xmlns="${main}">${strings.map((s) => `<si>${s}</si>`).join('')}</sst>`);
  }
  for (const [name, text] of Object.entries(extra)) zip.file(name, text);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

/**
 * The archive with every entry claiming to expand to `claimed` bytes, in both
 * the local headers and the central directory: what a zip bomb may claim.
 */
export function withClaimedSizes(bytes, claimed) {
  const copy = new Uint8Array(bytes);
  const view = new DataView(copy.buffer);
  for (let i = 0; i + 4 <= copy.length; i++) {
    const signature = view.getUint32(i, true);
    if (signature === 0x04034b50) view.setUint32(i + 22, claimed, true);
    else if (signature === 0x02014b50) view.setUint32(i + 24, claimed, true);
  }
  return copy;
}
