import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { PDFDocument, PDFName, PDFDict } from 'pdf-lib';
import { joinPlainPdfs } from '../../../web/src/create/pdf-join.js';
import { joinPdfs, layoutPdf } from '../../../web/src/create/pdf-layout.js';
import { openPdf, pageTexts } from '../support/node-pdf.js';

const png = new Uint8Array(readFileSync(new URL('../../fixtures/images/brown-100x50.png', import.meta.url)));
const pngURL = `data:image/png;base64,${Buffer.from(png).toString('base64')}`;
const noFonts = { platform: 'linux', filesExist: async (paths) => paths.map(() => false), readFile: async () => new Uint8Array() };

/** A part as the layout writes it: `pages` pages of numbered text, in a regular and a bold face. */
async function part(label, pages, { picture = false, title = 'A Book' } = {}) {
  const content = Array.from({ length: pages }, (_, i) => ({
    stack: [{ text: [`${label} page ${i} `, { text: 'bold', bold: true }] }, ...(picture && i === 0 ? [{ image: pngURL, width: 50 }] : [])],
    pageBreak: i ? 'before' : undefined,
  }));
  return (await layoutPdf({ info: { title }, content }, noFonts)).pdf;
}

const imagesOnPage = (page) => {
  const objects = page.node.Resources()?.lookupMaybe(PDFName.of('XObject'), PDFDict);
  return objects ? objects.keys().length : 0;
};

test('parts written by the layout join byte for byte, pages in order with their own fonts and pictures', async () => {
  // Texts that look like references and keywords stand in strings, which the join leaves alone.
  // A title beyond ASCII is written as UTF-16 bytes inside the string.
  const title = 'Moby (Dick) 1 0 R stream endobj \\) <beta> “Ahab” 白鯨 \u0080';
  const parts = [
    await part('One', 2, { title }),
    await part('Two', 3, { picture: true }),
    await part('Three', 1),
    // A page tree of many kids is a value longer than the first look at an object.
    await part('Four', 150),
  ];
  const joined = joinPlainPdfs(parts);
  assert.ok(joined instanceof Uint8Array);
  const fourth = Array.from({ length: 150 }, (_, i) => `Four page ${i} bold`);
  assert.deepEqual(await pageTexts(joined), ['One page 0 bold', 'One page 1 bold', 'Two page 0 bold', 'Two page 1 bold', 'Two page 2 bold', 'Three page 0 bold', ...fourth]);
  const document = await PDFDocument.load(joined, { throwOnInvalidObject: true, updateMetadata: false });
  assert.equal(document.getPageCount(), 156);
  assert.deepEqual(document.getPages().slice(0, 7).map(imagesOnPage), [0, 0, 1, 0, 0, 0, 0]);
  assert.equal(document.getTitle(), title);
  // Streams are copied, not made anew: the join is about as long as its parts.
  const sum = parts.reduce((total, bytes) => total + bytes.length, 0);
  assert.ok(joined.length < sum + 1024, `${joined.length} of ${sum}`);
});

test('a PDF of another kind is refused, and such PDFs still join through the object model', async () => {
  const other = await PDFDocument.create();
  other.addPage([100, 200]);
  const streams = await other.save({ useObjectStreams: true });
  const layoutPart = await part('Laid out', 1);
  const cases = [
    ['object streams', [layoutPart, streams]],
    ['not a PDF', [layoutPart, new TextEncoder().encode('no PDF at all')]],
    ['a cut file', [layoutPart, layoutPart.subarray(0, layoutPart.length - 40)]],
  ];
  for (const [label, pdfs] of cases) assert.equal(joinPlainPdfs(pdfs), null, label);
  const joined = await PDFDocument.load(await joinPdfs([layoutPart, streams]));
  assert.deepEqual(joined.getPages().map((page) => page.getSize().width), [595.28, 100]);
});

/** A part with internal links: each page links to the page named by its `to`, and holds the destination named by its `id`. */
async function linkedPart(label, pages) {
  const content = pages.map(({ id, to }, i) => ({
    stack: [{ text: `${label} page ${i}`, ...(id ? { id } : {}) }, ...(to ? [{ text: `to ${to}`, linkToDestination: to }] : [])],
    pageBreak: i ? 'before' : undefined,
  }));
  return (await layoutPdf({ content }, noFonts)).pdf;
}

/** Where the internal links of a PDF lead: [page of the link, destination name, page the name resolves to]. */
async function linkTargets(bytes) {
  const book = await openPdf(bytes);
  try {
    // The layout writes a link for each word of a linked text: one of each is kept.
    const targets = [];
    for (let i = 0; i < book.pageCount; i++) {
      const page = await book.doc.getPage(i + 1);
      for (const annotation of await page.getAnnotations()) {
        if (annotation.subtype !== 'Link' || typeof annotation.dest !== 'string') continue;
        if (targets.some(([page, name]) => page === i && name === annotation.dest)) continue;
        const destination = await book.doc.getDestination(annotation.dest);
        targets.push([i, annotation.dest, destination ? await book.doc.getPageIndex(destination[0]) : null]);
      }
    }
    return targets;
  } finally {
    book.destroy();
  }
}

test('links to named places keep their targets when parts join, the fast way and through the object model', async () => {
  // Both parts name a place "shared": the first part's wins, as a repeated id does within one part.
  const first = await linkedPart('One', [{ to: 'one-end' }, { id: 'shared', to: 'shared' }, { id: 'one-end' }]);
  const second = await linkedPart('Two', [{ id: 'shared', to: 'two-end' }, { to: 'shared' }, { id: 'two-end' }]);
  const expected = [
    [0, 'one-end', 2],
    [1, 'shared', 1],
    [3, 'two-end', 5],
    [4, 'shared', 1],
  ];
  assert.deepEqual(await linkTargets(first), expected.slice(0, 2), 'a part on its own');
  // A part saved with object streams is not of the plain kind, so the join goes through pdf-lib.
  const resaved = await (await PDFDocument.load(second)).save({ useObjectStreams: true });
  const cases = [
    ['byte for byte', joinPlainPdfs([first, second])],
    ['through the object model', await joinPdfs([first, resaved])],
  ];
  for (const [label, joined] of cases) assert.deepEqual(await linkTargets(joined), expected, label);
});
