import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { JSDOM } from 'jsdom';
import { PDFDocument, PDFName, PDFDict } from 'pdf-lib';
import { convertEpub } from '../../../web/src/create/epub-converter.js';
import { epubToPDF, fitImages, maxChapters, maxEntryBytes, maxMarkupBytes, resolveHref } from '../../../web/src/create/epub-to-pdf.js';
import { filesToPDF } from '../../../web/src/create/files-to-pdf.js';
import { renderPdf } from '../../../web/src/create/pdf-layout-client.js';
import { loadHtmlToPdfmake } from '../../../web/src/create/pdfmake-kit.js';
import { pageTexts } from '../support/node-pdf.js';
import { inkCount, inkOf } from '../support/system-fonts.js';
import { bookEntries, claimSize, gif, nodeDecodeImage, sampleEntries, xhtml, zipOf } from '../support/epub-fixture.js';

const fixture = (name) => new Uint8Array(readFileSync(new URL(`../../fixtures/images/${name}`, import.meta.url)));
const png = fixture('brown-100x50.png'); // 100 × 50
const jpeg = fixture('red-40x20.jpg');
const { window } = new JSDOM('');
const tools = { window, decodeImage: nodeDecodeImage };
const inlinePng = `data:image/png;base64,${Buffer.from(fixture('blue-20x40-alpha.png')).toString('base64')}`;

/** Converts with the real layout, keeping the definition handed to pdfmake. */
async function convert(entries, progress) {
  const htmlToPdfmake = await loadHtmlToPdfmake();
  let definition;
  const result = await epubToPDF(await zipOf(entries), {
    ...tools,
    htmlToPdfmake,
    progress,
    renderPdf: (d) => {
      definition = structuredClone(d);
      return renderPdf(d);
    },
  });
  return { ...result, definition, content: definition.content };
}

/** How many image objects each page of a PDF draws. */
async function pageImages(pdf) {
  const document = await PDFDocument.load(pdf);
  return document.getPages().map((page) => {
    const objects = page.node.Resources()?.lookupMaybe(PDFName.of('XObject'), PDFDict);
    if (!objects) return 0;
    return objects.keys().filter((key) => objects.lookup(key).dict.get(PDFName.of('Subtype'))?.toString() === '/Image').length;
  });
}

/** Every picture node of pdfmake content. */
function pictures(content, found = []) {
  if (Array.isArray(content)) for (const item of content) pictures(item, found);
  else if (content && typeof content === 'object') {
    if (content.image !== undefined) found.push(content);
    for (const value of Object.values(content)) if (value && typeof value === 'object') pictures(value, found);
  }
  return found;
}

test('references resolve inside the archive: fragments, escapes, "." and ".." that stop at the root', () => {
  const cases = [
    ['OEBPS/Text/', '../Images/my%20picture.gif#top', 'OEBPS/Images/my picture.gif'],
    ['OEBPS/', 'Text/one.xhtml', 'OEBPS/Text/one.xhtml'],
    ['OEBPS/Text/', './a//b/./c.png', 'OEBPS/Text/a/b/c.png'],
    ['OEBPS/Text/', '/Images/x.png', 'Images/x.png'],
    ['OEBPS/Text/', '../../../../../etc/passwd', 'etc/passwd'],
    ['', 'x.xhtml', 'x.xhtml'],
    ['OEBPS/', 'http://127.0.0.1/x.png', 'OEBPS/http:/127.0.0.1/x.png'],
  ];
  for (const [folder, reference, path] of cases) assert.equal(resolveHref(folder, reference), path, reference);
  assert.throws(() => resolveHref('OEBPS/', 'bad%zzname.png'), URIError);
});

test('a book gives its title, reads its chapters in spine order and embeds its picture', async () => {
  const progress = [];
  const { title, pdf, content, definition } = await convert(sampleEntries(png), (p) => progress.push(p));
  assert.equal(title, 'A Small Book');
  assert.deepEqual(progress, [0.3, 0.6, 1]);
  assert.deepEqual(definition.pageSize, { width: 420, height: 595 });
  assert.deepEqual(definition.pageMargins, [42, 46, 42, 50]);
  assert.deepEqual(definition.defaultStyle, { font: 'Roboto', fontSize: 11, lineHeight: 1.35, color: '#1a1a1a', alignment: 'justify' });
  assert.equal(definition.styles['html-h1'].fontSize, 19);
  // The named styles decide the look of headings and paragraphs: the nodes carry no sizes of their own.
  const styled = [];
  (function walk(node) {
    if (Array.isArray(node)) node.forEach(walk);
    else if (node && typeof node === 'object') {
      if (node.style) styled.push(node);
      for (const value of Object.values(node)) if (typeof value === 'object') walk(value);
    }
  })(content);
  const h1 = styled.find((node) => [node.style].flat().includes('html-h1'));
  const p = styled.find((node) => [node.style].flat().includes('html-p'));
  assert.ok(h1 && p, 'a heading and a paragraph with their named styles');
  assert.deepEqual([h1.fontSize, h1.marginBottom, p.margin], [undefined, undefined, undefined]);
  // No cover: the first chapter starts the book, the second starts a new page.
  assert.equal(content.length, 2);
  assert.equal(content[0].pageBreak, undefined);
  assert.equal(content[1].pageBreak, 'before');
  const [picture] = pictures(content);
  assert.match(picture.image, /^data:image\/png;base64,/);
  assert.deepEqual(Buffer.from(picture.image.split(',')[1], 'base64'), Buffer.from(png));
  assert.deepEqual([picture.fit, picture.alignment, picture.margin, picture.width, picture.height], [[336, 475], 'center', [0, 6, 0, 6], undefined, undefined]);

  const texts = await pageTexts(pdf);
  assert.equal(texts.length, 2);
  assert.match(texts[0], /^Chapter One The first chapter/);
  assert.match(texts[1], /^Chapter Two The second chapter/);
  assert.doesNotMatch(texts.join(' '), /text-indent|Ann Author/);
  assert.deepEqual(await pageImages(pdf), [0, 1]);
});

test('a cover named only in the manifest gets a page of its own, fitted to the whole page', async () => {
  const cases = [
    ['the cover-image property', { items: [['cover', 'cover.png', 'image/png', 'cover-image'], ['c1', 'one.xhtml', 'application/xhtml+xml']] }],
    ['a cover meta element', { items: [['cv', 'cover.png', 'image/png'], ['c1', 'one.xhtml', 'application/xhtml+xml']], metadata: '<meta name="cover" content="cv"/>' }],
  ];
  for (const [label, book] of cases) {
    const entries = bookEntries({ ...book, spine: ['c1'], files: { 'cover.png': png, 'one.xhtml': xhtml('<p>Words of the only chapter.</p>') } });
    const { pdf, content } = await convert(entries);
    // 100 × 50 scaled by min(420 / 100, 595 / 50) = 4.2, centred with white above and below.
    assert.deepEqual(content[0].absolutePosition, { x: 0, y: 192.5 }, label);
    assert.deepEqual([content[0].width, content[0].height], [420, 210], label);
    assert.deepEqual(content[1], { text: ' ', fontSize: 1 }, label);
    assert.equal(content[2].pageBreak, 'before', label);
    assert.deepEqual(await pageImages(pdf), [1, 0], label);
    assert.match((await pageTexts(pdf))[1], /^Words of the only chapter/, label);
  }
});

test('a first chapter that shows the cover by its file name keeps the book from a second cover page', async () => {
  const entries = bookEntries({
    items: [['cover', 'Images/cover.jpg', 'image/jpeg', 'cover-image'], ['cp', 'Text/cover.xhtml', 'application/xhtml+xml'], ['c1', 'Text/one.xhtml', 'application/xhtml+xml']],
    spine: ['cp', 'c1'],
    files: {
      'Images/cover.jpg': jpeg,
      'Text/cover.xhtml': xhtml('<div><img src="../Images/cover.jpg" alt=""/></div>'),
      'Text/one.xhtml': xhtml('<p>Text.</p>'),
    },
  });
  const { pdf, content } = await convert(entries);
  assert.equal(content.length, 2);
  assert.equal(content[0].absolutePosition, undefined);
  const [picture] = pictures(content[0]);
  assert.deepEqual(Buffer.from(picture.image.split(',')[1], 'base64'), Buffer.from(jpeg)); // unchanged bytes
  assert.deepEqual(await pageImages(pdf), [1, 0]);
});

test('pictures: svg-wrapped, GIF made PNG, escaped names through the parent folder; others dropped', async () => {
  const entries = bookEntries({
    items: [
      ['svg', 'Text/svg.xhtml', 'application/xhtml+xml'],
      ['gif', 'Text/gif.xhtml', 'application/xhtml+xml'],
      ['blank', 'Text/blank.xhtml', 'application/xhtml+xml'],
      ['gone', 'Text/missing.xhtml', 'application/xhtml+xml'],
      ['style', 'Styles/book.css', 'text/css'],
      ['mixed', 'Text/mixed.xhtml', 'application/xhtml+xml'],
    ],
    spine: ['svg', 'gif', 'blank', 'gone', 'style', 'unknown-id', 'mixed'],
    files: {
      'Text/svg.xhtml': xhtml(
        '<div>\n  <svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 50">' +
          '<image width="100" height="50" xlink:href="../Images/picture.png"/></svg>\n</div>',
      ),
      'Text/gif.xhtml': xhtml('<p>A GIF:</p><p><img src="../Images/my%20picture.gif"/></p>'),
      'Text/blank.xhtml': xhtml('\n   \n  <div> </div>'),
      'Images/picture.png': png,
      'Images/my picture.gif': gif,
      'Styles/book.css': 'p {}',
      'Text/mixed.xhtml': xhtml(
        '<p>Kept and dropped.</p><img src="../Images/none.png"/><img src="data:image/gif;base64,R0lGOD=="/>' +
          `<img/><img src="../Styles/book.css"/><img src="${inlinePng}"/>`,
      ),
    },
  });
  const { content } = await convert(entries);
  assert.equal(content.length, 3); // svg, gif, mixed; the blank, missing and style entries give nothing
  const [svgPicture] = pictures(content[0]);
  assert.deepEqual(Buffer.from(svgPicture.image.split(',')[1], 'base64'), Buffer.from(png));
  assert.deepEqual(svgPicture.fit, [336, 475]);
  assert.equal(JSON.stringify(content[0]).includes('"text"'), false); // a picture chapter holds only its picture
  const [gifPicture] = pictures(content[1]);
  assert.match(gifPicture.image, /^data:image\/png;base64,/);
  assert.deepEqual(pictures(content[2]).map((p) => p.image), [inlinePng]);
});

test('a spine of pictures gives a page for each: JPEG and PNG pages, SVG pages that wrap a picture or draw', async () => {
  const drawing = '<?xml version="1.0"?><!-- drawn by a program -->'
    + '<svg:svg xmlns:svg="http://www.w3.org/2000/svg" xmlns="http://www.w3.org/2000/svg" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" width="100%" height="100%" viewBox="0 0 200 300">'
    + '<svg:metadata><rdf:RDF/></svg:metadata><style>.ink { fill: #000000; }</style>'
    + '<rect class="ink" x="0" y="0" width="200" height="300"/><image href="https://example.invalid/far.png" width="10" height="10"/><script>alert(1)</script></svg:svg>';
  const wrapper = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 50"><image width="100" height="50" xlink:href="../Images/wide.png"/></svg>';
  const entries = bookEntries({
    items: [
      ['p1', 'Images/first.jpg', 'image/jpeg', 'cover-image'],
      ['p2', 'Images/wide.png', 'image/png'],
      ['p3', 'Pages/wrapper.svg', 'image/svg+xml'],
      ['p4', 'Pages/drawing.svg', 'image/svg+xml'],
      ['css', 'book.css', 'text/css'],
    ],
    spine: ['p1', 'p2', 'p3', 'p4', 'css'],
    files: { 'Images/first.jpg': jpeg, 'Images/wide.png': png, 'Pages/wrapper.svg': wrapper, 'Pages/drawing.svg': drawing, 'book.css': 'p {}' },
  });
  const { pdf, content } = await convert(entries);
  // The first page is the cover itself: no second cover page before it.
  assert.equal(content.length, 4);
  assert.equal(content[0].pageBreak, undefined);
  assert.deepEqual(content.slice(1).map((page) => page.pageBreak), ['before', 'before', 'before']);
  for (const page of content.slice(0, 3)) assert.deepEqual([page.stack[0].fit, page.stack[0].alignment], [[336, 475], 'center']);
  assert.deepEqual(await pageImages(pdf), [1, 1, 1, 0]);
  const svg = content[3].stack[0];
  assert.deepEqual(svg.fit, [336, 475]);
  assert.match(svg.svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
  assert.doesNotMatch(svg.svg, /script|example\.invalid|RDF|svg:/);
  // The drawing is drawn: its black box covers the middle of the last page.
  assert.ok(inkCount(inkOf(pdf, 4, 30), [0.4, 0.4, 0.6, 0.6]) > 20);
  // A spine of nothing that can be shown still has nothing to read.
  const none = bookEntries({ items: [['css', 'book.css', 'text/css'], ['bad', 'Images/bad.jpg', 'image/jpeg']], spine: ['css', 'bad'], files: { 'book.css': 'p {}', 'Images/bad.jpg': 'not a picture' } });
  await assert.rejects(convert(none), { message: 'There is nothing to read in this EPUB.' });
});

test('a chapter that is not well-formed XHTML is read as HTML', async () => {
  const entries = bookEntries({
    items: [['c1', 'one.html', 'text/html']],
    spine: ['c1'],
    files: { 'one.html': '<html><body><p>Loose markup<br><p>still reads & converts</body></html>' },
  });
  const { pdf } = await convert(entries);
  assert.match((await pageTexts(pdf))[0], /Loose markup still reads & converts/);
});

test('a chapter whose markup the HTML converter refuses keeps its plain text', async () => {
  const htmlToPdfmake = await loadHtmlToPdfmake();
  const calls = [];
  const refusing = (html, options) => {
    calls.push([html, options.removeExtraBlanks]);
    if (options.removeExtraBlanks) throw new RangeError('Maximum call stack size exceeded');
    return htmlToPdfmake(html, options);
  };
  const entries = bookEntries({ items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: ['c1'], files: { 'one.xhtml': xhtml('<div><p>Deep\n   <i>markup</i></p></div>') } });
  const { pdf } = await epubToPDF(await zipOf(entries), { ...tools, htmlToPdfmake: refusing, renderPdf });
  assert.deepEqual(calls.at(-1), ['Deep markup', undefined]);
  assert.match((await pageTexts(pdf))[0], /^Deep markup$/);
});

test('the progress of a ten-chapter book runs in tenths of 0.6, then 1', async () => {
  const ids = Array.from({ length: 10 }, (_, i) => `c${i}`);
  const entries = bookEntries({
    items: ids.map((id) => [id, `${id}.xhtml`, 'application/xhtml+xml']),
    spine: ids,
    files: Object.fromEntries(ids.map((id) => [`${id}.xhtml`, xhtml(`<p>Chapter ${id}.</p>`)])),
  });
  const progress = [];
  const { pdf } = await convert(entries, (p) => progress.push(Math.round(p * 1e9) / 1e9));
  assert.deepEqual(progress, [0.06, 0.12, 0.18, 0.24, 0.3, 0.36, 0.42, 0.48, 0.54, 0.6, 1]);
  assert.equal((await PDFDocument.load(pdf)).getPageCount(), 10);
});

test('a long book is laid out in parts, each laid out while the next is read, and joined in order', async () => {
  const ids = Array.from({ length: 9 }, (_, i) => `c${i}`);
  const chapterText = (i) => `<h2>Part ${i}</h2>${'<p>Words that fill a chapter of a long book, one line after another.</p>'.repeat(6)}`;
  const entries = bookEntries({
    items: [['cover', 'cover.png', 'image/png', 'cover-image'], ...ids.map((id) => [id, `${id}.xhtml`, 'application/xhtml+xml'])],
    spine: ids,
    files: { 'cover.png': png, ...Object.fromEntries(ids.map((id, i) => [`${id}.xhtml`, xhtml(chapterText(i))])) },
  });
  const htmlToPdfmake = await loadHtmlToPdfmake();
  const events = [];
  const definitions = [];
  let joined = null;
  const result = await epubToPDF(await zipOf(entries), {
    ...tools,
    htmlToPdfmake,
    // About three chapters to a part.
    limits: { partMarkup: 2500 },
    progress: (p) => events.push(`progress ${Math.round(p * 100) / 100}`),
    renderPdf: async (definition) => {
      definitions.push(structuredClone(definition));
      events.push(`part ${definitions.length}`);
      return renderPdf(definition);
    },
    joinPdfs: async (pdfs) => {
      joined = pdfs.length;
      const { joinPdfs } = await import('../../../web/src/create/pdf-layout.js');
      return joinPdfs(pdfs);
    },
  });
  assert.ok(definitions.length >= 3, `${definitions.length} parts`);
  assert.equal(joined, definitions.length);
  // Each part is a document of its own pages and style; only the first has the cover.
  for (const [index, definition] of definitions.entries()) {
    assert.deepEqual([definition.pageSize, definition.pageMargins, definition.defaultStyle.alignment], [{ width: 420, height: 595 }, [42, 46, 42, 50], 'justify']);
    assert.equal(definition.content[0].pageBreak, undefined);
    assert.equal(definition.content.some((node) => node.absolutePosition), index === 0);
  }
  // The first part goes to the layout before the last chapter is read.
  assert.ok(events.indexOf('part 1') < events.indexOf('progress 0.6'), events.join(', '));
  assert.ok(events.indexOf('part 2') < events.indexOf('progress 0.6'), events.join(', '));
  assert.equal(events.at(-1), 'progress 1');
  const texts = await pageTexts(result.pdf);
  assert.equal(texts.length, 1 + ids.length);
  ids.forEach((_, i) => assert.match(texts[i + 1], new RegExp(`^Part ${i} Words`)));
});

test('the parts laid out while the book was read are taken one to a turn of the interface', async () => {
  const ids = Array.from({ length: 8 }, (_, i) => `c${i}`);
  const entries = bookEntries({
    items: ids.map((id) => [id, `${id}.xhtml`, 'application/xhtml+xml']),
    spine: ids,
    files: Object.fromEntries(ids.map((id, i) => [`${id}.xhtml`, xhtml(`<p>Chapter ${i} of a book laid out a chapter to a part.</p>`)])),
  });
  const htmlToPdfmake = await loadHtmlToPdfmake();
  const onePage = await renderPdf({ content: [{ text: 'A part.' }] });
  // Whether a timer of the interface ran since the last progress: a part's progress shown and the next taken in one turn leave it false.
  let turned = true;
  const moves = [];
  await epubToPDF(await zipOf(entries), {
    ...tools,
    htmlToPdfmake,
    layoutSlots: 8,
    limits: { partMarkup: 100 },
    progress: (p) => {
      moves.push([p, turned]);
      turned = false;
      setTimeout(() => {
        turned = true;
      }, 0);
    },
    // Every part is laid out at once, as when the layout kept up with the reading.
    renderPdf: async () => onePage.slice(),
    joinPdfs: async (pdfs) => pdfs[0],
  });
  const parts = moves.filter(([p]) => p > 0.6 && p < 1);
  assert.equal(parts.length, ids.length - 1);
  assert.deepEqual(parts.filter(([, fresh]) => !fresh), [], JSON.stringify(moves));
});

test('damaged and empty books fail with their texts', async () => {
  const sample = sampleEntries(png);
  const without = (name) => Object.fromEntries(Object.entries(sample).filter(([key]) => key !== name));
  const damaged = 'This EPUB file is damaged.';
  const cases = [
    ['no container', await zipOf(without('META-INF/container.xml')), damaged],
    ['no rootfile', await zipOf({ ...sample, 'META-INF/container.xml': '<container><rootfiles/></container>' }), damaged],
    ['no package document', await zipOf(without('OEBPS/content.opf')), damaged],
    ['an empty spine', await zipOf(bookEntries({ items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: [], files: { 'one.xhtml': xhtml('<p>x</p>') } })), 'There is nothing to read in this EPUB.'],
    ['only blank chapters', await zipOf(bookEntries({ items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: ['c1'], files: { 'one.xhtml': xhtml('  ') } })), 'There is nothing to read in this EPUB.'],
    ['not a zip', new TextEncoder().encode('PK but not really an archive'), '“Book.epub” could not be read.'],
    ['a malformed escape', await zipOf({ ...sample, 'OEBPS/content.opf': sample['OEBPS/content.opf'].replace('Text/one.xhtml', 'Text/one%zz.xhtml') }), '“Book.epub” could not be read.'],
  ];
  for (const [label, bytes, message] of cases) {
    await assert.rejects(convertEpub('/books/Book.epub', () => {}, bytes, tools), { name: 'ConversionError', message }, label);
  }
  const missing = () => Promise.reject('No such file or directory (os error 2): /EPUB/Book.epub');
  await assert.rejects(filesToPDF(['/EPUB/Book.epub'], () => {}, {}, { readFile: missing }), { message: '“Book.epub” could not be read.' });
});

test('through the creation entry: a single EPUB names the book, among other files it only adds pages', async (t) => {
  const epub = await zipOf(sampleEntries(png));
  const before = await PDFDocument.create();
  before.addPage([100, 200]);
  const read = async (path) => ({ '/b/Book.epub': epub, '/b/a.pdf': await before.save() })[path];
  // The creation entry hands the converter the page's own window.
  globalThis.window = window;
  t.after(() => delete globalThis.window);
  const out = {};
  const progress = [];
  const single = await filesToPDF(['/b/Book.epub'], (p) => progress.push(p), out, { readFile: read });
  assert.equal(out.title, 'A Small Book');
  assert.deepEqual(progress, [0.3, 0.6, 1]);
  assert.equal((await PDFDocument.load(single)).getPageCount(), 2);
  const joined = {};
  const book = await PDFDocument.load(await filesToPDF(['/b/a.pdf', '/b/Book.epub'], () => {}, joined, { readFile: read }));
  assert.deepEqual(book.getPages().map((page) => [page.getWidth(), page.getHeight()]), [[100, 200], [420, 595], [420, 595]]);
  assert.equal(joined.title, undefined);
});

test('pictures in a table row get their column\'s share of the width, and the row\'s text stays on the page', async () => {
  const row = `<table><tr><td><img src="icon.png" alt="no"/></td><td/><td><span>1,15 ha</span></td><td><span>8 000</span></td><td><img src="icon.png" alt="picto"/></td><td/><td><span>8 à 11 €</span></td></tr></table>`;
  const entries = bookEntries({ items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: ['c1'], files: { 'icon.png': png, 'one.xhtml': xhtml(`<p>A wine.</p>${row}`) } });
  const { pdf, content } = await convert(entries);
  const fits = pictures(content).map((node) => node.fit);
  assert.deepEqual(fits, [[48, 475], [48, 475]]);
  const text = (await pageTexts(pdf)).join(' ');
  for (const words of ['1,15 ha', '8 000', '8 à 11 €']) assert.ok(text.includes(words), `${words} in ${text}`);
});

test('fitting walks stacks, columns, lists and tables', () => {
  const picture = () => ({ image: 'data:image/png;base64,AA', width: 900, height: 10 });
  const content = [{ stack: [picture()] }, { columns: [picture()] }, { ul: [picture()] }, { table: { body: [[picture()]] } }, { text: [picture()] }];
  fitImages(content);
  assert.equal(pictures(content).length, 5);
  for (const node of pictures(content)) assert.deepEqual([node.width, node.fit], [undefined, [336, 475]]);
});

let server;
let requests = 0;
before(async () => {
  server = createServer((request, response) => {
    requests++;
    response.writeHead(200, { 'content-type': 'image/png' }).end(Buffer.from(png));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
});
after(() => new Promise((done) => server.close(done)));

test('hostile books: nothing is fetched, nothing outside the archive is read, and limits fail them', async () => {
  const remote = `http://127.0.0.1:${server.address().port}`;
  const escaping = bookEntries({
    items: [['c1', 'Text/one.xhtml', 'application/xhtml+xml']],
    spine: ['c1'],
    files: {
      'Text/one.xhtml': xhtml(
        `<p style="background: url(${remote}/bg.png)">Words.</p><img src="${remote}/a.png"/><img src="//127.0.0.1:${server.address().port}/b.png"/>` +
          `<svg xmlns="http://www.w3.org/2000/svg"><image href="${remote}/c.png"/></svg><img src="../../../../evil.png"/><img src="/etc/hostname"/>`,
        `<link rel="stylesheet" href="${remote}/s.css"/><style>@import url(${remote}/t.css);</style>`,
      ),
    },
  });
  const { content } = await convert(escaping);
  assert.deepEqual(pictures(content), []);
  assert.equal(requests, 0);

  const deep = Array.from({ length: 60 }, (_, i) => `d${i}`).join('/');
  const deepBook = bookEntries({ opfPath: `${deep}/content.opf`, items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: ['c1'], files: { 'one.xhtml': xhtml('<p>Deep.</p>') } });
  assert.match((await pageTexts((await convert(deepBook)).pdf))[0], /Deep/);

  const long = bookEntries({
    items: [['c', 'c.xhtml', 'application/xhtml+xml']],
    spine: Array.from({ length: maxChapters + 1 }, () => 'c'),
    files: { 'c.xhtml': xhtml('<p>Again.</p>') },
  });
  const sample = await zipOf(sampleEntries(png, { files: { 'Text/one.xhtml': xhtml(`<p>${' word'.repeat(50000)}</p>`) } }));
  // Entries that really hold more than a limit lets through, the limits lowered
  // to tens of kilobytes so that the books stay small.
  const chapterOf = (size) => xhtml(`<p>${' word'.repeat(size / 5)}</p>`);
  const twoChapters = sampleEntries(png, { files: { 'Text/one.xhtml': chapterOf(40000), 'Text/two.xhtml': chapterOf(40000) } });
  const padded = new Uint8Array(40000);
  padded.set(png);
  const markupLimit = { maxMarkupBytes: 64 * 1024 };
  const stretched = 'archive entry larger than it claims or than a page may be';
  const overLimit = 'the book asks for more than may be read';
  const cases = [
    ['a reading order too long', await zipOf(long), {}, 'the reading order is longer than may be laid out'],
    ['a package document larger than it claims', claimSize(sample, 'OEBPS/content.opf', 10), {}, stretched],
    ['a chapter larger than it claims', claimSize(sample, 'OEBPS/Text/one.xhtml', 100), {}, stretched],
    ['a chapter claiming more than may be laid out', claimSize(sample, 'OEBPS/Text/one.xhtml', maxMarkupBytes + 1), {}, overLimit],
    ['a picture claiming more than an entry may be', claimSize(sample, 'OEBPS/Images/picture.png', maxEntryBytes + 1), {}, overLimit],
    ['a chapter beyond what may be laid out', await zipOf(sampleEntries(png, { files: { 'Text/one.xhtml': chapterOf(80000) } })), markupLimit, overLimit],
    ['chapters together beyond what may be laid out', await zipOf(twoChapters), markupLimit, overLimit],
    ['a picture beyond what an entry may be', await zipOf(sampleEntries(png, { files: { 'Images/picture.png': padded } })), { maxEntryBytes: 32 * 1024 }, overLimit],
  ];
  // A picture that decodes to more pixels than a page could use is dropped.
  const huge = (bytes) => nodeDecodeImage(bytes).then((image) => image && { ...image, width: 10000, height: 5001 });
  const htmlToPdfmake = await loadHtmlToPdfmake();
  const withHuge = await epubToPDF(await zipOf(sampleEntries(png)), { ...tools, decodeImage: huge, htmlToPdfmake, renderPdf });
  assert.deepEqual(await pageImages(withHuge.pdf), [0, 0]);

  for (const [label, bytes, limits, cause] of cases) {
    await assert.rejects(epubToPDF(bytes, { ...tools, limits, htmlToPdfmake, renderPdf }), { message: cause }, label);
    await assert.rejects(convertEpub('/b/Hostile.epub', () => {}, bytes, { ...tools, limits }), { message: '\u201cHostile.epub\u201d could not be read.' }, label);
  }
  // Within the limits the same books are read through to their layout.
  const laidOut = async () => new Uint8Array();
  for (const book of [twoChapters, sampleEntries(png, { files: { 'Images/picture.png': padded } })]) {
    const limits = { maxMarkupBytes: 128 * 1024, maxEntryBytes: 64 * 1024 };
    await epubToPDF(await zipOf(book), { ...tools, limits, htmlToPdfmake, renderPdf: laidOut });
  }
});

test('a table of contents is laid out as plain text: only links to web addresses become link annotations', async () => {
  const contents = '<h1>Contents</h1><p><a href="two.xhtml#start">Chapter Two</a></p><p><a href="#notes">Notes</a></p>' +
    '<p><a href="https://example.org/">The site</a></p>';
  const entries = bookEntries({
    items: [['c1', 'one.xhtml', 'application/xhtml+xml'], ['c2', 'two.xhtml', 'application/xhtml+xml']],
    spine: ['c1', 'c2'],
    files: { 'one.xhtml': xhtml(contents), 'two.xhtml': xhtml('<h1 id="start">Chapter Two</h1><p id="notes">Text.</p>') },
  });
  const { pdf } = await convert(entries);
  const document = await PDFDocument.load(pdf);
  const links = document.getPages().flatMap((page) =>
    (page.node.Annots()?.asArray() ?? []).map((ref) => {
      const annotation = document.context.lookup(ref, PDFDict);
      const action = annotation.lookupMaybe(PDFName.of('A'), PDFDict);
      return [annotation.get(PDFName.of('Subtype'))?.toString(), action?.get(PDFName.of('S'))?.toString(), action?.lookup(PDFName.of('URI'))?.decodeText?.()];
    }),
  );
  // pdfmake may give one link several annotations; none leads anywhere else.
  assert.deepEqual([...new Set(links.map(String))], ['/Link,/URI,https://example.org/']);
  assert.match((await pageTexts(pdf))[0], /Contents\s+Chapter Two\s+Notes\s+The site/);
});
