import '../support/document-dom.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { PDFDocument } from 'pdf-lib';
import {
  decodeText,
  documentDefinition,
  documentStyles,
  documentToPDF,
  htmlToContent,
} from '../../../web/src/create/document-converter.js';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { listItem, makeDocx, paragraph, table, withClaimedSizes } from '../support/office-fixtures.js';

const encode = (text) => new TextEncoder().encode(text);
const png = readFileSync(new URL('../../fixtures/images/brown-100x50.png', import.meta.url));
const pngURL = `data:image/png;base64,${png.toString('base64')}`;
const jpeg = readFileSync(new URL('../../fixtures/images/red-40x20.jpg', import.meta.url));

/** The texts of pdfmake content, depth first, for comparing what is laid out. */
function texts(node) {
  if (typeof node === 'string') return node.trim() ? [node] : [];
  if (Array.isArray(node)) return node.flatMap(texts);
  if (!node || typeof node !== 'object') return [];
  if (typeof node.text === 'string') return texts(node.text);
  return ['text', 'stack', 'ul', 'ol', 'table', 'body'].flatMap((key) => (node[key] ? texts(node[key]) : []));
}

/** Every node of pdfmake content for which `match` holds. */
function nodes(node, match, found = []) {
  if (Array.isArray(node)) node.forEach((child) => nodes(child, match, found));
  else if (node && typeof node === 'object') {
    if (match(node)) found.push(node);
    for (const key of ['text', 'stack', 'ul', 'ol', 'table', 'body', 'columns']) if (node[key]) nodes(node[key], match, found);
  }
  return found;
}

async function pageSizes(bytes) {
  const book = await PDFDocument.load(bytes);
  return book.getPages().map((page) => [page.getWidth(), page.getHeight()]);
}

test('text is UTF-8 without its byte-order mark, else windows-1252', () => {
  const cases = [
    [[0x63, 0x61, 0x66, 0xc3, 0xa9], 'café'],
    [[0xef, 0xbb, 0xbf, 0x41, 0x42], 'AB'],
    [[0x63, 0x61, 0x66, 0xe9], 'café'],
    [[], ''],
  ];
  for (const [bytes, expected] of cases) assert.equal(decodeText(new Uint8Array(bytes)), expected, String(bytes));
});

test('text and Markdown files are set line by line on A4 pages, marks as written', async () => {
  const long = 'word '.repeat(300).trim();
  const source = `# Heading\r\n\r\n* item\twith\ttabs\rlast line\n${long}\n`;
  for (const path of ['/d/notes.md', '/d/notes.markdown', '/d/notes.txt', '/d/notes.TEXT']) {
    const definition = await documentDefinition(path, encode(source));
    assert.deepEqual(definition.content, [
      { text: '# Heading', fontSize: 12 },
      { text: ' ', fontSize: 12 },
      { text: '* item\twith\ttabs', fontSize: 12 },
      { text: 'last line', fontSize: 12 },
      { text: long, fontSize: 12 },
      { text: ' ', fontSize: 12 },
    ], path);
    assert.deepEqual(definition.pageSize, { width: 595, height: 842 });
    assert.deepEqual(definition.pageMargins, [48, 48, 48, 48]);
    assert.deepEqual(definition.defaultStyle, { font: 'Roboto', fontSize: 11, lineHeight: 1.25, color: '#000000' });
    assert.deepEqual(definition.styles, documentStyles);
  }
  // The long line wraps onto the page rather than running off it.
  assert.deepEqual(await pageSizes(await documentToPDF('/d/notes.txt', encode(source))), [[595, 842]]);
});

test('a text file of white space or empty lines only is empty', async () => {
  for (const text of ['', '\n\n\r\n', ' \t \n  ']) {
    await assert.rejects(documentDefinition('/d/blank.txt', encode(text)), {
      name: 'ConversionError',
      message: '\u201cblank.txt\u201d is empty.',
    }, JSON.stringify(text));
  }
});

test('a windows-1252 text shows its accents, a UTF-8 one no mark at its start', async () => {
  const latin = await documentDefinition('/d/a.txt', new Uint8Array([0x63, 0x61, 0x66, 0xe9]));
  const marked = await documentDefinition('/d/b.txt', new Uint8Array([0xef, 0xbb, 0xbf, 0x48, 0x69]));
  assert.equal(latin.content[0].text, 'café');
  assert.equal(marked.content[0].text, 'Hi');
});

test('HTML keeps its headings, paragraphs, lists, tables and links and loses scripts and styles', async () => {
  const html = `<!doctype html><html><head><title>T</title><style>p{color:red}</style>
    <meta charset="iso-8859-1"><script>window.ran = true;</script></head><body>
    <h1>Title</h1><h2>Part</h2><h3>Section</h3><p>Some <a href="https://example.org/">linked</a> text.</p>
    <ul><li>one</li><li>two</li></ul>
    <table><tr><th>Name</th><th>Count</th></tr><tr><td>pears</td><td>3</td></tr></table>
    <noscript>enable scripts</noscript><iframe src="x.html"></iframe><object data="x"></object>
    <script>document.write('written')</script></body></html>`;
  const { content } = await documentDefinition('/d/page.htm', encode(html));
  assert.deepEqual(texts(content), ['Title', 'Part', 'Section', 'Some ', 'linked', ' text.', 'one', 'two', 'Name', 'Count', 'pears', '3']);
  assert.equal(globalThis.window.ran, undefined);
  const [h1, h2, h3] = ['html-h1', 'html-h2', 'html-h3'].map((style) => nodes(content, (n) => n.style?.[0] === style)[0]);
  // The named document styles decide the headings' look, not the converter's own sizes.
  for (const heading of [h1, h2, h3]) {
    assert.equal(heading.fontSize, undefined);
    assert.equal(heading.marginBottom, undefined);
  }
  const link = nodes(content, (n) => n.link)[0];
  assert.equal(link.color, '#1a4fb5');
  assert.deepEqual([link.decoration].flat(), ['underline']);
  assert.equal(nodes(content, (n) => n.table).length, 1);
  assert.equal(nodes(content, (n) => n.ul).length, 1);
});

test('HTML pictures from the network are dropped unfetched; inline JPEG and PNG ones stay within the column', async () => {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'content-type': 'image/png' }).end(png);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  try {
    const html = `<html><head><link rel="stylesheet" href="${origin}/style.css"><script src="${origin}/run.js"></script></head>
      <body><p>Before</p><img src="${origin}/remote.png"><img src="${origin}/b.gif" srcset="${origin}/c.png 2x">
      <p style="background: url(${origin}/bg.png)">Inline:</p><img src="${pngURL}" width="900">
      <img src="data:image/gif;base64,R0lGODlhAQABAAAAACw="><img src="DATA:IMAGE/JPG;base64,${jpeg.toString('base64')}">
      <svg width="10" height="10"><rect width="10" height="10"/><image href="${origin}/in-drawing.png" width="5" height="5"/>
      <image xlink:href="${origin}/old-style.png" width="5" height="5"/></svg></body></html>`;
    const pdf = await documentToPDF('/d/page.html', encode(html));
    assert.deepEqual(await pageSizes(pdf), [[595, 842]]);
    const { content } = await documentDefinition('/d/page.html', encode(html));
    const images = nodes(content, (n) => n.image);
    assert.deepEqual(images.map((n) => n.image.slice(0, 22)), [pngURL.slice(0, 22), 'DATA:IMAGE/JPG;base64,']);
    // 499 pixels in the converter's points: narrower than the 499-point column.
    assert.ok(images[0].maxWidth > 300 && images[0].maxWidth < 499, String(images[0].maxWidth));
    assert.equal(images[1].maxWidth, images[0].maxWidth);
    assert.deepEqual(requests, []);
  } finally {
    await new Promise((done) => server.close(done));
  }
});

test('HTML or Word content with nothing to lay out fails', async () => {
  for (const html of ['', '<html><head><title>Only a title</title></head><body></body></html>', '<script>x()</script>', `<img src="http://127.0.0.1:9/x.png">`]) {
    await assert.rejects(documentDefinition('/d/page.html', encode(html)), {
      name: 'ConversionError',
      message: 'There is nothing to read.',
    }, html);
  }
  await assert.rejects(htmlToContent('   '), { message: 'There is nothing to read.' });
  await assert.rejects(documentDefinition('/d/blank.docx', await makeDocx('')), { message: 'There is nothing to read.' });
});

test('a Word file becomes its heading, paragraph, list and table', async () => {
  const bytes = await makeDocx(
    paragraph('Quarterly report', 'Heading1')
    + paragraph('Sales rose & costs fell.')
    + listItem('North') + listItem('South')
    + table([['Region', 'Total'], ['North', '12']]),
  );
  const { content, pageSize } = await documentDefinition('/d/Report.docx', bytes);
  assert.deepEqual(pageSize, { width: 595, height: 842 });
  assert.deepEqual(content[0], { text: 'Quarterly report', nodeName: 'H1', style: ['html-h1'] });
  assert.deepEqual(texts(content[1]), ['Sales rose & costs fell.']);
  assert.deepEqual(texts(content[2].ul), ['North', 'South']);
  assert.deepEqual(content[3].table.body.map((row) => row.map((cell) => texts(cell).join(''))), [['Region', 'Total'], ['North', '12']]);
  assert.deepEqual(await pageSizes(await documentToPDF('/d/Report.docx', bytes)), [[595, 842]]);
});

test('Word files that are damaged or expand beyond what they claim could not be read', async () => {
  const filler = paragraph('x'.repeat(200000));
  const cases = [
    ['damaged.docx', encode('PK not really a zip')],
    ['nodocument.docx', await new (await import('jszip')).default().file('a.txt', 'a').generateAsync({ type: 'uint8array' })],
    ['bomb.docx', withClaimedSizes(await makeDocx(filler), 100)],
  ];
  const files = Object.fromEntries(cases.map(([name, bytes]) => [`/d/${name}`, bytes]));
  for (const [name] of cases) {
    await assert.rejects(filesToPDF([`/d/${name}`], () => {}, {}, { readFile: async (path) => files[path] }), {
      name: 'ConversionError',
      message: `\u201c${name}\u201d could not be read.`,
    }, name);
  }
  // The bomb is stopped by the bounded read, before the Word reader inflates it.
  await assert.rejects(documentDefinition('/d/bomb.docx', files['/d/bomb.docx']), {
    message: 'archive entry larger than it claims or than a page may be',
  });
});

test('a PDF, a Word file and a text file chosen together make one book in their order', async () => {
  const pdf = await PDFDocument.create();
  pdf.addPage([300, 400]);
  const files = {
    '/d/a.pdf': await pdf.save(),
    '/d/b.docx': await makeDocx(paragraph('Hello')),
    '/d/c.txt': encode('line\n'.repeat(120)),
  };
  const bytes = await filesToPDF(Object.keys(files), () => {}, {}, { readFile: async (path) => files[path] });
  // 121 lines of 15 points fill two pages and part of a third.
  assert.deepEqual(await pageSizes(bytes), [[300, 400], [595, 842], [595, 842], [595, 842], [595, 842]]);
});

test('links into the document itself are laid out as plain text; web and mail links stay links', async () => {
  const content = await htmlToContent(
    '<p><a href="#_Toc1">Chapter One</a></p><p><a href="two.html#c2">Chapter Two</a></p><p><a id="here">Anchor</a></p>' +
      '<p><a href="https://example.org/">Site</a> <a href=" MAILTO:ann@example.org">Mail</a></p>',
  );
  const linked = nodes(content, (node) => 'link' in node || 'linkToDestination' in node || node.decoration === 'underline');
  assert.deepEqual(
    linked.map((node) => [texts(node).join(''), node.link ?? node.linkToDestination]),
    [['Site', 'https://example.org/'], ['Mail', ' MAILTO:ann@example.org']],
  );
  assert.deepEqual(texts(content), ['Chapter One', 'Chapter Two', 'Anchor', 'Site', 'Mail']);
});
