// Files whose cross-reference table or stream framing is wrong in one
// place, as damaged files are found: each holds one page with a line of
// words over a blue band (enough words for the reader to take the page for
// text rather than a picture).
import { writePdf } from './hostile-pdfs.js';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const bytesOf = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const font = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>';
const page = (contents) => `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`;
const says = (line) => ({ dict: '', stream: Buffer.from(`0 0 1 rg 0 0 300 40 re f 0 g BT /F1 14 Tf 20 100 Td (${line}) Tj ET`, 'latin1') });

/** The words of the page. */
export const potatoWords = ['Potato', 'salad', 'with', 'beans', 'and', 'fresh', 'herbs'];

/** The one-page file changed by `damage` (its text in, its text out). */
export function potato(damage = (text) => text) {
  const whole = latin1(writePdf(['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R] /Count 1 >>', font, page(5), says(potatoWords.join(' '))]));
  return bytesOf(damage(whole));
}

/** Moves the table's entry of an object by a few bytes, off its header. */
function entryOff(text, number) {
  const table = text.lastIndexOf('\nxref\n') + 1;
  const lines = text.slice(table).split('\n');
  const line = 2 + number;
  lines[line] = `${String(Number(lines[line].slice(0, 10)) + 3).padStart(10, '0')}${lines[line].slice(10)}`;
  return text.slice(0, table) + lines.join('\n');
}

/** Each kind of damage by its name: the page still draws over a rebuilt table. */
export const damagedPotatoes = [
  ['the header of the contents reads "x 0 obj"', (text) => text.replace('5 0 obj', 'x 0 obj')],
  ['the contents end with a misspelt "endstream"', (text) => text.replace('endstream', 'enxstream')],
  ["the table's entry of the contents points beside it", (text) => entryOff(text, 5)],
  ["the table's entry of the page points beside it", (text) => entryOff(text, 4)],
];

/** Contents that never end and whose length is given nowhere: no table mends them. */
export const lostPotato = () =>
  potato((text) => text.replace(/\/Length \d+ >>\nstream/, '/Length 9 0 R >>\nstream').replace('endstream', 'enxstream'));

/** A three-page file whose objects come before the contents of its pages, cut short after `keep` contents, with no table. */
export function cutShort(keep) {
  const pages = [7, 8, 9].map((contents) => page(contents));
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>', font, ...pages, says('One'), says('Two'), says('Three')];
  const text = latin1(writePdf(objects));
  return bytesOf(text.slice(0, text.indexOf(`${7 + keep} 0 obj`)));
}
