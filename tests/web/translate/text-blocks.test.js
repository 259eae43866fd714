import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { blockColors, layoutBlocks, majority, splitSentences } from '../../../web/src/translate/text-blocks.js';

const serif = { size: 0.02, family: 'serif', bold: false, italic: false };

/** Words of one line starting at x, each `w` wide with `gap` between them. */
function line(y, texts, { x = 0.1, w = 0.05, h = 0.02, gap = 0.01, style = serif } = {}) {
  return texts.map((text, i) => [x + i * (w + gap), y, w, h, text, style]);
}

/** A paragraph of lines 0.025 apart; each line given as [x, right edge, text]. */
function paragraph(top, rows, style = serif) {
  return rows.flatMap(([x, right, text], i) => {
    const words = text.split(' ');
    const w = (right - x - 0.01 * (words.length - 1)) / words.length;
    return line(top + i * 0.025, words, { x, w, style });
  });
}

const near = (actual, expected, message) => assert.ok(Math.abs(actual - expected) < 1e-9, `${message}: ${actual} ≠ ${expected}`);

describe('layoutBlocks: lines and paragraphs', () => {
  test('a gap of 3 word heights joins a line, 5 word heights splits it', () => {
    const h = 0.02;
    const joined = layoutBlocks([[0.1, 0.5, 0.05, h, 'Hello', serif], [0.15 + 3 * h, 0.5, 0.05, h, 'world', serif]]);
    assert.deepEqual(joined.map((b) => b.text), ['Hello world']);
    const split = layoutBlocks([[0.1, 0.5, 0.05, h, 'Hello', serif], [0.15 + 5 * h, 0.5, 0.05, h, 'world', serif]]);
    assert.deepEqual(split.map((b) => b.text), ['Hello', 'world']);
  });

  test('end-of-line hyphenation is undone before a lower-case line only', () => {
    const lower = layoutBlocks(paragraph(0.2, [[0.1, 0.9, 'a long exam-'], [0.1, 0.9, 'ple of text'], [0.1, 0.5, 'here']]));
    assert.equal(lower[0].text, 'a long example of text here');
    const capital = layoutBlocks(paragraph(0.2, [[0.1, 0.9, 'the firm Smith-'], [0.1, 0.5, 'Jones came']]));
    assert.equal(capital[0].text, 'the firm Smith- Jones came');
  });

  test('a wide gap or an indented line starts a new paragraph', () => {
    const words = [
      ...paragraph(0.2, [[0.1, 0.9, 'first paragraph line'], [0.1, 0.6, 'ends here']]),
      ...paragraph(0.3, [[0.1, 0.9, 'second after a gap']]),
      ...paragraph(0.325, [[0.15, 0.9, 'third is indented']]),
    ];
    assert.deepEqual(layoutBlocks(words).map((b) => b.text), [
      'first paragraph line ends here',
      'second after a gap',
      'third is indented',
    ]);
  });

  test('blocks without a letter are dropped', () => {
    const words = [...line(0.1, ['12', '—']), ...line(0.5, ['Chapter', 'one'])];
    assert.deepEqual(layoutBlocks(words).map((b) => b.text), ['Chapter one']);
  });
});

describe('layoutBlocks: alignment and indent', () => {
  const justified = [[0.1, 0.9, 'aa bb cc dd'], [0.1, 0.9, 'ee ff gg hh'], [0.1, 0.5, 'ii jj']];
  const cases = [
    ['three lines, equal left edges, equal right gaps on the first two', justified, 'justify'],
    ['the same block of two lines', justified.slice(1), 'left'],
    ['ragged right edges', [[0.1, 0.9, 'aa bb'], [0.1, 0.7, 'cc dd'], [0.1, 0.8, 'ee ff'], [0.1, 0.5, 'gg']], 'left'],
    // A line starting more than 0.9 line heights right of the paragraph's left
    // edge while reaching its right edge counts as a new paragraph's indent,
    // and a first line further in than 0.8 × size makes the block indented.
    ['flush right', [[0.3, 0.9, 'aa bb'], [0.29, 0.9, 'cc dd'], [0.307, 0.9, 'ee ff'], [0.29, 0.9, 'gg hh']], 'right'],
    ['centred lines', [[0.2, 0.8, 'aa bb'], [0.3, 0.7, 'cc dd'], [0.25, 0.75, 'ee ff'], [0.35, 0.65, 'gg']], 'center'],
    ['three lines test only the middle one', [[0.2, 0.8, 'aa bb'], [0.3, 0.7, 'cc dd'], [0.25, 0.75, 'ee']], 'left'],
  ];
  for (const [name, rows, align] of cases) {
    test(`${name}: ${align}`, () => assert.equal(layoutBlocks(paragraph(0.2, rows))[0].align, align));
  }

  test('a centred single line 0.5 wide is centred; 0.75 wide is left', () => {
    assert.equal(layoutBlocks(line(0.5, ['Title', 'here'], { x: 0.25, w: 0.245 }))[0].align, 'center');
    assert.equal(layoutBlocks(line(0.5, ['Title', 'here'], { x: 0.125, w: 0.37 }))[0].align, 'left');
  });

  test('an indented first line gives the indent and a justified block', () => {
    const [block] = layoutBlocks(paragraph(0.2, [[0.14, 0.9, 'aa bb cc'], [0.1, 0.9, 'dd ee ff'], [0.1, 0.6, 'gg']]));
    near(block.indent, 0.04, 'indent');
    assert.equal(block.align, 'justify');
    const [plain] = layoutBlocks(paragraph(0.2, justified));
    assert.equal(plain.indent, 0);
  });
});

describe('layoutBlocks: type style', () => {
  test('forty serif words with three bold: not bold, serif', () => {
    const bold = { ...serif, bold: true };
    const words = Array.from({ length: 40 }, (_, i) => [0.1 + (i % 8) * 0.1, 0.1 + Math.floor(i / 8) * 0.025, 0.09, 0.02, 'word', i < 3 ? bold : serif]);
    const [block] = layoutBlocks(words);
    assert.equal(block.bold, false);
    assert.equal(block.italic, false);
    assert.equal(block.family, 'serif');
  });

  test('monospace words with more letters than serif ones win the family', () => {
    const mono = { ...serif, family: 'monospace' };
    const words = [[0.1, 0.1, 0.1, 0.02, 'ab', serif], [0.21, 0.1, 0.1, 0.02, 'ab', serif], [0.32, 0.1, 0.1, 0.02, 'abcdef', mono]];
    assert.equal(layoutBlocks(words)[0].family, 'monospace');
  });

  test('the median word size, or 0.85 × the first line height without styles', () => {
    const sized = [0.01, 0.03, 0.02, 0].map((size, i) => [0.1 + i * 0.1, 0.1, 0.09, 0.02, 'word', { ...serif, size }]);
    assert.equal(layoutBlocks(sized)[0].size, 0.02);
    const bare = [[0.1, 0.1, 0.09, 0.02, 'word'], [0.2, 0.1, 0.09, 0.02, 'more']];
    const [block] = layoutBlocks(bare);
    near(block.size, 0.017, 'size');
    assert.equal(block.family, 'serif');
  });

  test('line height is the pitch of the lines, at least 1.05 × size', () => {
    const [block] = layoutBlocks(paragraph(0.2, [[0.1, 0.9, 'aa bb'], [0.1, 0.9, 'cc dd'], [0.1, 0.9, 'ee ff']]));
    near(block.lineHeight, 0.025, 'pitch');
    const [single] = layoutBlocks(line(0.2, ['one', 'line']));
    near(single.lineHeight, 0.024, 'one line: 1.2 × size');
  });

  test('majority keeps the first met of equal totals', () => {
    assert.equal(majority([['a', 2], ['b', 3], ['a', 1]]), 'a');
    assert.equal(majority([['b', 1], ['a', 2], ['b', 2]]), 'b');
    assert.equal(majority([]), undefined);
  });
});

describe('layoutBlocks: drop capitals and room below', () => {
  // The capital comes after its paragraph here: read first, it would join the
  // paragraph's first line as a word.
  test('a drop capital W beside HEN makes When; its block is gone', () => {
    const big = { ...serif, size: 0.08 };
    const words = [...paragraph(0.2, [[0.17, 0.9, 'HEN the day'], [0.17, 0.9, 'was long and'], [0.17, 0.6, 'warm']]), [0.1, 0.2, 0.06, 0.07, 'W', big]];
    const blocks = layoutBlocks(words);
    assert.equal(blocks.length, 1);
    assert.equal(blocks[0].text, 'When the day was long and warm');
    near(blocks[0].x, 0.1, 'left edge reaches the capital');
    near(blocks[0].x + blocks[0].w, 0.9, 'right edge stays');
    near(blocks[0].y + blocks[0].h, 0.27, 'bottom is the lower of both');
  });

  test('a capital T before a mixed-case word stays as it is', () => {
    const big = { ...serif, size: 0.08 };
    const words = [...line(0.2, ['Here', 'it', 'is'], { x: 0.17 }), [0.1, 0.2, 0.06, 0.07, 'T', big]];
    assert.equal(layoutBlocks(words)[0].text, 'THere it is');
  });

  test('maxH: 0.97 − y with nothing below; the next block below less 0.004', () => {
    const alone = layoutBlocks(line(0.4, ['middle', 'text']));
    near(alone[0].maxH, 0.97 - 0.4, 'nothing below');
    const stacked = layoutBlocks([...line(0.4, ['upper', 'text']), ...line(0.5, ['lower', 'text'])]);
    near(stacked[0].maxH, 0.5 - 0.004 - 0.4, 'block below');
    const tight = layoutBlocks([...line(0.4, ['upper', 'text']), ...line(0.4205, ['Lower', 'text'], { h: 0.04 })]);
    assert.equal(tight.length, 2);
    near(tight[0].maxH, tight[0].h, 'own height when larger');
  });
});

describe('splitSentences', () => {
  const cases = [
    ['three sentences', 'It rained. We ran! And then', ['It rained.', 'We ran!', 'And then']],
    ['closing quote stays with its sentence', 'He said "stop." Then left.', ['He said "stop."', 'Then left.']],
    ['an opening ellipsis is dropped', '...and so it went. On.', ['and so it went.', 'On.']],
    ['only terminators', '?!', ['?!']],
    ['empty', '', []],
    ['blank', '   ', []],
    ['Japanese terminators', '行く。来る！', ['行く。', '来る！']],
    ['closing bracket and guillemet', '(Oui.) «Non!» fin', ['(Oui.)', '«Non!»', 'fin']],
  ];
  for (const [name, text, sentences] of cases) {
    test(name, () => assert.deepEqual(splitSentences(text), sentences));
  }
});

describe('blockColors', () => {
  /** A width × height RGBA picture filled by a function of (column, row). */
  function picture(width, height, paint) {
    const data = new Uint8ClampedArray(width * height * 4);
    for (let row = 0; row < height; row += 1) {
      for (let column = 0; column < width; column += 1) {
        const [r, g, b] = paint(column, row);
        data.set([r, g, b, 255], (row * width + column) * 4);
      }
    }
    return data;
  }

  test('white paper with black text', () => {
    const data = picture(100, 100, (c, r) => (r % 4 === 0 && c % 3 === 0 ? [0, 0, 0] : [255, 255, 255]));
    assert.deepEqual(blockColors(data, 100, 100, { x: 0.1, y: 0.1, w: 0.5, h: 0.5 }), {
      color: 'rgb(0, 0, 0)',
      background: 'rgb(255, 255, 255)',
    });
  });

  test('a dark block of one colour gets light grey ink; a light one near-black', () => {
    const dark = picture(50, 50, () => [30, 40, 50]);
    assert.deepEqual(blockColors(dark, 50, 50, { x: 0.2, y: 0.2, w: 0.2, h: 0.2 }), {
      color: 'rgb(240, 240, 240)',
      background: 'rgb(30, 40, 50)',
    });
    const light = picture(50, 50, () => [200, 200, 190]);
    assert.equal(blockColors(light, 50, 50, { x: 0.2, y: 0.2, w: 0.2, h: 0.2 }).color, 'rgb(20, 20, 20)');
  });

  test('a bin colour is the mean of its pixels; ink must be more than 90 away', () => {
    // Paper of two near shades (one bin), faint grey (too near), dark blue ink.
    const data = picture(40, 40, (c, r) => {
      if (r < 4) return c < 20 ? [250, 250, 250] : [252, 252, 252];
      if (r < 6) return [200, 200, 200];
      if (r < 7) return [10, 20, 120];
      return [251, 251, 251];
    });
    assert.deepEqual(blockColors(data, 40, 40, { x: 0, y: 0, w: 1, h: 1 }), {
      color: 'rgb(10, 20, 120)',
      background: 'rgb(251, 251, 251)',
    });
  });

  test('anti-aliased black type gives black ink, not its most frequent grey edge', () => {
    // Rows of paper, many pale edge pixels, fewer mid greys, a few black cores.
    const data = picture(100, 100, (c, r) => {
      if (r % 10 !== 0) return [255, 255, 255];
      if (c < 40) return [196, 196, 196];
      if (c < 70) return [120, 120, 120];
      if (c < 80) return [0, 0, 0];
      return [255, 255, 255];
    });
    assert.equal(blockColors(data, 100, 100, { x: 0, y: 0, w: 1, h: 1 }).color, 'rgb(0, 0, 0)');
  });

  test('a stray dark pixel does not become the ink', () => {
    const data = picture(100, 100, (c, r) => {
      if (r === 50 && c === 50) return [0, 0, 0];
      return r % 10 === 0 && c < 60 ? [150, 30, 30] : [255, 255, 255];
    });
    assert.equal(blockColors(data, 100, 100, { x: 0, y: 0, w: 1, h: 1 }).color, 'rgb(150, 30, 30)');
  });

  test('a rectangle outside the picture gets the fixed colours', () => {
    const data = picture(10, 10, () => [0, 0, 0]);
    assert.deepEqual(blockColors(data, 10, 10, { x: 1.5, y: 0.2, w: 0.2, h: 0.2 }), {
      color: 'rgb(20, 20, 20)',
      background: 'rgb(255, 255, 255)',
    });
  });
});

describe('layoutBlocks: Chinese and Japanese text', () => {
  test('words and lines of Japanese join without spaces; Korean and Latin lines keep them', () => {
    const rows = (texts) => texts.flatMap((words, i) => line(0.2 + i * 0.025, words, { w: 0.04, gap: 0 }));
    const cases = [
      ['Japanese', [['おじ', 'いさん', 'と'], ['おばあさん', 'が']], 'おじいさんとおばあさんが'],
      ['Chinese after a full stop', [['我们', '去。'], ['他', '说']], '我们去。他说'],
      ['Korean', [['한국어', '문장'], ['입니다']], '한국어 문장 입니다'],
      ['Latin word after Japanese', [['形式', 'PDF'], ['です']], '形式 PDF です'],
    ];
    for (const [name, lines, text] of cases) assert.equal(layoutBlocks(rows(lines))[0].text, text, name);
  });
});

describe('layoutBlocks: a drop capital in reading order', () => {
  const big = { ...serif, size: 0.08 };
  const capital = [0.1, 0.2, 0.06, 0.07, 'W', big];
  const text = paragraph(0.2, [[0.17, 0.9, 'HEN the day'], [0.17, 0.9, 'was long and'], [0.17, 0.6, 'warm']]);

  test('read before its paragraph, the capital joins the first word, not the line', () => {
    const blocks = layoutBlocks([capital, ...text]);
    assert.deepEqual(blocks.map((b) => b.text), ['When the day was long and warm']);
    near(blocks[0].x, 0.1, 'left edge reaches the capital');
  });

  test('a two-line paragraph takes its capital from either side', () => {
    const short = paragraph(0.2, [[0.17, 0.9, 'HEN it'], [0.17, 0.5, 'rained']]);
    for (const words of [[capital, ...short], [...short, capital]]) {
      assert.deepEqual(layoutBlocks(words).map((b) => b.text), ['When it rained']);
    }
  });

  test('a word a little taller than its line still joins it', () => {
    const words = [...line(0.2, ['A', 'word'], { h: 0.02 }), [0.22, 0.195, 0.05, 0.03, 'BIG', serif]];
    assert.deepEqual(layoutBlocks(words).map((b) => b.text), ['A word BIG']);
  });
});
