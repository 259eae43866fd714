// The shapes of words are kept from one layout to the next (a long book is
// laid out in parts): a document laid out after others must be drawn exactly
// as it is when laid out first, in a process of its own. The documents share
// words in Devanagari, whose shaping reorders and joins letters, in regular
// and bold, and the same Han word in two faces of one font collection (the
// Japanese face, chosen for a text with kana, and the Chinese one), whose
// glyphs differ.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { layoutPdf } from '../../../web/src/create/pdf-layout.js';
import { inkOf, systemFonts } from '../support/system-fonts.js';

const page = (text) => ({ pageSize: { width: 300, height: 200 }, pageMargins: [20, 20, 20, 20], content: text.map((run) => ({ text: run, fontSize: 16 })) });

const documents = [
  ['Devanagari', page(['धर्मक्षेत्रे कुरुक्षेत्रे समवेता युयुत्सवः', { text: 'धर्मक्षेत्रे पाण्डवाः', bold: true }])],
  ['Devanagari again, the words in other places and weights', page([{ text: 'धर्मक्षेत्रे कुरुक्षेत्रे', bold: true }, 'युयुत्सवः पाण्डवाः समवेता धर्मक्षेत्रे'])],
  ['Han in the Japanese face', page(['ひらがな 直骨 述べる', '直骨'])],
  ['Han in the Chinese face', page(['直骨 这是', '直骨'])],
];

/** A document laid out first, in a node process of its own. */
function laidOutAlone(definition) {
  const layout = fileURLToPath(new URL('../../../web/src/create/pdf-layout.js', import.meta.url));
  const fonts = fileURLToPath(new URL('../support/system-fonts.js', import.meta.url));
  const script = `
    const { layoutPdf } = await import(${JSON.stringify(layout)});
    const { systemFonts } = await import(${JSON.stringify(fonts)});
    const { pdf } = await layoutPdf(JSON.parse(process.argv[1]), systemFonts);
    process.stdout.write(Buffer.from(pdf).toString('base64'));`;
  return new Uint8Array(Buffer.from(execFileSync(process.execPath, ['--input-type=module', '-e', script, JSON.stringify(definition)], { maxBuffer: 1 << 26 }).toString(), 'base64'));
}

test('a document laid out after others that share its words is drawn as when laid out first', async () => {
  // The font files read once for all of them, as the layout worker keeps them.
  const fontCache = new Map();
  const after = [];
  for (const [, definition] of documents) after.push((await layoutPdf(structuredClone(definition), systemFonts, fontCache)).pdf);
  for (const [i, [name, definition]] of documents.entries()) {
    const alone = inkOf(laidOutAlone(definition));
    const seen = inkOf(after[i]);
    assert.ok(alone.ink.some(Boolean), `${name}: the page shows text`);
    assert.deepEqual(seen, alone, name);
  }
});
