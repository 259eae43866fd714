import { test } from 'node:test';
import assert from 'node:assert/strict';
import { directionMarks, mirroredPlaces } from '../../../web/src/create/rtl-lines.js';
import { readingDirections, setTextRuns, textNeedingFonts } from '../../../web/src/create/text-runs.js';

// A stand-in for the built-in font (ASCII and Latin-1 only) and two chosen fonts.
const builtIn = (code) => code < 0x250 && code !== 0x7f;
const hebrew = (code) => (code >= 0x590 && code <= 0x5ff) || code === 0x20 || code === 0x301;
const thai = (code) => (code >= 0xe00 && code <= 0xe7f) || code === 0x200b;
const fonts = {
  fontOf: new Map([...'שלוםעולםאבגד'].map((c) => [c, 'Hebrew']).concat([...'สวัสดีชาวโลก'].map((c) => [c, 'Thai']))),
  covers: (family, code) => ({ Roboto: builtIn, Hebrew: hebrew, Thai: thai })[family]?.(code) ?? false,
};
const runsOf = (text, node = {}) => {
  const content = [{ ...node, text }];
  const { nodes } = textNeedingFonts(content, builtIn);
  setTextRuns(nodes, fonts);
  return content[0];
};
const mark = (item) => (item.fontFeatures === directionMarks.rightToLeft ? 'R' : item.fontFeatures === directionMarks.embeddedLeftToRight ? 'E' : '');
const brief = (node) => node.text.map((item) => `${item.text}|${item.font ?? ''}|${mark(item)}`);

test('reading directions: digits follow the letters before them, neutrals what surrounds them', () => {
  const cases = [
    ['abc', 'L', 'LLL'],
    ['אב גד', 'R', 'RRRRR'],
    ['ab אב cd', 'L', 'LLLRRLLL'],
    ['אב 12 גד', 'R', 'RRRRRRRR'],
    ['ab 12', 'L', 'LLLLL'],
    ['אב ab.', 'R', 'RRRLLR'],
    ['1, 2', 'L', 'LLLL'],
    ['\u05b0א', 'R', 'RR'],
  ];
  for (const [text, base, directions] of cases) {
    const result = readingDirections([...text]);
    assert.equal(result.base, base, text);
    assert.equal(result.directions.join(''), directions, text);
  }
});

test('only text the built-in font lacks is looked at; a bare string becomes a node in its place', () => {
  const content = ['plain', 'שלום', { stack: [{ text: ['a ', { text: 'ש', bold: true }] }, { text: 'b' }] }, { table: { body: [['x', 'ก\u200e']] } }, { text: 'tab\tand\nline' }];
  const { nodes, characters } = textNeedingFonts(content, builtIn);
  assert.equal(content[0], 'plain');
  assert.deepEqual(content[1], { text: 'שלום' });
  assert.deepEqual(nodes, [content[1], content[2].stack[0], content[3].table.body[0][1]]);
  // The invisible left-to-right mark needs no font and is not asked for.
  assert.deepEqual([...characters], ['ש', 'ל', 'ו', 'ם', 'ก']);
});

test('every part of a paragraph is looked at, also after the first that needs a font', () => {
  const content = [{ text: ['auto:', { text: 'そこは' }, '\n', { text: ['その', { text: '景色', italics: true }] }, 'ש'] }];
  const { nodes, characters } = textNeedingFonts(content, builtIn);
  assert.deepEqual(nodes, [content[0]]);
  assert.deepEqual([...characters], ['そ', 'こ', 'は', 'の', '景', '色', 'ש']);
});

test('runs change font where the built-in font lacks a character; marks stay with their base', () => {
  assert.deepEqual(brief(runsOf('Hi สวัสดี!')), ['Hi ||', 'สวัสดี|Thai|', '!||']);
  // A combining mark the chosen font has stays in its run, also one the built-in font has.
  assert.deepEqual(brief(runsOf('x ש\u0301')), ['x ||', 'ש\u0301|Hebrew|R']);
  // An invisible character that no font has is left out; a visible one stays.
  assert.deepEqual(brief(runsOf('a\u2066b\ue000')), ['ab\ue000||']);
});

test('right-to-left runs are cut into marked words and spaces, and a right-to-left paragraph is set flush right', () => {
  const embedded = runsOf('go שלום עולם now');
  assert.deepEqual(brief(embedded), ['go ||', 'שלום|Hebrew|R', ' ||R', 'עולם|Hebrew|R', ' now||']);
  assert.equal(embedded.alignment, undefined);
  const paragraph = runsOf([{ text: 'שלום ', bold: true, id: 'top' }, 'New York 12 עולם.'], { alignment: 'justify' });
  assert.deepEqual(brief(paragraph), ['שלום|Hebrew|R', ' ||R', 'New York 12||E', ' ||R', 'עולם|Hebrew|R', '.||R']);
  assert.equal(paragraph.alignment, 'right');
  assert.deepEqual(paragraph.text.slice(0, 2).map((item) => [item.bold, item.id]), [[true, 'top'], [true, undefined]]);
  assert.equal(runsOf('שלום', { alignment: 'center' }).alignment, 'center');
});

test('words of scripts written without spaces get invisible break chances between them', () => {
  assert.deepEqual(brief(runsOf('สวัสดีชาวโลก')), ['สวัสดี\u200bชาว\u200bโลก|Thai|']);
});

test('a right-to-left run is mirrored within its room; a left-to-right part keeps its order', () => {
  const word = (x, width, text = 'w', embedded = false) => ({ x, width, text, embedded });
  const cases = [
    // Three words side by side come out in the other order in the same room.
    [[word(0, 10), word(10, 4, ' '), word(14, 20)], [24, 20, 0]],
    // Justified gaps are kept with their words.
    [[word(100, 10), word(115, 10)], [115, 100]],
    // A left-to-right part moves as one and keeps its order.
    [[word(0, 10), word(10, 5, ' '), word(15, 10, 'New', true), word(25, 10, 'York', true), word(35, 5, ' '), word(40, 10)], [40, 35, 15, 25, 10, 0]],
    // Blank words at either end stay where they are.
    [[word(-4, 4, ' '), word(0, 10), word(10, 10), word(20, 4, ' ')], [-4, 10, 0, 20]],
    [[word(0, 4, ' ')], [0]],
  ];
  for (const [words, places] of cases) assert.deepEqual(mirroredPlaces(words), places, JSON.stringify(words));
});
