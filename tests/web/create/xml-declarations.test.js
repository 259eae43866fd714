// XML from outside is read without the entities it declares: the prolog's
// document type declaration is found past comments and instructions, one with
// an internal subset is refused (package, container, drawings, workbook parts)
// or left out (chapters), and a plain one stays.
import '../support/document-dom.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { doctypeDeclaration, refuseDeclaredEntities, withoutDeclaredEntities } from '../../../web/src/create/xml-declarations.js';
import { convertEpub } from '../../../web/src/create/epub-converter.js';
import { readXlsx } from '../../../web/src/create/xlsx-sheets.js';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { pageTexts } from '../support/node-pdf.js';
import { bookEntries, containerXml, nodeDecodeImage, sampleEntries, zipOf } from '../support/epub-fixture.js';
import { makeXlsx } from '../support/office-fixtures.js';
import { nestedEntities, withEntityBomb } from '../support/hostile-xml.js';

const { window } = new JSDOM('');
const tools = { window, decodeImage: nodeDecodeImage };
const png = new Uint8Array(Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64'));

test('the document type declaration is found in the prolog only, with or without an internal subset', () => {
  const cases = [
    ['<?xml version="1.0"?><!DOCTYPE html><html/>', { start: 21, end: 36, subset: false }],
    ['\ufeff<!-- a [note] --> <?pi x?>\n<!DOCTYPE a PUBLIC "-//x//[y]" \'z>\'><a/>', { start: 28, end: 64, subset: false }],
    ['<!DOCTYPE a [<!ENTITY b "]>">]><a>&b;</a>', { start: 0, end: 31, subset: true }],
    ['<!doctype a [ <!-- ] --> <?x ]?> ] ><a/>', { start: 0, end: 36, subset: true }],
    ['<!DOCTYPE a [<!ENTITY b "x">', { start: 0, end: -1, subset: true }],
    ['<a><!DOCTYPE b [<!ENTITY c "x">]></a>', null],
    ['<a/>', null],
    ['', null],
  ];
  for (const [text, found] of cases) assert.deepEqual(doctypeDeclaration(text), found, text);
});

test('declared entities are refused or left out; a plain declaration, predefined and numeric references stay', () => {
  const { subset } = nestedEntities(3);
  const plain = '<?xml version="1.0"?><!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "x.dtd"><p>&amp;&#233;</p>';
  assert.equal(refuseDeclaredEntities(plain), plain);
  assert.equal(withoutDeclaredEntities(plain), plain);
  for (const text of [`<!DOCTYPE p ${subset}><p>&c;</p>`, '<!DOCTYPE p [<!ENTITY x "y">', '<!DOCTYPE p SYSTEM "x']) {
    assert.throws(() => refuseDeclaredEntities(text), { message: 'the XML declares entities of its own' }, text);
  }
  assert.equal(withoutDeclaredEntities(`<?xml version="1.0"?><!DOCTYPE p ${subset}><p>&amp;&#233;&c;</p>`), '<?xml version="1.0"?><p>&amp;&#233;&c;</p>');
  assert.equal(withoutDeclaredEntities('<p/><!DOCTYPE p [<!ENTITY x "y">'), '<p/><!DOCTYPE p [<!ENTITY x "y">');
  assert.equal(withoutDeclaredEntities('<!DOCTYPE p [<!ENTITY x "y"><p>&x;</p>'), '');
});

test('an EPUB whose package, container or drawing declares entities could not be read', async () => {
  const sample = sampleEntries(png);
  const drawingBook = bookEntries({
    items: [['d', 'page.svg', 'image/svg+xml']],
    spine: ['d'],
    files: { 'page.svg': withEntityBomb('<svg xmlns="http://www.w3.org/2000/svg"><text>ZZ</text></svg>', 'svg', 'ZZ', 4) },
  });
  const cases = [
    ['the package', { ...sample, 'OEBPS/content.opf': withEntityBomb(sample['OEBPS/content.opf'], 'package', 'Ann Author', 4) }],
    ['the container', { ...sample, 'META-INF/container.xml': withEntityBomb(containerXml('OEBPS/content.opf').replace('<rootfiles>', '<rootfiles>ZZ'), 'container', 'ZZ', 4) }],
    ['a drawing page', drawingBook],
  ];
  for (const [label, entries] of cases) {
    await assert.rejects(convertEpub('/b/Laughs.epub', () => {}, await zipOf(entries), tools), { message: '“Laughs.epub” could not be read.' }, label);
  }
});

test('a chapter that declares entities is read without them; one with a plain declaration keeps its references', async () => {
  const { subset, reference } = nestedEntities(4);
  const chapter = (doctype, text) => `<?xml version="1.0"?>${doctype}<html xmlns="http://www.w3.org/1999/xhtml"><body><p>${text}</p></body></html>`;
  const entries = sampleEntries(png, {
    files: {
      'Text/one.xhtml': chapter(`<!DOCTYPE html ${subset}>`, `Before ${reference} after.`),
      'Text/two.xhtml': chapter('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">', 'Fish &amp; chips, caf&#233;.'),
    },
  });
  const { pdf } = await convertEpub('/b/Book.epub', () => {}, await zipOf(entries), tools);
  const texts = await pageTexts(pdf);
  assert.doesNotMatch(texts[0], /lol/);
  assert.match(texts[0], /^Before &d; after\.$/);
  assert.match(texts[1], /^Fish & chips, café\.$/);
});

test('a workbook part that declares entities could not be read', async () => {
  const { subset, reference } = nestedEntities(4);
  const sheet = ['Sheet', '<row><c t="s"><v>0</v></c></row>'];
  const strings = await makeXlsx({ sheets: [sheet], strings: ['<t>x</t>'] });
  const bombed = await makeXlsx({ sheets: [sheet], extra: { 'xl/sharedStrings.xml': `<?xml version="1.0"?><!DOCTYPE sst ${subset}><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>${reference}</t></si></sst>` } });
  assert.deepEqual(await readXlsx(strings), [{ name: 'Sheet', rows: [['x']] }]);
  await assert.rejects(readXlsx(bombed), { message: 'the XML declares entities of its own' });
  const readFile = async () => bombed;
  await assert.rejects(filesToPDF(['/s/poc.xlsx'], () => {}, {}, { readFile }), { message: '“poc.xlsx” could not be read.' });
});
