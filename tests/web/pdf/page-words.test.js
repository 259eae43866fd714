// A page's words as the page prints them, where PDF.js hands the text over
// in pieces: words that go on in another font, right-to-left lines, and the
// text of form fields.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPdf } from '../support/node-pdf.js';
import { annotationsWithAppearances, arabicLines, dingbatMarks, fontChangeLines, formFields } from '../support/word-fixtures.js';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { writePdf } from '../support/hostile-pdfs.js';
import { annotationItems } from '../../../web/src/pdf/annotation-text.js';

async function pageWords(bytes) {
  const book = await openPdf(bytes);
  try {
    return await book.words(0);
  } finally {
    book.destroy();
  }
}

const right = (box) => box[0] + box[2];
const bottom = (box) => box[1] + box[3];

test('a word that goes on in another font stays one word; a gap of a word space parts it', async () => {
  // Gaps in points after the advance of "ip". Helvetica's space is 3.34
  // points: 1.2 is a word gap by that space, though less than a tenth of
  // the larger size.
  const cases = [
    [0, ['ipsum']],
    [0.5, ['ipsum']],
    [-0.8, ['ipsum']],
    [1.2, ['ip', 'sum']],
    [3.3, ['ip', 'sum']],
    [-4, ['ip', 'sum']],
  ];
  const words = await pageWords(await fontChangeLines(cases.map(([gap]) => gap)));
  const lines = new Map();
  for (const box of words) {
    const line = Math.round(box[1] * 50);
    lines.set(line, [...(lines.get(line) ?? []), box]);
  }
  assert.equal(lines.size, cases.length);
  [...lines.values()].forEach((line, index) => {
    const [gap, expected] = cases[index];
    assert.deepEqual(line.map((box) => box[4]), expected, `gap ${gap}`);
  });
  const [whole] = lines.get(Math.round(words[0][1] * 50));
  const parted = [...lines.values()][3];
  assert.equal(whole[5].bold, false, 'the word keeps the style of its first part');
  assert.ok(Math.abs(whole[0] - 100 / 612) < 0.001, 'the word starts where "ip" starts');
  assert.ok(Math.abs(right(whole) - (right(parted[1]) - 1.2 / 612)) < 0.001, 'and ends where "sum" ends');
  assert.ok(whole[3] >= parted[1][3], 'and is as tall as its taller part');
});

test('right-to-left lines read from right to left with their ligatures in order, and a string of two words boxes each where it is drawn', async () => {
  const { pdf, lines } = await arabicLines();
  const words = await pageWords(pdf);
  assert.deepEqual(
    words.map((box) => box[4]),
    lines.flat(),
  );
  const first = words.slice(0, 3);
  for (let at = 1; at < first.length; at += 1) assert.ok(right(first[at]) <= first[at - 1][0] + 0.001, `${first[at][4]} lies left of ${first[at - 1][4]}`);
  const [one, two] = words.slice(3, 5);
  // "كتب جميلة" is drawn as one string: its first word is its right-most.
  assert.ok(one[0] > right(two) - 0.001, 'the first word of the string lies right of the second');
  assert.ok(Math.abs(right(one) - (100 + 9 * 12) / 612) < 0.002, 'and ends at the right end of the string');
});

test('text that form fields draw is read with the page, inside each field', async () => {
  const { pdf, fields } = await formFields();
  const words = await pageWords(pdf);
  assert.deepEqual(
    words.map((box) => box[4]),
    ['Name', ...fields.flatMap((field) => field.words)],
  );
  let at = 1;
  for (const { words: expected, rect } of fields) {
    const [x, y, width, height] = rect;
    const inside = [x / 612, 1 - (y + height) / 792, (x + width) / 612, 1 - y / 792];
    for (const box of words.slice(at, at + expected.length)) {
      assert.ok(box[0] >= inside[0] - 0.001 && right(box) <= inside[2] + 0.001, `${box[4]} inside its field across`);
      assert.ok(box[1] >= inside[1] - 0.01 && bottom(box) <= inside[3] + 0.01, `${box[4]} inside its field down`);
    }
    at += expected.length;
  }
  const comb = words.slice(-5);
  for (let index = 1; index < comb.length; index += 1) {
    assert.ok(Math.abs(comb[index][0] - comb[index - 1][0] - 30 / 612) < 0.01, 'each character of a comb sits in its own cell');
  }
});

test('which annotations give text items, and where their lines go', () => {
  const measure = (text, size) => [...text].length * size * 0.5;
  const field = { rect: [100, 100, 400, 160], textContent: ['one two'], textPosition: [2, 40], defaultAppearanceData: { fontSize: 10, fontName: 'Helv' } };
  const cases = [
    ['one line at its position', field, [['one two', 102, 140]]],
    ['lines below each other, 1.2 sizes apart', { ...field, textContent: ['first\rsecond'] }, [['first', 102, 140], ['second', 102, 128]]],
    ['the size left to the viewer fits the box', { ...field, defaultAppearanceData: { fontSize: 0 } }, [['one two', 102, 140]]],
    ['hidden', { ...field, hidden: true }, []],
    ['no text drawn', { ...field, textContent: undefined }, []],
    ['only spaces', { ...field, textContent: ['  '] }, []],
    ['no rectangle', { ...field, rect: null }, []],
  ];
  // Fields whose appearance PDF.js does not read: their values, where they are drawn.
  const widget = { subtype: 'Widget', rect: [100, 100, 200, 130], defaultAppearanceData: { fontSize: 10, fontName: 'Helv' } };
  const options = ['Apple', 'Banana', 'Cherry', 'Date', 'Fig'].map((name) => ({ exportValue: name.toLowerCase(), displayValue: name }));
  cases.push(
    ['a text field without an appearance: its value', { ...widget, fieldType: 'Tx', fieldValue: 'typed' }, [['typed', 102, 110]]],
    ['a password field keeps its value to itself', { ...widget, fieldType: 'Tx', fieldValue: 'secret', password: true }, []],
    ['a combo box: its chosen entry shown by name', { ...widget, fieldType: 'Ch', combo: true, options, fieldValue: ['cherry'] }, [['Cherry', 102, 110]]],
    ['a list box with nothing chosen: the entries that fit from the top', { ...widget, fieldType: 'Ch', options, fieldValue: [] }, [['Apple', 102, 118], ['Banana', 102, 106]]],
    ['a list box scrolled to its chosen entry', { ...widget, fieldType: 'Ch', options, fieldValue: ['date', 'fig'] }, [['Date', 102, 118], ['Fig', 102, 106]]],
    ['a check box draws no value of its own', { ...widget, fieldType: 'Btn', checkBox: true, fieldValue: 'Yes' }, []],
  );
  for (const [name, annotation, expected] of cases) {
    const items = annotationItems(annotation, measure);
    assert.deepEqual(
      items.map((item) => [item.str, item.transform[4], item.transform[5]]),
      expected,
      name,
    );
  }
  const [auto] = annotationItems({ ...field, defaultAppearanceData: { fontSize: 0 } }, measure);
  assert.equal(auto.transform[0], 12, 'an automatic size is at most 12');
  const [turned] = annotationItems({ ...field, textContent: ['a\rb'], rotation: 90 }, measure).slice(1);
  assert.deepEqual(turned.transform.map((value) => Math.round(value)), [0, 10, -10, 0, 114, 140], 'a turned field sets its next line beside the first');
});

/** A page with a list box and a combo box that have values but no appearances, as a form filler leaves them. */
function formWithoutAppearances() {
  const field = (rest) => `<< /Type /Annot /Subtype /Widget /F 4 /P 4 0 R /DA (/Helv 12 Tf 0 g) ${rest} >>`;
  return writePdf([
    '<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] /DR << /Font << /Helv 3 0 R >> >> >> >>',
    '<< /Type /Pages /Kids [4 0 R] /Count 1 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R /Annots [6 0 R 7 0 R] >>',
    { dict: '', stream: Buffer.from('BT /F1 12 Tf 20 260 Td (Fruit) Tj ET') },
    field('/FT /Ch /T (list) /Rect [20 180 200 215] /Opt [(Apple) (Banana) (Cherry) (Date)] /V (Cherry)'),
    field('/FT /Ch /Ff 131072 /T (combo) /Rect [20 100 200 120] /Opt [[(e) (Elephant)] [(f) (Frog)]] /V (f)'),
  ]);
}

test('form fields without appearances are drawn from their values and their text read where it is drawn', async () => {
  const book = await openPdf(formWithoutAppearances());
  const words = await book.words(0);
  assert.deepEqual(words.map((word) => word[4]), ['Fruit', 'Banana', 'Cherry', 'Frog']);
  // Drawn twice, as the page image and its thumbnail are: the values are given once.
  await book.thumbnailURL(0);
  const image = await loadImage(Buffer.from(await (await book.pageImage(0, 300)).arrayBuffer()));
  const context = createCanvas(image.width, image.height).getContext('2d');
  context.drawImage(image, 0, 0);
  for (const [x, y, w, h, text] of words.slice(1)) {
    const { data } = context.getImageData(Math.round(x * image.width), Math.round(y * image.height), Math.max(1, Math.round(w * image.width)), Math.max(1, Math.round(h * image.height)));
    assert.ok(data.some((value, index) => index % 4 !== 3 && value < 100), `"${text}" is drawn within its box`);
  }
  book.destroy();
});

test('text that annotations draw through their own appearances is read where it is drawn, in drawing order, and clipped by their boxes', async () => {
  const words = await pageWords(annotationsWithAppearances());
  assert.deepEqual(words.map((word) => word[4]), ['Notes', 'Approved', 'Tick', 'me', 'Plum', 'Pear']);
  const box = (word) => words.find((one) => one[4] === word);
  const page = (x, y) => [x / 300, 1 - y / 300];
  // The stamp's appearance is drawn twice its size into its box: its word starts at 20 + 2 × 4.
  const [stampX, stampBottom] = page(28, 60);
  assert.ok(Math.abs(box('Approved')[0] - stampX) < 0.01, 'the stamp word starts where its scaled appearance sets it');
  assert.ok(box('Approved')[1] < stampBottom && box('Approved')[3] > 15 / 300, 'the stamp word is as tall as its scaled size');
  assert.ok(box('me')[0] - right(box('Tick')) > 25 / 300, 'the space TJ leaves between the label words stays');
  const [, listTop] = page(0, 170);
  assert.ok(box('Plum')[1] >= listTop - 0.001 && bottom(box('Pear')) <= page(0, 140)[1] + 0.001, 'the entries drawn are inside the list box');
});

test('dingbats of the standard font without a Unicode map are read as the marks they draw, on the page and in a check box', async () => {
  const words = await pageWords(await dingbatMarks());
  // ZapfDingbats, then the same codes in Helvetica (unchanged), the "Dingbats" alias, and the check box's ✘.
  assert.deepEqual(words.map((word) => word[4]), ['\u2718', '\u2714', '\u25cf', '8', '4', 'l', '\u2713', '\u25a0', '\u2718']);
});
