// Small EPUB books made in the tests: a container, a package document with a
// manifest and a spine, XHTML chapters, pictures and a navigation document.
import JSZip from 'jszip';
import { loadImage, createCanvas } from '@napi-rs/canvas';

/** A 1 × 1 red GIF. */
export const gif = new Uint8Array(Buffer.from('R0lGODlhAQABAIAAAP8AAAAAACH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==', 'base64'));

export const containerXml = (fullPath) =>
  '<?xml version="1.0" encoding="UTF-8"?>' +
  '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">' +
  `<rootfiles><rootfile full-path="${fullPath}" media-type="application/oebps-package+xml"/></rootfiles></container>`;

/** An XHTML chapter around body markup. */
export const xhtml = (body, head = '') =>
  '<?xml version="1.0" encoding="utf-8"?><!DOCTYPE html>' +
  '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">' +
  `<head><title>Chapter</title>${head}</head><body>${body}</body></html>`;

const navXhtml = (links) =>
  xhtml(`<nav epub:type="toc"><ol>${links.map(([href, text]) => `<li><a href="${href}">${text}</a></li>`).join('')}</ol></nav>`);

/**
 * The entries of a book. Items are [id, href, media type, properties?] in
 * manifest order; the spine lists ids. Paths are relative to the package
 * document's folder.
 * @param {object} book
 * @param {string} [book.title]
 * @param {string} [book.author]
 * @param {string} [book.opfPath]
 * @param {Array<[string, string, string, string?]>} book.items
 * @param {string[]} book.spine
 * @param {Record<string, string|Uint8Array>} book.files href -> contents
 * @param {string} [book.metadata] more metadata markup
 */
export function bookEntries({ title = 'A Small Book', author = 'Ann Author', opfPath = 'OEBPS/content.opf', items, spine, files, metadata = '' }) {
  const folder = opfPath.slice(0, opfPath.lastIndexOf('/') + 1);
  const manifest = items
    .map(([id, href, type, properties]) => `<item id="${id}" href="${href}" media-type="${type}"${properties ? ` properties="${properties}"` : ''}/>`)
    .join('');
  const opf =
    '<?xml version="1.0" encoding="UTF-8"?>' +
    '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">' +
    '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">' +
    `<dc:identifier id="uid">urn:uuid:1</dc:identifier><dc:title>${title}</dc:title><dc:creator>${author}</dc:creator>${metadata}` +
    `</metadata><manifest>${manifest}</manifest>` +
    `<spine>${spine.map((id) => `<itemref idref="${id}"/>`).join('')}</spine></package>`;
  const entries = { mimetype: 'application/epub+zip', 'META-INF/container.xml': containerXml(opfPath), [opfPath]: opf };
  for (const [href, contents] of Object.entries(files)) entries[folder + decodeURIComponent(href)] = contents;
  return entries;
}

/**
 * The usual sample (`files` replaces or adds entries): a nav document, two chapters stored in the manifest in the
 * other order than the spine reads them, and a PNG picture in the second.
 */
export function sampleEntries(png, { files = {}, ...overrides } = {}) {
  return bookEntries({
    items: [
      ['nav', 'nav.xhtml', 'application/xhtml+xml', 'nav'],
      ['c2', 'Text/two.xhtml', 'application/xhtml+xml'],
      ['c1', 'Text/one.xhtml', 'application/xhtml+xml'],
      ['pic', 'Images/picture.png', 'image/png'],
      ['css', 'Styles/book.css', 'text/css'],
    ],
    spine: ['c1', 'c2'],
    files: {
      'nav.xhtml': navXhtml([['Text/one.xhtml', 'One'], ['Text/two.xhtml', 'Two']]),
      'Text/one.xhtml': xhtml('<h1>Chapter One</h1><p>The first chapter begins here with a few plain words.</p>', '<link rel="stylesheet" href="../Styles/book.css"/>'),
      'Text/two.xhtml': xhtml('<h2>Chapter Two</h2><p>The second chapter shows a picture.</p><p><img src="../Images/picture.png" width="900" height="900" alt="picture"/></p>'),
      'Images/picture.png': png,
      'Styles/book.css': 'p { text-indent: 1em; }',
      ...files,
    },
    ...overrides,
  });
}

/** A ZIP archive of entries (a null value makes a folder). */
export async function zipOf(entries) {
  const zip = new JSZip();
  for (const [name, data] of Object.entries(entries)) {
    if (data === null) zip.folder(name);
    else zip.file(name, data, name === 'mimetype' ? { compression: 'STORE' } : undefined);
  }
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

/** The image decoder of the web view, played in Node by @napi-rs/canvas. */
export async function nodeDecodeImage(bytes) {
  let image;
  try {
    image = await loadImage(Buffer.from(bytes));
  } catch {
    return null;
  }
  return {
    width: image.width,
    height: image.height,
    pngURL() {
      const canvas = createCanvas(image.width, image.height);
      canvas.getContext('2d').drawImage(image, 0, 0);
      return canvas.toDataURL('image/png');
    },
  };
}

/**
 * The archive with an entry claiming another uncompressed size in its local
 * header and in the central directory, as a zip bomb may.
 */
export function claimSize(zip, name, size) {
  const bytes = zip.slice();
  const view = new DataView(bytes.buffer);
  const wanted = new TextEncoder().encode(name);
  const named = (at) => wanted.every((byte, i) => bytes[at + i] === byte);
  for (let at = 0; at + 46 < bytes.length; at++) {
    const signature = view.getUint32(at, true);
    if (signature === 0x04034b50 && view.getUint16(at + 26, true) === wanted.length && named(at + 30)) view.setUint32(at + 22, size, true);
    if (signature === 0x02014b50 && view.getUint16(at + 28, true) === wanted.length && named(at + 46)) view.setUint32(at + 24, size, true);
  }
  return bytes;
}

/** A picture with shapes and a word, so that a screenshot shows it in place. */
export function picture(width, height, label, colour, type) {
  const canvas = createCanvas(width, height);
  const context = canvas.getContext('2d');
  context.fillStyle = colour;
  context.fillRect(0, 0, width, height);
  context.fillStyle = '#ffffff';
  context.beginPath();
  context.arc(width / 2, height / 2, Math.min(width, height) / 4, 0, Math.PI * 2);
  context.fill();
  context.fillStyle = '#000000';
  context.font = `${Math.round(height / 8)}px sans-serif`;
  context.fillText(label, width / 12, height / 6);
  return new Uint8Array(canvas.toBuffer(type === 'jpeg' ? 'image/jpeg' : 'image/png'));
}

const paragraph =
  'The lamps along the quay were lit one by one, and the water took their light and broke it into a ' +
  'thousand small pieces that moved with every wave.';

/**
 * A book to look at: a cover named in the manifest (600 × 900 JPEG), a chapter
 * of text, one with a PNG map whose name holds an escaped space and pictures on
 * the network that must stay out, and one showing a GIF inside an svg element.
 * The first chapter uses an HTML entity, so XML parsers refuse it and it is read
 * as HTML. It makes four pages.
 */
export function illustratedBook() {
  return bookEntries({
    title: 'The Harbour: A Short Book',
    items: [
      ['nav', 'nav.xhtml', 'application/xhtml+xml', 'nav'],
      ['cover', 'Images/cover.jpg', 'image/jpeg', 'cover-image'],
      ['c1', 'Text/one.xhtml', 'application/xhtml+xml'],
      ['c2', 'Text/two.xhtml', 'application/xhtml+xml'],
      ['c3', 'Text/three.xhtml', 'application/xhtml+xml'],
    ],
    spine: ['c1', 'c2', 'c3'],
    files: {
      'nav.xhtml': xhtml('<nav><ol><li><a href="Text/one.xhtml">One</a></li></ol></nav>'),
      'Images/cover.jpg': picture(600, 900, 'Cover', '#2a4d8f', 'jpeg'),
      'Images/harbour map.png': picture(300, 200, 'Map', '#3c8d5a', 'png'),
      'Images/dot.gif': gif,
      'Text/one.xhtml': xhtml(
        `<h1>Chapter One</h1><p>${paragraph}</p><p>${paragraph}</p><blockquote><p>Nobody sleeps on the first night&nbsp;in a new town.</p></blockquote>`,
        '<link rel="stylesheet" href="/remote/book.css"/>',
      ),
      'Text/two.xhtml': xhtml(
        `<h2>Chapter Two</h2><p>${paragraph}</p><p><img src="../Images/harbour%20map.png" width="40" height="40"/></p>` +
          `<p><img src="http://127.0.0.1:9/remote/far.png"/>The map shows the way.</p><img src="/remote/near.png"/>`,
      ),
      'Text/three.xhtml': xhtml(
        '<div><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><image xlink:href="../Images/dot.gif"/></svg></div>',
      ),
    },
  });
}

/**
 * A book as real-world editions make them, with what the layout once refused:
 * a chapter of Japanese whose later lines needed a font of their own, in a
 * style-sheet font the layout does not have, a table whose rows do not line
 * up, then pages that are pictures in the reading order itself (a JPEG page
 * and an SVG drawing).
 */
export function pageBook() {
  const drawing = '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%" viewBox="0 0 300 400">'
    + '<style>.sea { fill: #1f5f99; }</style><rect width="300" height="400" fill="#ffffff"/><rect class="sea" x="0" y="200" width="300" height="200"/>'
    + '<circle cx="150" cy="110" r="60" fill="#e0a020"/></svg>';
  return bookEntries({
    title: 'Lake Pages',
    items: [
      ['c1', 'Text/one.xhtml', 'application/xhtml+xml'],
      ['p1', 'Images/page1.jpg', 'image/jpeg'],
      ['p2', 'Images/page2.svg', 'image/svg+xml'],
    ],
    spine: ['c1', 'p1', 'p2'],
    files: {
      'Text/one.xhtml': xhtml(
        '<h1>Lake</h1><p lang="ja" style="font-family: \'Foobar\'">auto:<br/>そこは湖のほとりで木々が輝いていた。<br/>その景色に、美しいなぁと思わずつぶやいた。</p>'
          + '<table><tr><td>Notice</td></tr><tr><td>First cell</td><td>Second cell</td></tr></table><p>After the table.</p>',
      ),
      'Images/page1.jpg': picture(600, 900, 'Page', '#8f2a4d', 'jpeg'),
      'Images/page2.svg': drawing,
    },
  });
}

/** An EPUB of one chapter of about `bytes` of short paragraphs, one line each. */
export function longChapterEpub(bytes) {
  const paragraph = (i) => `<p>Short paragraph ${i} of the one long chapter.</p>\n`;
  const count = Math.ceil(bytes / paragraph(100000).length);
  return zipOf(bookEntries({ title: 'One Long Chapter', items: [['c1', 'one.xhtml', 'application/xhtml+xml']], spine: ['c1'], files: { 'one.xhtml': xhtml(Array.from({ length: count }, (_, i) => paragraph(i)).join('')) } }));
}
