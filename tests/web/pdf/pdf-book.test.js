import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PdfBook } from '../../../web/src/pdf/pdf-book.js';
import { DocumentPages } from '../../../web/src/pdf/document-pages.js';
import { jpegSize, nodeCanvasKit, openPdf, urlBytes } from '../support/node-pdf.js';
import { blankPages, noPages, passwordProtected, textPages } from '../support/pdf-fixtures.js';
import { CancelledError } from '../../../web/src/core/errors.js';
import { attachmentsEncrypted, codeZeroText, loopedPageTree } from '../support/hostile-pdfs.js';

const repeat = (count, size) => Array.from({ length: count }, () => size);

test('opening fails with the texts the user sees', async () => {
  const whole = await textPages([{ lines: [{ text: 'complete', x: 50, y: 700 }] }]);
  const cases = [
    ['password', await passwordProtected(), 'This PDF is protected by a password.'],
    ['a text file named .pdf', new TextEncoder().encode('Just some notes, not a PDF at all.\n'), 'This file is not a valid PDF or is damaged.'],
    ['truncated', whole.slice(0, 300), 'This file is not a valid PDF or is damaged.'],
    ['empty file', new Uint8Array(0), 'This file is not a valid PDF or is damaged.'],
    ['no pages', await noPages(), 'This PDF has no pages.'],
  ];
  for (const [name, bytes, message] of cases) await assert.rejects(openPdf(bytes), { message }, name);
});

test('the book page size comes from the first 24 pages', async () => {
  const cases = [
    ['mostly A4', [...repeat(20, [595, 842]), ...repeat(4, [612, 792])], { width: 595, height: 842 }],
    ['pages after the 24th do not count', [...repeat(12, [842, 595]), ...repeat(12, [595, 842]), ...repeat(10, [595, 842])], { width: 842, height: 595 }],
  ];
  for (const [name, sizes, expected] of cases) {
    const book = await openPdf(await blankPages(sizes));
    assert.deepEqual(book.pageSize, expected, name);
    assert.equal(book.pageCount, sizes.length);
    book.destroy();
  }
});

test('image sizes: page images, thumbnails at their own shape, covers in the book shape', async () => {
  const portrait = await openPdf(await blankPages([[612, 792], [842, 595]]));
  assert.deepEqual(jpegSize(await urlBytes(await portrait.thumbnailURL(0))), { width: 240, height: 311 });
  assert.deepEqual(jpegSize(await urlBytes(await portrait.thumbnailURL(1))), { width: 240, height: 170 });
  assert.deepEqual(jpegSize(await urlBytes(await portrait.pageURL(1))), { width: 1545, height: 2000 });
  portrait.destroy();
  const a4 = await openPdf(await blankPages([[595, 842]]));
  assert.deepEqual(jpegSize(await urlBytes(await a4.pageURL(0))), { width: 1413, height: 2000 });
  a4.destroy();
  const landscape = await openPdf(await blankPages([[842, 595]]));
  const cover = await landscape.cover();
  assert.ok(cover instanceof Uint8Array);
  assert.deepEqual(jpegSize(cover), { width: 420, height: 297 });
  assert.deepEqual(jpegSize(await landscape.cover(210)), { width: 210, height: 148 });
  landscape.destroy();
});

test('page images are made once and shared by waiting callers', async () => {
  const book = await openPdf(await blankPages([[200, 300]]));
  const [first, second] = [book.pageURL(0), book.pageURL(0)];
  assert.equal(first, second);
  const url = await first;
  assert.equal(await book.pageURL(0), url);
  assert.equal(await book.thumbnailURL(0, 100), await book.thumbnailURL(0, 50));
  book.destroy();
});

const knownText = [
  {
    size: [612, 792],
    lines: [
      { text: '  Hello  world ', x: 72, y: 700, size: 24, font: 'HelveticaBold' },
      { text: 'Quiet serif words', x: 72, y: 600, size: 12, font: 'TimesRomanItalic' },
      { text: 'code', x: 72, y: 500, size: 10, font: 'Courier' },
      { text: 'Up', x: 300, y: 300, size: 20, font: 'Helvetica', rotate: 90 },
    ],
  },
  { size: [842, 595], lines: [{ text: 'Wide page text', x: 20, y: 20, size: 30 }] },
];

test('word boxes carry the words, their places and their styles', async () => {
  const book = await openPdf(await textPages(knownText));
  const words = await book.words(0);
  assert.deepEqual(words.map((w) => w[4]), ['Hello', 'world', 'Quiet', 'serif', 'words', 'code', 'Up']);
  const [hello, world, quiet, serif, , code, up] = words;
  assert.equal(hello[5], world[5], 'words of one item share one style');
  assert.deepEqual(hello[5], { size: 0.0303, family: 'sans-serif', bold: true, italic: false });
  assert.deepEqual(quiet[5], { size: 0.0152, family: 'serif', bold: false, italic: true });
  assert.equal(serif[5], quiet[5]);
  assert.equal(code[5].family, 'monospace');
  // "Hello" starts after two spaces of Helvetica Bold at 24 pt (2 × 0.278 × 24).
  assert.ok(Math.abs(hello[0] * 612 - (72 + 13.3)) < 1, `x ${hello[0] * 612}`);
  // The box spans 0.82 of the size above the baseline and 0.18 below it.
  assert.ok(Math.abs(hello[1] * 792 - (792 - 700 - 0.82 * 24)) < 0.1);
  assert.ok(Math.abs(hello[3] * 792 - 24) < 0.1);
  assert.ok(world[0] > hello[0] + hello[2]);
  assert.ok(up[3] * 792 > up[2] * 612, 'rotated word is taller than wide');
  for (const box of words) {
    for (const value of box.slice(0, 4)) assert.equal(value, Math.round(value * 10000) / 10000);
  }
  assert.deepEqual(await book.words(0), words, 'the same list every time');
  book.destroy();
});

test('a landscape page in a portrait book: its words lie in the band of its image', async () => {
  const book = await openPdf(await textPages(knownText));
  // The page is 842 wide scaled to 612: its height covers 595 × 612 / 842 of 792.
  const height = (595 * (612 / 842)) / 792;
  const band = { top: (1 - height) / 2, bottom: (1 + height) / 2 };
  const words = await book.words(1);
  assert.deepEqual(words.map((w) => w[4]), ['Wide', 'page', 'text']);
  for (const [x, y, w, h] of words) {
    assert.ok(y >= band.top && y + h <= band.bottom, `y ${y} outside ${band.top}–${band.bottom}`);
    assert.ok(x > 0 && x + w < 1);
  }
  // x is a fraction of the whole book page width: 20 pt of 842 scaled into 612.
  assert.ok(Math.abs(words[0][0] - 20 / 842) < 0.002);
  assert.ok(Math.abs(words[0][5].size - (30 / 595) * height) < 0.0001);
  book.destroy();
});

test('an urgent word request overtakes the queue once, and later calls share it', async () => {
  const pages = Array.from({ length: 6 }, (_, i) => ({ lines: [{ text: `page ${i} words`, x: 50, y: 700 }] }));
  const book = await openPdf(await textPages(pages));
  const order = [];
  const track = (name, promise) => promise.then((value) => (order.push(name), value));
  const busy = track('image 0', book.pageURL(0));
  const ordinary = book.words(3);
  const other = track('words 5', book.words(5));
  const urgent = book.words(3, true);
  assert.notEqual(urgent, ordinary, 'a second extraction was queued');
  assert.equal(book.words(3, true), urgent, 'a third call shares the urgent job');
  assert.equal(book.words(3), urgent, 'later ordinary calls get the urgent job too');
  track('urgent 3', urgent);
  track('ordinary 3', ordinary);
  await Promise.all([busy, ordinary, other, urgent]);
  assert.deepEqual(order, ['image 0', 'urgent 3', 'ordinary 3', 'words 5']);
  assert.deepEqual(await urgent, await ordinary);
  assert.equal(book.words(3, true), urgent, 'done pages are not asked again');
  book.destroy();
});

test('destroy cancels waiting jobs and lets the running render finish', async () => {
  const book = await openPdf(await blankPages(repeat(3, [612, 792])));
  const image = book.pageURL(0);
  const thumbs = [book.thumbnailURL(1), book.thumbnailURL(2)];
  await new Promise((resolve) => setImmediate(resolve));
  book.destroy();
  for (const thumb of thumbs) await assert.rejects(thumb, CancelledError);
  // The render runs to its end, but its image is never handed out: a URL
  // released before an image loaded it would fail to load.
  await assert.rejects(image, CancelledError, 'an image arriving after destroy');
  const later = [['page image', book.pageURL(1)], ['page blob', book.pageImage(1, 500)], ['thumbnail', book.thumbnailURL(0)], ['words', book.words(0)]];
  for (const [name, request] of later) await assert.rejects(request, CancelledError, `${name} asked after destroy`);
});

test('page images as blobs: rendered at the asked long side, shared, the latest kept', async () => {
  const rendered = [];
  const kit = { ...nodeCanvasKit, createCanvas: (width, height) => (rendered.push([width, height]), nodeCanvasKit.createCanvas(width, height)) };
  const { loadPdf } = await import('../../../web/src/pdf/pdf-book.js');
  const { nodeDocumentOptions } = await import('../support/node-pdf.js');
  const book = await loadPdf(await blankPages(repeat(20, [612, 792])), { canvasKit: kit, documentOptions: nodeDocumentOptions });
  const [first, second] = [book.pageImage(0, 704), book.pageImage(0, 704.4)];
  const blob = await first;
  assert.equal(await second, blob, 'concurrent calls share one render');
  assert.equal(blob.type, 'image/jpeg');
  assert.deepEqual(jpegSize(new Uint8Array(await blob.arrayBuffer())), { width: 544, height: 704 });
  assert.equal(await book.pageImage(0, 704), blob, 'a page that comes back soon is not rendered again');
  assert.notEqual(await book.pageImage(0, 1408), blob, 'another size is rendered anew');
  for (let page = 1; page < 20; page += 1) await book.pageImage(page, 300);
  const count = rendered.length;
  await book.pageImage(0, 704);
  assert.equal(rendered.length, count + 1, 'only the latest images are kept');
  assert.deepEqual(jpegSize(new Uint8Array(await (await book.textlessImage(3)).arrayBuffer())), { width: 1545, height: 2000 });
  book.destroy();
});

test('a cover asked for before destroy is still made', async () => {
  const book = await openPdf(await blankPages(repeat(2, [612, 792])));
  const image = book.pageURL(1);
  const cover = book.cover(200);
  book.destroy();
  await image.catch(() => {});
  const bytes = await cover;
  assert.deepEqual([bytes[0], bytes[1]], [0xff, 0xd8], 'a JPEG');
});

// A document whose pages fail as often as asked, to see failures forgotten.
function flakyDoc(failures) {
  let left = failures;
  const page = {
    getViewport: ({ scale }) => ({ width: 100 * scale, height: 100 * scale, scale, transform: [scale, 0, 0, -scale, 0, 100 * scale] }),
    render: () => ({ promise: Promise.resolve() }),
    streamTextContent: () =>
      new ReadableStream({
        start(controller) {
          controller.enqueue({ items: [{ str: 'retry', transform: [10, 0, 0, 10, 5, 50], width: 25, fontName: 'f' }], styles: {} });
          controller.enqueue({ items: [{ str: 'works', transform: [10, 0, 0, 10, 40, 50], width: 25, fontName: 'f' }], styles: {} });
          controller.close();
        },
      }),
    getOperatorList: async () => {
      throw new Error('no operators');
    },
    commonObjs: { has: () => false },
    cleanup() {},
  };
  return {
    numPages: 1,
    async getPage() {
      if (left > 0) {
        left -= 1;
        throw new Error('page could not be read');
      }
      return page;
    },
    destroy: async () => {},
  };
}

test('a failed request reaches its callers and is forgotten, so the next call tries again', async () => {
  const size = { width: 100, height: 100 };
  const undrawn = { name: 'PageUndrawableError', message: 'This page could not be drawn.' };
  const unread = { name: 'WordsUnreadableError', message: 'The text on this page could not be read.' };
  const cases = [
    ['page image', (book) => book.pageURL(0), undrawn],
    ['thumbnail', (book) => book.thumbnailURL(0), undrawn],
    ['text-free image', (book) => book.textlessURL(0), undrawn],
    ['words', (book) => book.words(0), unread],
    ['urgent words', (book) => book.words(0, true), unread],
  ];
  for (const [name, call, failure] of cases) {
    const book = new PdfBook(new DocumentPages(flakyDoc(1), size, nodeCanvasKit));
    const [first, shared] = [call(book), call(book)];
    await assert.rejects(first, failure, name);
    await assert.rejects(shared, failure, name);
    assert.ok(await call(book), `${name} answers on the next call`);
    book.destroy();
  }
  const book = new PdfBook(new DocumentPages(flakyDoc(0), size, nodeCanvasKit));
  assert.deepEqual((await book.words(0)).map((w) => w[4]), ['retry', 'works'], 'a failing operator list is ignored');
  book.destroy();
});

test('a canvas that yields no image fails as a page that could not be drawn', async () => {
  const book = new PdfBook(new DocumentPages(flakyDoc(0), { width: 100, height: 100 }, { ...nodeCanvasKit, toJPEG: async () => null }));
  await assert.rejects(book.pageURL(0), { message: 'This page could not be drawn.' });
  await assert.rejects(book.cover(), { message: 'This page could not be drawn.' });
  book.destroy();
});

test('a page PDF.js cannot reach fails alone: the book opens with the size of the pages it can read', async () => {
  const book = await openPdf(loopedPageTree());
  assert.equal(book.pageCount, 2);
  assert.deepEqual(book.pageSize, { width: 400, height: 600 });
  assert.deepEqual(jpegSize(await urlBytes(await book.pageURL(0))), { width: 1333, height: 2000 });
  await assert.rejects(book.pageURL(1), { name: 'PageUndrawableError', message: 'This page could not be drawn.' });
  book.destroy();
});

test('text holding a character of code 0 is drawn and read outside the web view too', async () => {
  const book = await openPdf(codeZeroText());
  assert.ok(await book.pageURL(0));
  assert.deepEqual((await book.words(0)).map((word) => word[4].replaceAll('\0', '')), ['AB']);
  book.destroy();
});

test('a file that encrypts only its attachments opens without a password', async () => {
  const book = await openPdf(attachmentsEncrypted());
  assert.deepEqual((await book.words(0)).map((word) => word[4]), ['Readable']);
  book.destroy();
});
