// The work the engine does on one PDF.js document: opening it, rendering a
// page into a canvas and encoding it as JPEG, and reading a page's words.
// It runs where the document lives: in the engine's worker in the web view,
// in the same thread outside a browser (tests, benchmarks).
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pdfWorkerURL } from './pdf-worker-url.js';
import { withSmallerJpegs } from './large-jpegs.js';
import { withSmallerMasks } from './large-masks.js';
import { canvasSize, dominantPageSize, fitRect, pagesForSize, thumbnailLongSide } from './page-geometry.js';
import { fontFlags } from './word-boxes.js';
import { pageWordBoxes } from './page-words.js';
import { annotationItems } from './annotation-text.js';
import { appearanceItems } from './appearance-text.js';
import { readDrawnItems, readTextItems } from './text-items.js';
import { readType1Encodings } from './type1-encodings.js';
import { textlessContext } from './textless-context.js';
import { openAttachmentEncryption } from './attachment-encryption.js';
import { withRebuiltPageTree } from './page-tree-repair.js';
import { withoutResourceCycles } from './resource-cycles.js';
import { emptyPasswordAsGiven, openWithEmptyOwnerPassword, withQuickEmptyPasswordCheck } from './empty-owner-password.js';
import { withRebuiltXref } from './xref-repair.js';
import { fileText } from './pdf-syntax.js';
import { startOfLastXref } from './page-tree-repair.js';
import { DamagedFileError, NoPagesError, PageUndrawableError, PasswordError, WordsUnreadableError, engineErrors } from './engine-errors.js';

pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerURL;

const jpegQuality = 0.85;
/** How long the page used last keeps what PDF.js made of it, in milliseconds. */
const keptPageTime = 1500;

/**
 * Options PDF.js opens every document with. The fonts' extra properties
 * carry their encodings, through which glyphs without a Unicode map are read.
 * PDF.js's WebAssembly decoders (JBIG2 and CCITT, JPEG 2000, and colour
 * management where PDF.js fetches its own data) and its colour profile come
 * from the application's assets as well.
 */
export const documentOptions = Object.freeze({
  cMapUrl: '/pdfjs/cmaps/',
  cMapPacked: true,
  standardFontDataUrl: '/pdfjs/standard_fonts/',
  wasmUrl: '/pdfjs/wasm/',
  iccUrl: '/pdfjs/iccs/',
  isEvalSupported: false,
  useSystemFonts: true,
  fontExtraProperties: true,
});

/**
 * How large a page image is: `longSide` pixels on its long side, or `width`
 * pixels wide at the page's own proportions (thumbnails).
 * @typedef {{longSide: number} | {width: number}} ImageSizing
 */

/**
 * Answers the whole file once more, as a fresh array of its own: PDF.js takes
 * over the bytes of every try.
 * @typedef {() => Promise<Uint8Array>} FileAgain
 */

/**
 * Opens a PDF document and finds its book page.
 * @param {Uint8Array} data the whole file (handed over to PDF.js)
 * @param {import('./canvas-kit.js').CanvasKit} kit
 * @param {object} [options] replaces entries of `documentOptions`
 * @param {FileAgain | null} [fileAgain] the file for one more try when the first one fails: over a page tree
 *   rebuilt from the file's page objects, as a damaged file may need, or with the empty password as the
 *   owner's; none when not given
 * @returns {Promise<DocumentPages>} fails with "This PDF is protected by a password.",
 *   "This file is not a valid PDF or is damaged." or "This PDF has no pages."
 */
export async function openDocument(data, kit, options = {}, fileAgain = null) {
  openAttachmentEncryption(data);
  // Whether PDF.js must rebuild the table of a file that gives none, as
  // one cut short does: asked before PDF.js takes the bytes over.
  const tableless = startOfLastXref(fileText(data.subarray(-1024)), data.length) === null;
  try {
    return await openPages(data, kit, options, fileAgain, tableless);
  } catch (error) {
    // Most files open at the first try, so the file is read again only now
    // rather than copied before every opening.
    const damaged = error instanceof DamagedFileError;
    if (!fileAgain || (!damaged && !(error instanceof PasswordError))) throw error;
    // The new tree's table lists only what it adds; a file that had none
    // of its own gets one PDF.js rebuilds over every object.
    const withTree = async (copy) => {
      const tree = await withRebuiltPageTree(copy);
      return tree && tableless ? withRebuiltXref(tree) : tree;
    };
    let retry;
    try {
      const copy = await fileAgain();
      openAttachmentEncryption(copy);
      const rebuilt = damaged ? await withTree(copy) : null;
      retry = rebuilt ? { data: rebuilt, options } : damaged ? null : await withEmptyOwnerPassword(copy, options);
    } catch {
      throw error;
    }
    if (!retry) throw error;
    // A page that fails later is tried again over the same mended file.
    const again = damaged ? async () => withTree(await fileAgain()) : fileAgain;
    return openPages(retry.data, kit, retry.options, again, tableless).catch(() => {
      throw error;
    });
  }
}

/** The file and options that try the empty password as the owner's. */
async function withEmptyOwnerPassword(data, options) {
  if (await openWithEmptyOwnerPassword(data)) return { data, options };
  return { data, options: { ...options, password: emptyPasswordAsGiven } };
}

/** Opens the file in PDF.js; fails with `PasswordError` or `DamagedFileError`. */
async function openedDocument(file, options) {
  // A page drawing a loop of forms and patterns would never finish: the
  // loop is broken before PDF.js reads the file.
  const unlooped = (await withoutResourceCycles(file).catch(() => null)) ?? file;
  const unmasked = (await withSmallerMasks(unlooped).catch(() => null)) ?? unlooped;
  const data = withSmallerJpegs(unmasked) ?? unmasked;
  await withQuickEmptyPasswordCheck(data).catch(() => false);
  const task = pdfjs.getDocument({ ...documentOptions, ...options, data });
  try {
    return await task.promise;
  } catch (error) {
    task.destroy().catch(() => {});
    if (error?.name === 'PasswordException') throw new PasswordError();
    throw new DamagedFileError();
  }
}

async function openPages(file, kit, options, fileAgain, tableless) {
  const doc = await openedDocument(file, options);
  if (doc.numPages < 1) {
    await doc.destroy().catch(() => {});
    throw new NoPagesError();
  }
  // A page PDF.js cannot read fails alone when it is drawn, as in any
  // reader; only a document none of whose first pages can be read is refused.
  const sizes = [];
  const pages = [];
  for (let number = 1; number <= Math.min(doc.numPages, pagesForSize); number += 1) {
    try {
      const page = await doc.getPage(number);
      const { width, height } = page.getViewport({ scale: 1 });
      if (width > 0 && height > 0) sizes.push({ width, height });
      pages.push(page);
    } catch {
      // Left out of the book page's size.
    }
  }
  // Of a file without a table PDF.js finds whatever pages are left; when
  // none of them draws anything, what was found is no book.
  if (sizes.length === 0 || (tableless && !(await anyPageDraws(pages)))) {
    await doc.destroy().catch(() => {});
    throw new DamagedFileError();
  }
  return new DocumentPages(doc, dominantPageSize(sizes), kit, { options, fileAgain });
}

/** Operations that draw nothing by themselves. */
const settingOnly = new Set([pdfjs.OPS.dependency, pdfjs.OPS.save, pdfjs.OPS.restore, pdfjs.OPS.transform]);

/** Whether any of the pages draws anything at all. */
async function anyPageDraws(pages) {
  for (const page of pages) {
    try {
      const { fnArray } = await page.getOperatorList();
      if (fnArray.some((op) => !settingOnly.has(op))) return true;
    } catch {
      // Draws nothing.
    } finally {
      page.cleanup();
    }
  }
  return false;
}

/** Whether an annotation draws an appearance of its own whose text PDF.js does not read. */
function readFromDrawing(annotation) {
  return Boolean(annotation.hasAppearance) && !Array.isArray(annotation.textContent) && !annotation.hidden && !annotation.noView && typeof annotation.id === 'string';
}

/** Whether an annotation is a text field or a choice with a value and no appearance of its own. */
function drawnFromValue(annotation) {
  if (annotation.subtype !== 'Widget' || annotation.hasAppearance || annotation.hidden || annotation.noView) return false;
  const { fieldType, fieldValue } = annotation;
  if (fieldType === 'Tx') return typeof fieldValue === 'string' && fieldValue !== '' && !annotation.password;
  if (fieldType !== 'Ch') return false;
  // A list box shows its entries whether any is chosen or not.
  if (!annotation.combo) return Array.isArray(annotation.options) && annotation.options.length > 0;
  return Array.isArray(fieldValue) ? fieldValue.length > 0 : typeof fieldValue === 'string' && fieldValue !== '';
}

/**
 * Whether PDF.js failed on the file's structure: an object not where the
 * cross-reference table says, or syntax (a stream's framing) it cannot
 * read. Such a page may draw over a table PDF.js rebuilds itself.
 */
function isStructureFault(error) {
  const kind = String(error?.details ?? '').split(':', 1)[0];
  return ['XRefEntryException', 'XRefParseException', 'FormatError'].includes(kind);
}

/**
 * A page's text items and font styles. Read from the stream by hand: the
 * web view's streams cannot be iterated with for await.
 *
 * PDF.js would break ligatures up before it turns right-to-left text into
 * reading order, so that the two letters of an Arabic ligature come out
 * swapped; they are broken up here after it, in the same way.
 */
async function readTextContent(page) {
  const reader = page.streamTextContent({ disableNormalization: true }).getReader();
  const content = { items: [], styles: Object.create(null) };
  for (;;) {
    let read;
    try {
      read = await reader.read();
    } catch (error) {
      // A text stream broken part of the way keeps what was read before.
      if (content.items.some((item) => typeof item.str === 'string' && item.str.trim())) return content;
      throw error;
    }
    const { value, done } = read;
    if (done) return content;
    Object.assign(content.styles, value.styles);
    for (const item of value.items) content.items.push(typeof item.str === 'string' ? { ...item, str: pdfjs.normalizeUnicode(item.str) } : item);
  }
}

/** One opened PDF.js document and what is rendered and read from it. Page indices are 0-based. */
export class DocumentPages {
  /** @type {any} the PDF.js document */
  doc;
  /** @type {number} */
  pageCount;
  /** @type {import('./page-geometry.js').PageSize} the book page */
  pageSize;

  #kit;
  #measuring = null;
  /** @type {Promise<Map<string, string[]>> | null} */
  #type1Encodings = null;
  #options;
  /** @type {FileAgain | null} */
  #fileAgain;
  /** @type {Promise<any> | null} the document opened again over a rebuilt table, once a page needed it */
  #rebuilt = null;
  /** Whether PDF.js failed to draw form fields from their values, so that they are drawn as the file has them. */
  #valuesUndrawable = false;
  /** @type {Set<number>} pages drawn or read only over the rebuilt table */
  #needRebuilt = new Set();
  /** @type {{doc: any, index: number, page: any} | null} the page used last, kept for a moment */
  #kept = null;
  #keptTimer = undefined;

  /**
   * @param {any} doc
   * @param {import('./page-geometry.js').PageSize} pageSize
   * @param {import('./canvas-kit.js').CanvasKit} kit
   * @param {{options?: object, fileAgain?: FileAgain | null}} [again] what opens the file once more for a page
   *   that fails on the file's structure
   */
  constructor(doc, pageSize, kit, { options = {}, fileAgain = null } = {}) {
    this.doc = doc;
    this.pageCount = doc.numPages;
    this.pageSize = pageSize;
    this.#kit = kit;
    this.#options = options;
    this.#fileAgain = fileAgain;
  }

  /**
   * Runs `use` on a page. A page that fails on the file's structure is tried
   * once more in the document opened again over a rebuilt table; a failure
   * that stays becomes `Failure`, whose text the user reads, while PDF.js's
   * own words go to the console.
   * @template T
   * @param {number} index
   * @param {(page: any) => Promise<T>} use
   * @param {new () => Error} Failure
   * @returns {Promise<T>}
   */
  async #onPage(index, use, Failure) {
    let failure;
    if (!this.#needRebuilt.has(index)) {
      try {
        return await this.#useKept(this.doc, index, use);
      } catch (error) {
        failure = error;
      }
    }
    if (this.#needRebuilt.has(index) || isStructureFault(failure)) {
      const rebuilt = await this.#rebuiltDocument();
      if (rebuilt && index < rebuilt.numPages) {
        try {
          const answer = await this.#useKept(rebuilt, index, use);
          // Its words, thumbnail and cover come from there too: the
          // damage need not fail each of them.
          this.#needRebuilt.add(index);
          return answer;
        } catch (error) {
          failure = error;
        }
      }
    }
    if (failure?.name === 'CancelledError' || engineErrors.some((type) => failure instanceof type)) throw failure;
    console.warn(`Page ${index + 1}:`, failure);
    throw new Failure();
  }

  /**
   * Form fields without an appearance of their own are drawn from their
   * values, as they are read: PDF.js draws such a field only when it is
   * given the value to draw.
   * @returns {Promise<number>} the annotation mode to draw the page in
   */
  async #valuesToDraw(page) {
    const annotations = await Promise.resolve()
      .then(() => page.getAnnotations())
      .catch(() => []);
    const bare = annotations.filter(drawnFromValue);
    if (bare.length === 0 || this.#valuesUndrawable) return pdfjs.AnnotationMode.ENABLE;
    for (const { id, fieldValue } of bare) if (this.doc.annotationStorage.getRawValue(id) === undefined) this.doc.annotationStorage.setValue(id, { value: fieldValue ?? [] });
    return pdfjs.AnnotationMode.ENABLE_STORAGE;
  }

  #rebuiltDocument() {
    this.#rebuilt ??= (async () => {
      if (!this.#fileAgain) return null;
      return openedDocument(withRebuiltXref(await this.#fileAgain()), this.#options);
    })().catch(() => null);
    return this.#rebuilt;
  }

  /**
   * Renders a page into a white canvas and answers it as JPEG.
   * @param {number} index
   * @param {ImageSizing} sizing
   * @param {{width: number, height: number} | null} fitSize the box the page is fitted into, or its own size
   * @param {boolean} [withoutText] leaves out the text drawn as text
   * @returns {Promise<Blob>} fails with `PageUndrawableError` when the page cannot be drawn
   */
  render(index, sizing, fitSize, withoutText = false) {
    return this.#onPage(index, (page) => this.#render(page, sizing, fitSize, withoutText), PageUndrawableError);
  }

  async #render(page, sizing, fitSize, withoutText) {
    const own = page.getViewport({ scale: 1 });
    const target = fitSize ?? own;
    const size = canvasSize(target, 'width' in sizing ? thumbnailLongSide(own, sizing.width) : sizing.longSide);
    const canvas = this.#kit.createCanvas(size.width, size.height);
    try {
      const context = this.#kit.drawingContext?.(canvas) ?? canvas.getContext('2d', { alpha: false });
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, size.width, size.height);
      const place = fitRect(own, target);
      const scale = (place.width * size.width) / own.width;
      const draw = (annotationMode) =>
        page.render({
          annotationMode,
          canvas: null,
          canvasContext: withoutText ? textlessContext(context) : context,
          viewport: page.getViewport({ scale }),
          transform: [1, 0, 0, 1, place.x * size.width, place.y * size.height],
          background: '#ffffff',
        }).promise;
      const annotationMode = await this.#valuesToDraw(page);
      try {
        await draw(annotationMode);
      } catch (error) {
        if (annotationMode === pdfjs.AnnotationMode.ENABLE) throw error;
        // Fields PDF.js cannot draw from their values are left as the file
        // has them, and their values out of the page's words.
        console.warn('Form fields drawn without their values:', error);
        this.#valuesUndrawable = true;
        context.fillStyle = '#ffffff';
        context.fillRect(0, 0, size.width, size.height);
        await draw(pdfjs.AnnotationMode.ENABLE);
      }
      const blob = await this.#kit.toJPEG(canvas, jpegQuality);
      if (!blob) throw new Error('render failed');
      return blob;
    } finally {
      this.#kit.release(canvas);
    }
  }

  /**
   * The page's words with their boxes and styles, in the book page's fractions.
   * @param {number} index
   * @returns {Promise<import('./word-boxes.js').WordBox[]>} fails with `WordsUnreadableError` when no text of the
   *   page can be read
   */
  words(index) {
    return this.#onPage(index, (page) => this.#words(page), WordsUnreadableError);
  }

  async #words(page) {
    const viewport = page.getViewport({ scale: 1 });
    const content = await readTextContent(page);
    // Loads the page's fonts, so that their descriptions can be read below;
    // a page without text has none to load, and its images are not decoded
    // once more for nothing.
    // Form fields and notes draw their text through appearance streams,
    // which the text content leaves out. Annotations that cannot be read
    // leave the page's own words as they are.
    const annotations = await Promise.resolve()
      .then(() => page.getAnnotations())
      .catch(() => []);
    // PDF.js reads the text of some appearances itself; the others are read
    // from the page's drawing.
    const fromDrawing = new Set(annotations.filter(readFromDrawing).map((annotation) => annotation.id));
    const opList =
      content.items.some((item) => typeof item.str === 'string') || fromDrawing.size
        ? await page.getOperatorList().catch(() => null)
        : null;
    const appearances = opList && fromDrawing.size ? appearanceItems(opList, pdfjs.OPS, (id) => fromDrawing.has(id)) : new Map();
    const place = fitRect(viewport, this.pageSize);
    const { items, fonts } = await readTextItems(page, content.items, () => this.#programEncodings());
    const measure = (text, sizePx, family) => this.#measureText(text, sizePx, family);
    const drawn = readDrawnItems(
      page,
      annotations
        .filter((annotation) => !(this.#valuesUndrawable && drawnFromValue(annotation)))
        .flatMap((annotation) => appearances.get(annotation.id) ?? annotationItems(annotation, (text, size) => measure(text, size, 'sans-serif'))),
    );
    const fontOf = (item) =>
      item.annotationFont
        ? { flags: fontFlags(item.annotationFont), family: undefined, spaceWidth: null }
        : { ...fonts.get(item.fontName), family: content.styles[item.fontName]?.fontFamily };
    return pageWordBoxes([...items, ...drawn], { viewport, place }, fontOf, measure);
  }

  /**
   * Runs `use` on a page of `doc`. The page last used keeps what PDF.js made
   * of it (its drawing, its decoded images) for a moment: its thumbnail and
   * cover are asked right after its image, and a large image is then not
   * decoded again for each of them. It is released when another page is
   * used or once the moment has passed.
   */
  async #useKept(doc, index, use) {
    clearTimeout(this.#keptTimer);
    if (this.#kept && (this.#kept.doc !== doc || this.#kept.index !== index)) this.#releaseKept();
    const page = this.#kept?.page ?? (await doc.getPage(index + 1));
    this.#kept = { doc, index, page };
    try {
      return await use(page);
    } finally {
      clearTimeout(this.#keptTimer);
      this.#keptTimer = setTimeout(() => this.#releaseKept(), keptPageTime);
    }
  }

  #releaseKept() {
    clearTimeout(this.#keptTimer);
    this.#kept?.page.cleanup();
    this.#kept = null;
  }

  /** Ends the document and its PDF.js worker. */
  destroy() {
    this.#releaseKept();
    const rebuilt = this.#rebuilt?.then((doc) => doc?.destroy()).catch(() => {});
    return Promise.all([this.doc.destroy().catch(() => {}), rebuilt]);
  }

  #measureText(text, sizePx, family) {
    if (!this.#measuring) this.#measuring = this.#kit.createCanvas(1, 1).getContext('2d');
    this.#measuring.font = `${sizePx}px ${family}`;
    return this.#measuring.measureText(text).width;
  }

  /** The built-in encodings of the document's Type 1 programs, read once from the file. */
  #programEncodings() {
    this.#type1Encodings ??= this.doc
      .getData()
      .then((bytes) => readType1Encodings(bytes))
      .catch(() => new Map());
    return this.#type1Encodings;
  }
}
