// Lays an EPUB book out anew as a PDF of small pages: the cover on a page of
// its own, then every chapter of the reading order from a new page, in
// justified text with the book's pictures fitted to the page.
//
// The archive is outside input. It is read in memory only: references are
// looked up among its own entries (".." never leaves its root, and nothing is
// ever fetched, so pictures and style sheets on the network stay out), every
// entry is read with a bound, and the whole book has limits on what it may
// make us read, decode and lay out. Breaking a limit fails like a damaged file.
import { readEntryBounded } from './comic-pages.js';
import { loadJSZip, yieldToInterface } from './libraries.js';
import { embedPictures, pictureLoader, platformDecode, svgReference, unwrapSvgPictures } from './epub-pictures.js';
import { unwrapInnerLinks } from './inner-links.js';
import { namedStylesHold, sizeDrawings } from './pdfmake-kit.js';
import { chapterSlices, sliceMarkup, turnMarkup } from './chapter-slices.js';
import { keptInlinePicture } from './inline-pictures.js';
import { refuseDeclaredEntities, withoutDeclaredEntities } from './xml-declarations.js';
import { ConversionError } from './file-kinds.js';

export { maxPictures, maxPicturePixels } from './epub-pictures.js';

export const epubPageSize = Object.freeze({ width: 420, height: 595 });
/** left, top, right, bottom */
export const epubMargins = Object.freeze([42, 46, 42, 50]);
/** The text box less 24 points of height: the room a picture gets. */
export const pictureBox = Object.freeze([336, 475]);

export const maxEntryBytes = 128 * 1024 * 1024;
export const maxBookBytes = 512 * 1024 * 1024;
export const maxMarkupBytes = 64 * 1024 * 1024;
export const maxChapters = 5000;

const damaged = 'This EPUB file is damaged.';
const nothing = 'There is nothing to read in this EPUB.';
const removedElements = ['script', 'style', 'link', 'meta', 'iframe', 'object', 'embed', 'audio', 'video', 'noscript'];
const xhtmlNS = 'http://www.w3.org/1999/xhtml';

const styles = {
  'html-h1': { fontSize: 19, bold: true, alignment: 'center', margin: [0, 24, 0, 14] },
  'html-h2': { fontSize: 15.5, bold: true, alignment: 'center', margin: [0, 18, 0, 10] },
  'html-h3': { fontSize: 13, bold: true, margin: [0, 12, 0, 6] },
  'html-p': { margin: [0, 0, 0, 7] },
  'html-blockquote': { italics: true, margin: [16, 4, 16, 8] },
};
const defaultStyle = { font: 'Roboto', fontSize: 11, lineHeight: 1.35, color: '#1a1a1a', alignment: 'justify' };

/** The folder of an archive path: up to and including its last "/". */
export function folderOf(path) {
  return path.slice(0, path.lastIndexOf('/') + 1);
}

/**
 * The archive path a reference names from a folder. The fragment is dropped
 * and percent-escapes decoded (a malformed one throws); ".." stops at the root.
 * @param {string} folder
 * @param {string} reference
 */
export function resolveHref(folder, reference) {
  const hash = reference.indexOf('#');
  const decoded = decodeURIComponent(hash < 0 ? reference : reference.slice(0, hash));
  const segments = decoded.startsWith('/') ? [] : folder.split('/').filter(Boolean);
  for (const segment of decoded.split('/')) {
    if (segment === '..') segments.pop();
    else if (segment && segment !== '.') segments.push(segment);
  }
  return segments.join('/');
}

/**
 * Sets every picture of pdfmake content to fit the picture box, centred.
 * @param {any} content changed in place
 * @param {number[]} [box] the room, [width, height]: the picture box at the top
 */
export function fitImages(content, box = pictureBox) {
  if (Array.isArray(content)) {
    for (const item of content) fitImages(item, box);
  } else if (content && typeof content === 'object') {
    if (content.image !== undefined) {
      delete content.width;
      delete content.height;
      content.fit = [...box];
      content.alignment = 'center';
      content.margin = [0, 6, 0, 6];
    }
    // A picture in a table gets its column's share of the width: fitted to
    // the whole text box, a row of small pictures would push the row's text
    // off the page.
    const columns = Array.isArray(content.table?.body) ? Math.max(1, ...content.table.body.map((row) => (Array.isArray(row) ? row.length : 1))) : 1;
    const inner = columns > 1 ? [Math.floor((box[0] / columns) * 100) / 100, box[1]] : box;
    for (const key of ['stack', 'columns', 'text', 'ul', 'ol', 'table', 'body']) {
      if (content[key] && typeof content[key] === 'object') fitImages(content[key], key === 'table' ? inner : box);
    }
  }
  return content;
}

/**
 * One conversion's reads from the archive, within the book's limits. An entry
 * whose claimed size passes what is left is refused before it is inflated;
 * one that expands beyond its claim is stopped while it is read.
 */
function archiveReader(archive, { entryBytes, markupBytes }) {
  let read = 0;
  let markup = 0;
  async function bytes(path, limit = entryBytes) {
    const entry = archive.file(path);
    if (!entry) return null;
    const bound = Math.min(limit, maxBookBytes - read);
    if ((entry._data?.uncompressedSize ?? 0) > bound || bound <= 0) {
      throw new Error('the book asks for more than may be read');
    }
    const data = await readEntryBounded(entry, bound);
    read += data.length;
    return data;
  }
  return {
    bytes,
    /** UTF-8 text; `isMarkup` counts it against what may be laid out. */
    async text(path, isMarkup = false) {
      const data = await bytes(path, isMarkup ? Math.min(entryBytes, markupBytes - markup) : entryBytes);
      if (data === null) return null;
      if (isMarkup) markup += data.length;
      return new TextDecoder().decode(data);
    },
  };
}

const byName = (node, name) => [...node.getElementsByTagNameNS('*', name)];
const first = (node, name) => node.getElementsByTagNameNS('*', name)[0] ?? null;

/** The container, package and drawings: XML that declares entities is refused. */
function parseXml(window, text) {
  return new window.DOMParser().parseFromString(refuseDeclaredEntities(text), 'application/xml');
}

/** The package document's manifest, title, reading order and cover item. */
function readPackage(opf, opfPath) {
  const folder = folderOf(opfPath);
  const manifest = new Map();
  for (const item of byName(opf, 'item')) {
    const id = item.getAttribute('id');
    const href = item.getAttribute('href');
    if (id === null || href === null || manifest.has(id)) continue;
    manifest.set(id, {
      path: resolveHref(folder, href),
      mediaType: item.getAttribute('media-type') ?? '',
      properties: item.getAttribute('properties') ?? '',
    });
  }
  const title = first(opf, 'title')?.textContent.trim() || null;
  const chapters = [];
  for (const itemref of byName(opf, 'itemref')) {
    const item = manifest.get(itemref.getAttribute('idref'));
    if (!item) continue;
    if (item.mediaType.includes('html') || /\.(x?html?|xhtm)$/i.test(item.path)) chapters.push(item);
    else if (isPicturePage(item)) chapters.push({ ...item, picture: true });
    if (chapters.length > maxChapters) throw new Error('the reading order is longer than may be laid out');
  }
  let cover = [...manifest.values()].find((item) => item.properties.split(/\s+/).includes('cover-image'));
  if (!cover) {
    const meta = byName(opf, 'meta').find((element) => element.getAttribute('name') === 'cover');
    cover = meta ? manifest.get(meta.getAttribute('content')) : undefined;
  }
  return { title, chapters, cover: cover ?? null };
}

/**
 * Whether a spine item is a page that is one picture, as comics and books laid
 * out page by page have them: a JPEG, PNG, GIF or WebP image, or an SVG drawing.
 */
function isPicturePage(item) {
  return /^image\/(jpeg|png|gif|webp|svg\+xml)$/i.test(item.mediaType.trim());
}

/** A picture set to fill the room a picture gets, centred. */
const pictureNode = (image) => ({ image: image.url, fit: [...pictureBox], alignment: 'center', margin: [0, 6, 0, 6] });

const drawingElements = ['path', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'text', 'use'];

/**
 * A spine item that is a picture as the content of its page, or null when it
 * cannot be shown. An SVG page that only wraps pictures shows the first of
 * them; any other is drawn as it is, without its scripts and without pictures
 * that are not inline, so that nothing is fetched.
 */
async function picturePage(chapter, { window, reader, loadEpubImage }) {
  if (!/svg/i.test(chapter.mediaType)) {
    const image = await loadEpubImage(chapter.path);
    return image ? [pictureNode(image)] : null;
  }
  const text = await reader.text(chapter.path, true);
  if (!text) return null;
  const drawing = parseXml(window, text);
  const root = drawing.documentElement;
  if (first(drawing, 'parsererror') || root?.localName !== 'svg') return null;
  const pictures = byName(root, 'image');
  if (pictures.length && !drawingElements.some((name) => first(root, name))) {
    const reference = svgReference(pictures[0]);
    let path = null;
    try {
      path = reference === null ? null : resolveHref(folderOf(chapter.path), reference);
    } catch {
      path = null;
    }
    const image = path === null ? null : await loadEpubImage(path);
    return image ? [pictureNode(image)] : null;
  }
  for (const name of ['script', 'foreignObject']) for (const element of byName(root, name)) element.remove();
  for (const picture of pictures) {
    const kept = keptInlinePicture(svgReference(picture) ?? '');
    if (kept === null) picture.remove();
    else if (kept !== svgReference(picture)) picture.setAttributeNS('http://www.w3.org/1999/xlink', 'xlink:href', kept);
  }
  sizeDrawings([root]);
  return [{ svg: plainSvgMarkup(root), fit: [...pictureBox], alignment: 'center', margin: [0, 6, 0, 6] }];
}

const svgNS = 'http://www.w3.org/2000/svg';
const escapeMarkup = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/**
 * A drawing written out as the layout's SVG reader takes it: SVG elements
 * without a prefix (a drawing may name its own namespace "svg:"), attributes
 * with XLink and XML ones kept under their usual prefixes; elements of other
 * namespaces, such as a drawing program's metadata, are left out.
 */
function plainSvgMarkup(root) {
  const write = (node) => {
    if (node.nodeType === 3 || node.nodeType === 4) return escapeMarkup(node.data);
    if (node.nodeType !== 1 || node.namespaceURI !== svgNS) return '';
    let markup = `<${node.localName}`;
    if (node === root) markup += ` xmlns="${svgNS}" xmlns:xlink="http://www.w3.org/1999/xlink"`;
    for (const attribute of node.attributes) {
      let name = null;
      if (attribute.namespaceURI === null) name = attribute.localName;
      else if (attribute.namespaceURI === 'http://www.w3.org/1999/xlink') name = `xlink:${attribute.localName}`;
      else if (attribute.namespaceURI === 'http://www.w3.org/XML/1998/namespace') name = `xml:${attribute.localName}`;
      if (name !== null) markup += ` ${name}="${escapeMarkup(attribute.value)}"`;
    }
    return `${markup}>${[...node.childNodes].map(write).join('')}</${node.localName}>`;
  };
  return write(root);
}

/** The cover scaled, up or down, to the whole page and centred on it. */
function coverPage(image) {
  const { width, height } = epubPageSize;
  const m = Math.min(width / image.width, height / image.height);
  const w = image.width * m;
  const h = image.height * m;
  return [
    { image: image.url, width: w, height: h, absolutePosition: { x: (width - w) / 2, y: (height - h) / 2 } },
    { text: ' ', fontSize: 1 },
  ];
}

/**
 * A copy of a tree whose elements have no namespace, its elements put in the
 * XHTML one: a chapter that leaves out its namespace is still XHTML, and only
 * XHTML elements are written back with end tags (`<a id="x"/>` read as HTML
 * would hold the rest of the chapter).
 */
function inXhtml(document, node) {
  if (node.nodeType !== 1) return document.importNode(node, false);
  if (node.namespaceURI !== null) return document.importNode(node, true);
  const element = document.createElementNS(xhtmlNS, node.localName);
  for (const attribute of node.attributes) {
    if (attribute.namespaceURI === null) element.setAttribute(attribute.name, attribute.value);
    else element.setAttributeNS(attribute.namespaceURI, attribute.name, attribute.value);
  }
  for (const child of node.childNodes) element.append(inXhtml(document, child));
  return element;
}

/** A chapter's body, parsed as XHTML or, when that fails, as HTML. */
function chapterBody(window, text) {
  const parser = new window.DOMParser();
  let document = parser.parseFromString(text, 'application/xhtml+xml');
  if (first(document, 'parsererror')) document = parser.parseFromString(text, 'text/html');
  const body = first(document, 'body');
  if (!body || body.namespaceURI !== null) return body;
  const xhtml = document.implementation.createDocument(xhtmlNS, 'html', null);
  return xhtml.documentElement.appendChild(inXhtml(xhtml, body));
}

function removeTextNodes(body) {
  const walker = body.ownerDocument.createTreeWalker(body, 4 /* NodeFilter.SHOW_TEXT */);
  const texts = [];
  while (walker.nextNode()) texts.push(walker.currentNode);
  for (const text of texts) text.remove();
}

/** A chapter as pdfmake content, or null when it has nothing to show. */
async function chapterContent(text, chapter, { window, htmlToPdfmake, loadEpubImage, decode }) {
  const body = chapterBody(window, text);
  if (!body) return null;
  for (const name of removedElements) for (const element of byName(body, name)) element.remove();
  unwrapInnerLinks(body);
  unwrapSvgPictures(body);
  await embedPictures(body, folderOf(chapter.path), { loadEpubImage, decode, resolve: resolveHref });
  sizeDrawings(byName(body, 'svg'));
  if (!/\S/.test(body.textContent)) {
    if (!first(body, 'img')) return null;
    removeTextNodes(body);
  }
  const markup = new window.XMLSerializer()
    .serializeToString(body)
    .replace(/^<body[^>]*>/, '')
    .replace(/<\/body>$/, '');
  let content;
  try {
    content = htmlToPdfmake(markup, { imagesByReference: false, removeExtraBlanks: true, defaultStyles: namedStylesHold, window });
  } catch {
    content = htmlToPdfmake(body.textContent.replace(/\s+/g, ' '), { window });
  }
  return fitImages(content);
}

/**
 * How much of a book is laid out as one document: a book is laid out in
 * parts of about this much chapter markup, each from a new page, and the
 * parts are joined at the end. One document for a whole long book holds every
 * node of it in memory at once and keeps the layout busy for many minutes
 * without a word; parts keep memory bounded, and the layout of one part runs
 * while the next is read. A novel is one part: each part costs the layout a
 * start of its own (its fonts read anew), which smaller parts would pay often.
 */
export const partMarkup = 2 * 1024 * 1024;
/**
 * The markup of a part that goes on with a long chapter's slices: a part is
 * copied to the layout in one piece on the page's thread, which for a part of
 * one chapter's thousands of paragraphs holds the interface for seconds.
 */
export const slicedPartMarkup = 256 * 1024;
/** What a page of a picture weighs against chapter markup. */
const pictureWeight = 16 * 1024;

/** Joins the parts of a book where no other way is given, as in the tests. */
const joinedHere = (pdfs) => import('./pdf-layout.js').then(({ joinPdfs }) => joinPdfs(pdfs));

/**
 * The layout of a book in parts. Chapters are added in order; a part is
 * handed to the layout once it is full, and at most `slots` parts are laid
 * out (side by side where the layout has that many workers) while the next is
 * gathered.
 */
function partLayout({ renderPdf, joinPdfs, definition, limit, slots }) {
  const parts = [];
  let content = [];
  let weight = 0;
  let added = false;
  async function send() {
    if (content.length === 0) return;
    const part = renderPdf(definition(content));
    // Its failure is met when it is awaited; until then it is only held.
    part.catch(() => {});
    parts.push(part);
    content = [];
    weight = 0;
    if (parts.length > slots) await parts[parts.length - 1 - slots];
  }
  return {
    get empty() {
      return !added;
    },
    /**
     * Adds a chapter's content (a list of nodes) that weighs `size`; with
     * `continues`, the next slice of the chapter before, which goes on on the
     * same page unless it begins a part.
     */
    async add(nodes, size, continues = false) {
      if (content.length && weight + size > (continues ? Math.min(limit, slicedPartMarkup) : limit)) await send();
      if (content.length && !continues) nodes[0].pageBreak = 'before';
      content.push(...nodes);
      weight += size;
      added = true;
    },
    /** The whole book's PDF, once every part is laid out; `onPart` (done, parts) follows all but the last. */
    async finish(onPart) {
      await send();
      const pdfs = [];
      for (const part of parts) {
        pdfs.push(await part);
        if (pdfs.length < parts.length) {
          onPart(pdfs.length, parts.length);
          // Most parts are laid out by now: each one's progress is shown in a turn of its own.
          await yieldToInterface();
        }
      }
      return pdfs.length === 1 ? pdfs[0] : joinPdfs(pdfs);
    },
  };
}

/**
 * Converts an EPUB book into a PDF.
 * @param {Uint8Array} bytes the archive
 * @param {object} tools
 * @param {(html: string, options: object) => any} tools.htmlToPdfmake html-to-pdfmake's converter
 * @param {(definition: object) => Promise<Uint8Array>} tools.renderPdf
 * @param {(pdfs: Uint8Array[]) => Promise<Uint8Array>} [tools.joinPdfs] joins the PDFs of a
 *   book laid out in parts (here, by default)
 * @param {number} [tools.layoutSlots] how many parts `renderPdf` lays out side by side (1 by default)
 * @param {(progress: number) => void} [tools.progress] 0..1
 * @param {Window} [tools.window] the parsers' window (the page's own by default)
 * @param {(bytes: Uint8Array) => Promise<{width: number, height: number, pngURL: () => string, close?: () => void}|null>} [tools.decodeImage]
 *   the image decoder (the platform's by default)
 * @param {{maxEntryBytes?: number, maxMarkupBytes?: number, partMarkup?: number}} [tools.limits] lower
 *   limits for one entry, for all chapters together and for the markup of one part of the layout;
 *   never above `maxEntryBytes`, `maxMarkupBytes` and `partMarkup`
 * @returns {Promise<{title: string|null, pdf: Uint8Array}>}
 */
export async function epubToPDF(bytes, { htmlToPdfmake, renderPdf, joinPdfs = joinedHere, layoutSlots = 1, progress = () => {}, window = globalThis.window, decodeImage, limits = {} }) {
  const JSZip = await loadJSZip();
  const archive = await JSZip.loadAsync(bytes);
  const reader = archiveReader(archive, {
    entryBytes: Math.min(maxEntryBytes, limits.maxEntryBytes ?? maxEntryBytes),
    markupBytes: Math.min(maxMarkupBytes, limits.maxMarkupBytes ?? maxMarkupBytes),
  });
  const decode = decodeImage ?? ((data) => platformDecode(data, window));
  const loadEpubImage = pictureLoader(reader, decode);

  const container = await reader.text('META-INF/container.xml');
  if (container === null) throw new ConversionError(damaged);
  const opfPath = first(parseXml(window, container), 'rootfile')?.getAttribute('full-path');
  const opfText = opfPath ? await reader.text(opfPath) : null;
  if (opfText === null) throw new ConversionError(damaged);
  const { title, chapters, cover } = readPackage(parseXml(window, opfText), opfPath);

  const firstText = chapters.length && !chapters[0].picture ? await reader.text(chapters[0].path, true) : null;
  const layout = partLayout({ renderPdf, joinPdfs, slots: Math.max(1, layoutSlots), limit: Math.min(partMarkup, limits.partMarkup ?? partMarkup), definition: (content) => ({ pageSize: { ...epubPageSize }, pageMargins: [...epubMargins], content, styles, defaultStyle }) });
  // A first page that is the cover picture itself, or shows it, is the cover page.
  const coverShown = cover !== null && chapters.length > 0 && (chapters[0].path === cover.path || (firstText ?? '').includes(cover.path.split('/').pop()));
  if (cover && cover.mediaType.startsWith('image/') && !coverShown) {
    const image = await loadEpubImage(cover.path);
    if (image) await layout.add(coverPage(image), pictureWeight);
  }

  /**
   * Lays out a chapter's markup: a long one slice by slice, each slice going on
   * where the one before ended, each converted piece by piece with a turn for
   * the interface after each piece.
   */
  async function addChapter(markup, chapter, onSlice) {
    const text = withoutDeclaredEntities(markup);
    const sliced = text.length > sliceMarkup;
    let continues = false;
    let read = 0;
    for (const slice of chapterSlices(text)) {
      const nodes = [];
      for (const piece of sliced ? chapterSlices(slice, turnMarkup, { deep: false }) : [slice]) {
        const content = await chapterContent(piece, chapter, { window, htmlToPdfmake, loadEpubImage, decode });
        if (content) nodes.push(...(Array.isArray(content) ? content : [content]));
        if (sliced) await yieldToInterface();
      }
      if (nodes.length) {
        await layout.add([{ stack: nodes }], sliced ? slice.length : text.length, continues);
        continues = true;
      }
      if (sliced) {
        read += slice.length;
        onSlice(Math.min(1, read / text.length));
      }
    }
  }

  const n = chapters.length;
  for (let i = 0; i < n; i++) {
    if (chapters[i].picture) {
      const page = await picturePage(chapters[i], { window, reader, loadEpubImage });
      if (page) await layout.add([{ stack: page }], pictureWeight);
    } else {
      const text = i === 0 ? firstText : await reader.text(chapters[i].path, true);
      if (text) await addChapter(text, chapters[i], (done) => progress((0.6 * (i + done)) / n));
    }
    progress((0.6 * (i + 1)) / n);
    await yieldToInterface();
  }
  if (layout.empty) throw new ConversionError(nothing);

  const pdf = await layout.finish((done, parts) => progress(0.6 + (0.4 * done) / parts));
  progress(1);
  return { title, pdf };
}
