import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { openPdf } from '../support/node-pdf.js';
import { writePdf } from '../support/hostile-pdfs.js';
import { writePackedPdf } from '../support/packed-pdfs.js';
import { deflateSync, inflateSync } from 'node:zlib';
import { limit } from '../../support/time-limits.mjs';
import { withoutResourceCycles } from '../../../web/src/pdf/resource-cycles.js';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const stream = (dict, content) => ({ dict, stream: Buffer.from(content, 'latin1') });
const tiling = '/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50';

/**
 * A page that draws a black square and then form 5, which draws form 6,
 * which fills with tiling pattern 7, whose cell draws form 5 again. The
 * pattern's resources are written by `patternResources` (object 8 may hold them).
 */
function formPatternLoop(patternResources = '<< /XObject << /Again 5 0 R >> >>', extra = []) {
  return [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /XObject << /Outer 5 0 R >> >> /Contents 4 0 R >>',
    stream('', '0 0 0 rg 20 20 60 60 re f\nq /Outer Do Q'),
    stream('/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /XObject << /Inner 6 0 R >> >>', '/Inner Do'),
    stream('/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Pattern << /Cells 7 0 R >> >>', 'q /Pattern cs /Cells scn 100 100 150 150 re f Q'),
    stream(`/Type /Pattern ${tiling} /Resources ${patternResources}`, '/Again Do'),
    ...extra,
  ];
}

test('a page whose form draws a pattern that draws the form again is drawn: the square outside the loop shows', { timeout: limit(60_000) }, async () => {
  const cases = [
    ['resources written in the pattern', writePdf(formPatternLoop())],
    ['resources in an object packed in an object stream', writePackedPdf(formPatternLoop('8 0 R', ['<< /XObject << /Again 5 0 R >> >>']), [1, 2, 3, 8])],
  ];
  for (const [name, file] of cases) {
    const book = await openPdf(file);
    const image = await loadImage(Buffer.from(await (await book.pageImage(0, 300)).arrayBuffer()));
    const context = createCanvas(image.width, image.height).getContext('2d');
    context.drawImage(image, 0, 0);
    const pixel = (x, y) => context.getImageData(Math.round((x / 300) * image.width), Math.round(((300 - y) / 300) * image.height), 1, 1).data[0];
    assert.ok(pixel(50, 50) < 60, `${name}: the black square`);
    assert.ok(pixel(200, 200) > 200, `${name}: the loop draws nothing`);
    book.destroy();
  }
});

test('only the reference that closes a loop is replaced, by an empty form or pattern', async () => {
  const file = writePdf(formPatternLoop());
  const update = latin1((await withoutResourceCycles(file)).subarray(file.length));
  // The pattern, now naming an empty form where it named form 5.
  const pattern = /\n7 0 obj\n([\s\S]*?)endobj/.exec(update)?.[1];
  assert.ok(pattern, 'the pattern is written again');
  const stand = Number(/\/Again (\d+) 0 R/.exec(pattern)[1]);
  assert.notEqual(stand, 5);
  assert.match(update, new RegExp(`\\n${stand} 0 obj\\n<< /Type /XObject /Subtype /Form /BBox \\[0 0 0 0\\] /Length 0 >>`));
  assert.match(pattern, /stream\n\/Again Do\nendstream/, 'with its content as it was');
  assert.doesNotMatch(update, /\n[56] 0 obj/, 'the forms are left as they are');
  assert.match(update, /\/Root 1 0 R/);

  // A loop that closes on the pattern is broken with an empty pattern.
  const onPattern = writePdf([
    ...formPatternLoop().slice(0, 6),
    stream(`/Type /Pattern ${tiling} /Resources << /XObject << /Back 6 0 R >> >>`, '/Back Do'),
  ]);
  const broken = latin1((await withoutResourceCycles(onPattern)).subarray(onPattern.length));
  assert.match(broken, /\n7 0 obj\n[\s\S]*\/Back \d+ 0 R/);
  assert.doesNotMatch(broken, /\/Back 6 0 R/);
});

test('an object whose string reads like the start of another is read whole', async () => {
  const file = writePdf([...formPatternLoop().slice(0, 6), stream(`/Type /Pattern ${tiling} /Note (as 9 0 obj) /Resources << /XObject << /Again 5 0 R >> >>`, '/Again Do')]);
  const update = latin1((await withoutResourceCycles(file)).subarray(file.length));
  assert.match(update, /\n7 0 obj\n[^]*\/Note \(as 9 0 obj\) \/Resources << \/XObject << \/Again \d+ 0 R >> >>[^]*stream\n\/Again Do\nendstream/);
  assert.doesNotMatch(update, /\/Again 5 0 R/);
});

test('a file without such a loop is opened as it is', async () => {
  const cases = [
    ['no pattern at all', writePdf(formPatternLoop().slice(0, 5).concat(stream('/Type /XObject /Subtype /Form /BBox [0 0 1 1]', '')))],
    ['a pattern that draws no form or pattern', writePdf(formPatternLoop('<< /ProcSet [/PDF] >>'))],
    ['a pattern whose cell draws another form', writePdf(formPatternLoop('<< /XObject << /Again 8 0 R >> >>', [stream('/Type /XObject /Subtype /Form /BBox [0 0 1 1]', '0 0 1 1 re f')]))],
    ['a form drawn twice, not in a loop', writePdf([...formPatternLoop().slice(0, 6), stream(`/Type /Pattern ${tiling} /Resources << /XObject << /Square 8 0 R >> >>`, '/Square Do'), stream('/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Deeper 9 0 R >> >>', ''), stream('/Type /XObject /Subtype /Form /BBox [0 0 1 1]', '')])],
  ];
  for (const [name, file] of cases) assert.equal(await withoutResourceCycles(file), null, name);
});

test('a loop closed in objects packed in an object stream, reached through references, is broken there', async () => {
  // Pattern 7's resources are object 8, whose forms are listed in object 9,
  // naming form 10, whose resources (11) name pattern 7 again: all but the
  // streams packed, and the reference that closes the loop written last.
  const objects = [
    ...formPatternLoop('8 0 R').slice(0, 7),
    '<< /XObject 9 0 R >>',
    '<< /Deep 10 0 R >>',
    stream('/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources 11 0 R', '/Pattern cs /Back scn 0 0 50 50 re f'),
    '<< /Pattern << /Back 7 0 R >> >>',
  ];
  const cases = [
    ['packed', writePackedPdf(objects, [1, 2, 3, 8, 9, 11])],
    ['packed, listed in rows coded with a predictor', withPredictedXref(writePackedPdf(objects, [1, 2, 3, 8, 9, 11]))],
    ['written out', writePdf(objects)],
  ];
  for (const [name, file] of cases) {
    const mended = await withoutResourceCycles(file);
    assert.ok(mended, `${name}: the loop is found`);
    const update = latin1(mended.subarray(file.length));
    const resources = /\n11 0 obj\n([\s\S]*?)\nendobj/.exec(update)?.[1].trim();
    assert.match(resources ?? '', /^<< \/Pattern << \/Back \d+ 0 R >> >>$/, `${name}: the resources that close the loop are written again`);
    assert.doesNotMatch(resources, /\/Back 7 0 R/, name);
    const stand = /\/Back (\d+) 0 R/.exec(resources)[1];
    assert.match(update, new RegExp(`\\n${stand} 0 obj\\n<< /Type /Pattern /PatternType 1 `), `${name}: by an empty pattern`);
    assert.doesNotMatch(update, /\n(?:[5-9]|10) 0 obj/, `${name}: nothing else is written again`);
  }
});

/** The file with its cross-reference stream (its last object) written again, each row coded from the row above (PNG "Up"). */
function withPredictedXref(file) {
  const text = latin1(file);
  const start = Number(/startxref\n(\d+)/.exec(text)[1]);
  const dictionary = /<<([^]*?)\/Length (\d+) >>\nstream\n/.exec(text.slice(start));
  const dataStart = start + dictionary.index + dictionary[0].length;
  const rows = inflateSync(file.subarray(dataStart, dataStart + Number(dictionary[2])));
  const coded = [];
  for (let at = 0; at < rows.length; at += 6) {
    coded.push(2, ...Array.from(rows.subarray(at, at + 6), (byte, column) => (byte - (at > 0 ? rows[at - 6 + column] : 0)) & 0xff));
  }
  const data = deflateSync(Uint8Array.from(coded));
  const head = `${text.slice(start, start + dictionary.index)}<<${dictionary[1]}/DecodeParms << /Predictor 12 /Columns 6 >> /Length ${data.length} >>\nstream\n`;
  return new Uint8Array(Buffer.concat([file.subarray(0, start), Buffer.from(head, 'latin1'), data, Buffer.from(`\nendstream\nendobj\nstartxref\n${start}\n%%EOF\n`, 'latin1')]));
}
