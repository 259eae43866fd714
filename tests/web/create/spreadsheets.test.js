import '../support/document-dom.js';
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { PDFDocument } from 'pdf-lib';
import { csvSeparator, parseCsv } from '../../../web/src/create/csv-rows.js';
import { cellText, columnIndex, readSheetRows, readXlsx } from '../../../web/src/create/xlsx-sheets.js';
import { spreadsheetDefinition, spreadsheetToPDF } from '../../../web/src/create/document-converter.js';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { namedTableLayouts } from '../../../web/src/create/pdfmake-kit.js';
import { makeXlsx, withClaimedSizes } from '../support/office-fixtures.js';

const encode = (text) => new TextEncoder().encode(text);
const main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const sheetXml = (data) => `<worksheet xmlns="${main}"><sheetData>${data}</sheetData></worksheet>`;
const rowOf = (values) => `<row>${values.map((v) => `<c t="str"><v>${v}</v></c>`).join('')}</row>`;

test('the separator is ";" only when semicolons outnumber commas at the start', () => {
  const cases = [
    ['a;b;c\n1,5;2,5;3', ';'],
    ['a;b\n1,5', ','], // a tie
    ['a,b,c', ','],
    ['', ','],
    [`${'x'.repeat(2000)};;;`, ','], // past the first 2000 characters
  ];
  for (const [text, separator] of cases) assert.equal(csvSeparator(text), separator, text);
});

test('CSV fields: quotes, doubled quotes, separators and line breaks inside quotes', async () => {
  const cases = [
    ['a,b,c\n1,2,3', [['a', 'b', 'c'], ['1', '2', '3']]],
    ['name,note\n"Smith, J.","said ""hi""\nand left"\n', [['name', 'note'], ['Smith, J.', 'said "hi"\nand left']]],
    // A quote in the middle of a field starts quoting there.
    ['ab"c,d"e,f', [['abc,de', 'f']]],
    ['a;b\n"1;5";2,5', [['a', 'b'], ['1;5', '2,5']]],
    ['a\r\nb\rc\nd', [['a'], ['b'], ['c'], ['d']]],
    ['a\n\nb\n', [['a'], [''], ['b']]],
    ['a,\n,', [['a', ''], ['', '']]],
    ['x,"unclosed\nstill', [['x', 'unclosed\nstill']]],
    ['', []],
    ['\n', [['']]],
  ];
  for (const [text, rows] of cases) assert.deepEqual(await parseCsv(text), rows, JSON.stringify(text));
  const endings = await Promise.all(['1,2\r\n3,4\r\n', '1,2\r3,4\r', '1,2\n3,4\n'].map(parseCsv));
  assert.deepEqual(endings, Array(3).fill([['1', '2'], ['3', '4']]));
});

test('CSV is cut to 3000 rows and 40 fields while it is read', async () => {
  const rows = await parseCsv(Array.from({ length: 5000 }, (_, i) => `row ${i + 1}`).join('\n'));
  assert.equal(rows.length, 3000);
  assert.deepEqual(rows.at(-1), ['row 3000']);
  const wide = await parseCsv(Array.from({ length: 60 }, (_, i) => `v${i}`).join(','));
  assert.deepEqual(wide, [Array.from({ length: 40 }, (_, i) => `v${i}`)]);
});

test('a huge CSV gives the interface turns while it is read', async () => {
  let turns = 0;
  const timer = setInterval(() => turns++, 0);
  try {
    const rows = await parseCsv('a,'.repeat(4_000_000));
    assert.equal(rows.length, 1);
    assert.equal(rows[0].length, 40);
  } finally {
    clearInterval(timer);
  }
  assert.ok(turns > 0, 'no turn while reading');
});

test('column letters read as base 26', () => {
  const cases = [['A1', 0], ['Z9', 25], ['AA3', 26], ['az10', 51], ['AMJ1', 1023], ['12', null], ['', null], [null, null]];
  for (const [reference, column] of cases) assert.equal(columnIndex(reference), column, String(reference));
});

test('cell texts by type: shared, inline, boolean, error and plain numbers', () => {
  const strings = ['zero', 'one'];
  const cell = (xml) => new DOMParser().parseFromString(`<c xmlns="${main}" ${xml}</c>`, 'application/xml').documentElement;
  const cases = [
    ['t="s"><v>1</v>', 'one'],
    ['t="s"><v>7</v>', ''],
    ['t="s">', ''],
    ['t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is>', 'inline'],
    ['t="b"><v>1</v>', 'TRUE'],
    ['t="b"><v>0</v>', 'FALSE'],
    ['t="e"><v>#DIV/0!</v>', '#DIV/0!'],
    ['t="str"><v>=A1</v>', '=A1'],
    ['t="str">', ''],
    ['><v>45000</v>', '45000'],
    ['><v>0.66666666666666663</v>', '0.6667'],
    ['><v>0.33333333333333331</v>', '0.3333'],
    ['><v>3.0</v>', '3'],
    ['><v>1.00005</v>', '1.0001'],
    ['><v>-2.5E-5</v>', '0'],
    ['><v>0.00005</v>', '0.0001'],
    ['><v>1E+21</v>', '1e+21'],
    ['><v>123456789012</v>', '123456789012'],
    ['t="n"><v>12.5</v>', '12.5'],
    ['><v>abc</v>', 'abc'],
    ['t="d"><v>2024-03-05</v>', '2024-03-05'],
    ['>', ''],
  ];
  for (const [xml, text] of cases) assert.equal(cellText(cell(xml), strings), text, xml);
});

test('sheet rows: by cell reference, gaps filled, far columns and empty bottom rows dropped', () => {
  const strings = ['a', 'c'];
  const xml = sheetXml(
    '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c><c r="AZ1"><v>9</v></c></row>'
    + '<row r="5"><c><v>1</v></c><c><v>2</v></c></row>'
    + '<row r="6"><c r="B6"/></row><row r="7"/>',
  );
  assert.deepEqual(readSheetRows(xml, strings), [['a', '', 'c'], ['1', '2']]);
  assert.deepEqual(readSheetRows(`<worksheet xmlns="${main}"/>`, strings), []);
  const prefixed = `<x:worksheet xmlns:x="${main}"><x:sheetData><x:row><x:c t="str"><x:v>p</x:v></x:c></x:row></x:sheetData></x:worksheet>`;
  assert.deepEqual(readSheetRows(prefixed, []), [['p']]);
});

test('a sheet of 5000 rows is read as its first 3000', () => {
  const data = Array.from({ length: 5000 }, (_, i) => rowOf([`r${i + 1}`])).join('');
  for (const xml of [sheetXml(data), sheetXml(data).replace(/<(\/?)(\w+)/g, '<$1s:$2').replace(`xmlns=`, 'xmlns:s=')]) {
    const rows = readSheetRows(xml, []);
    assert.equal(rows.length, 3000);
    assert.deepEqual(rows.at(-1), ['r3000']);
  }
});

test('a workbook gives its sheets in order, named, with shared and rich-text strings', async () => {
  const bytes = await makeXlsx({
    strings: ['<t>Region</t>', '<r><t>To</t></r><r><t xml:space="preserve">tal</t></r>', '<t>North</t>'],
    sheets: [
      ['Sales', '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row><row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>12</v></c></row>'],
      ['Empty', ''],
      [null, '<row><c t="b"><v>1</v></c></row>'],
      ['Gone', null],
    ],
  });
  assert.deepEqual(await readXlsx(bytes), [
    { name: 'Sales', rows: [['Region', 'Total'], ['North', '12']] },
    { name: 'Empty', rows: [] },
    { name: 'Sheet 3', rows: [['TRUE']] },
  ]);
});

test('sheet parts are found by relationship, by default name, and never outside the archive', async () => {
  const rels = (targets) => `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${
    targets.map((target, i) => `<Relationship Id="rId${i + 1}" Target="${target}"/>`).join('')}</Relationships>`;
  const data = (text) => sheetXml(rowOf([text]));
  const bytes = await makeXlsx({
    rels: false,
    sheets: [['A', null], ['B', null], ['C', null], ['D', null]],
    extra: {
      'xl/_rels/workbook.xml.rels': rels(['/xl/sheets/first.xml', 'worksheets/../sheets/second.xml', '../../../outside.xml', '/a/../../b.xml']),
      'xl/sheets/first.xml': data('first'),
      'xl/sheets/second.xml': data('second'),
      'outside.xml': data('outside'),
    },
  });
  assert.deepEqual(await readXlsx(bytes), [{ name: 'A', rows: [['first']] }, { name: 'B', rows: [['second']] }]);
  const plain = await makeXlsx({ rels: false, sheets: [['Only', rowOf(['x'])]] });
  assert.deepEqual(await readXlsx(plain), [{ name: 'Only', rows: [['x']] }]);
});

test('parts are found through the relationships and content types, their names in any case', async () => {
  const pkg = 'http://schemas.openxmlformats.org/package/2006/relationships';
  const types = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  const rels = (list) => `<Relationships xmlns="${pkg}">${list.map(([id, type, target]) => `<Relationship Id="${id}" Type="${types}/${type}" Target="${target}"/>`).join('')}</Relationships>`;
  const workbook = `<workbook xmlns="${main}" xmlns:r="${types}"><sheets><sheet name="Names" sheetId="1" r:id="rId1"/></sheets></workbook>`;
  const strings = `<sst xmlns="${main}"><si><t>Hello</t></si><si><t>World</t></si></sst>`;
  const sheet = sheetXml('<row><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1"><v>7</v></c></row>');
  const contentTypes = (overrides) => `<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">${overrides
    .map(([part, type]) => `<Override PartName="${part}" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.${type}+xml"/>`).join('')}</Types>`;
  const cases = [
    ['shared strings stored in other letter case than their relationship names them', {
      'xl/workbook.xml': workbook,
      'xl/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'worksheets/sheet1.xml'], ['rId2', 'sharedStrings', 'sharedStrings.xml']]),
      'xl/worksheets/sheet1.xml': sheet,
      'xl/SharedStrings.xml': strings,
    }],
    ['shared strings under a name of their own, found by their relationship', {
      'xl/workbook.xml': workbook,
      'xl/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'worksheets/sheet1.xml'], ['rId9', 'sharedStrings', 'text/strings.xml']]),
      'xl/worksheets/sheet1.xml': sheet,
      'xl/text/strings.xml': strings,
    }],
    ['shared strings declared only by their content type', {
      '[Content_Types].xml': contentTypes([['/xl/words.xml', 'sharedStrings']]),
      'xl/workbook.xml': workbook,
      'xl/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'worksheets/sheet1.xml']]),
      'xl/worksheets/sheet1.xml': sheet,
      'xl/words.xml': strings,
    }],
    ['a workbook elsewhere, named by the package, its parts beside it and in other case', {
      '_rels/.rels': rels([['rId1', 'officeDocument', 'book/Workbook.xml']]),
      'Book/WORKBOOK.XML': workbook,
      'book/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'sheets/one.xml'], ['rId2', 'sharedStrings', 'strings.xml']]),
      'book/Sheets/One.xml': sheet,
      'book/strings.xml': strings,
    }],
  ];
  const JSZip = (await import('jszip')).default;
  for (const [label, parts] of cases) {
    const zip = new JSZip();
    for (const [name, text] of Object.entries(parts)) zip.file(name, `<?xml version="1.0"?>${text}`);
    const bytes = await zip.generateAsync({ type: 'uint8array' });
    assert.deepEqual(await readXlsx(bytes), [{ name: 'Names', rows: [['Hello', 'World', '7']] }], label);
  }
});

test('a workbook without its workbook part, or with lying sizes, fails', async () => {
  const JSZip = (await import('jszip')).default;
  const noWorkbook = await new JSZip().file('xl/worksheets/sheet1.xml', sheetXml('')).generateAsync({ type: 'uint8array' });
  await assert.rejects(readXlsx(noWorkbook), { name: 'ConversionError', message: 'This Excel file could not be read.' });
  const big = await makeXlsx({ sheets: [['S', rowOf(['x'.repeat(100000)])]] });
  await assert.rejects(readXlsx(withClaimedSizes(big, 50)), /larger than it claims/);
});

test('each sheet is a titled table on landscape A4, its first row a repeated header', async () => {
  const bytes = await makeXlsx({
    sheets: [['First', rowOf(['h1', 'h2']) + rowOf(['a']) + rowOf(['b', 'c', 'cut'])], ['Blank', ''], ['Third', rowOf(['only'])]],
  });
  const definition = await spreadsheetDefinition('/s/Book.xlsx', bytes);
  assert.equal(definition.pageSize, 'A4');
  assert.equal(definition.pageOrientation, 'landscape');
  assert.deepEqual(definition.pageMargins, [40, 40, 40, 40]);
  assert.deepEqual(definition.defaultStyle, { font: 'Roboto', fontSize: 9, color: '#000000' });
  const [title1, table1, title3, table3] = definition.content;
  assert.deepEqual(title1, { text: 'First', fontSize: 13, bold: true, margin: [0, 0, 0, 6] });
  assert.deepEqual(title3, { text: 'Third', fontSize: 13, bold: true, margin: [0, 12, 0, 6], pageBreak: 'before' });
  assert.equal(definition.content.length, 4);
  const header = { bold: true, fillColor: '#f2f2f7' };
  assert.deepEqual(table1.table, {
    headerRows: 1,
    widths: [245.2, 245.2, 245.2],
    body: [[{ text: 'h1', ...header }, { text: 'h2', ...header }, { text: '', ...header }], ['a', '', ''], ['b', 'c', 'cut']],
  });
  assert.equal(table1.fontSize, 9);
  assert.deepEqual(table3.table.body, [[{ text: 'only', ...header }]]);
  assert.equal(table1.layout, 'sheetGrid');
  const layout = namedTableLayouts.sheetGrid;
  assert.deepEqual(
    [layout.hLineWidth(0, table1), layout.vLineWidth(0, table1), layout.hLineColor(0, table1), layout.vLineColor(0, table1), layout.paddingLeft(0, table1), layout.paddingRight(0, table1)],
    [0.6, 0.6, '#c7c7cc', '#c7c7cc', 4, 4],
  );
  const pages = (await PDFDocument.load(await spreadsheetToPDF('/s/Book.xlsx', bytes))).getPages();
  assert.deepEqual(pages.map((page) => [Math.round(page.getWidth()), Math.round(page.getHeight())]), [[842, 595], [842, 595]]);
});

test('text size follows the column count; a CSV sheet is named after its file', async () => {
  const cases = [[15, 6], [14, 7.5], [9, 7.5], [8, 9], [60, 6]];
  for (const [columns, size] of cases) {
    const csv = Array.from({ length: columns }, (_, i) => i).join(',');
    const definition = await spreadsheetDefinition('/s/Wide Table.csv', encode(csv));
    assert.equal(definition.content[0].text, 'Wide Table');
    assert.equal(definition.content[1].fontSize, size, String(columns));
    assert.equal(definition.content[1].table.widths.length, Math.min(columns, 40));
  }
});

test('a number too wide for its column is set smaller on one line, never cut', async () => {
  const values = Array.from({ length: 34 }, (_, i) => (i === 7 ? '120000' : i === 20 ? '2208.9375' : i === 3 ? 'a long word' : String(i)));
  const csv = `${values.map((_, i) => `h${i}`).join(',')}\n${values.join(',')}\n`;
  const definition = await spreadsheetDefinition('/s/Wide.csv', encode(csv));
  const [cells] = definition.content[1].table.body.slice(1);
  assert.equal(cells[0], '0');
  assert.equal(cells[3], 'a long word');
  for (const index of [7, 20]) {
    assert.equal(cells[index].noWrap, true);
    assert.ok(cells[index].fontSize < definition.content[1].fontSize);
  }
  const pdf = await spreadsheetToPDF('/s/Wide.csv', encode(csv));
  const words = execFileSync('pdftotext', ['-enc', 'UTF-8', '-', '-'], { input: pdf }).toString().split(/\s+/);
  assert.ok(words.includes('120000') && words.includes('2208.9375'), words.join(' '));
  assert.ok(!words.includes('12000') && !words.includes('2208.'), words.join(' '));
});

test('spreadsheets with nothing in them are empty', async () => {
  const cases = [
    ['/s/none.csv', encode('')],
    ['/s/none.xlsx', await makeXlsx({ sheets: [['A', ''], ['B', '<row><c/></row>'], ['C', null]] })],
    ['/s/nosheets.xlsx', await makeXlsx({ sheets: [] })],
  ];
  for (const [path, bytes] of cases) {
    const name = path.split('/').pop();
    await assert.rejects(spreadsheetDefinition(path, bytes), { name: 'ConversionError', message: `\u201c${name}\u201d is empty.` }, name);
  }
});

test('a CSV and a workbook chosen together make one book; a non-archive .xlsx could not be read', async () => {
  const files = {
    '/s/a.csv': encode('x;y\n"1;5";2\n'),
    '/s/b.xlsx': await makeXlsx({ sheets: [['One', rowOf(['1'])], ['Two', rowOf(['2'])]] }),
    '/s/bad.xlsx': encode('not a zip'),
  };
  const read = async (path) => files[path];
  const bytes = await filesToPDF(['/s/a.csv', '/s/b.xlsx'], () => {}, {}, { readFile: read });
  assert.equal((await PDFDocument.load(bytes)).getPageCount(), 3);
  await assert.rejects(filesToPDF(['/s/bad.xlsx'], () => {}, {}, { readFile: read }), {
    name: 'ConversionError',
    message: '\u201cbad.xlsx\u201d could not be read.',
  });
});
