import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  chunkWords,
  translatedWords,
  wordWeights,
  speechBounds,
  wordStartTimes,
  spokenWordAt,
  wordAtOffset,
} from '../../../web/src/tts/reading-chunks.js';

const box = (text) => [0.1, 0.2, 0.05, 0.02, text, { font: 'serif' }];
const page = (index, texts) => ({ page: index, words: texts.map(box) });
const chunkTexts = (pages) => chunkWords(pages).map((chunk) => chunk.text);
const words = (sentence) => sentence.split(' ');

describe('chunkWords', () => {
  test('a line-end hyphen joins the word again; offsets stay where the words were', () => {
    const chunks = chunkWords([page(3, ['The', 'exam-', 'ple', 'is', 'easy.'])]);
    assert.equal(chunks.length, 1);
    assert.equal(chunks[0].page, 3);
    assert.equal(chunks[0].text, 'The example is easy.');
    assert.deepEqual(chunks[0].words.map((w) => [w.index, w.start, w.end, w.text]), [
      [0, 0, 3, 'The'],
      [1, 4, 9, 'exam-'],
      [2, 8, 11, 'ple'],
      [3, 12, 14, 'is'],
      [4, 15, 20, 'easy.'],
    ]);
  });

  test('which hyphenated pairs are joined', () => {
    for (const [pair, expected] of [
      [['Exam-', 'Ple'], 'Exam- Ple'],
      [['well-', 'known'], 'wellknown'],
      [['10-', '20'], '10- 20'],
      [['café-', 'ólogo'], 'caféólogo'],
      [['CAFÉ-', 'ágil'], 'CAFÉágil'],
      [['a-', 'b-', 'c'], 'abc'],
      [['x--', 'y'], 'x-- y'],
      [['hy-', 'Ölen'], 'hy- Ölen'],
      [['word', '-', 'next'], 'word - next'],
      [['naïve×-', 'b'], 'naïve×- b'],
    ]) {
      assert.deepEqual(chunkTexts([page(0, pair)]), [expected], pair.join(' '));
    }
  });

  test('18 words at most', () => {
    const twenty = Array.from({ length: 20 }, (_, i) => `w${i}`);
    const chunks = chunkWords([page(0, twenty)]);
    assert.deepEqual(chunks.map((chunk) => chunk.words.length), [18, 2]);
    assert.deepEqual(chunks[1].words.map((w) => [w.index, w.start]), [[18, 0], [19, 4]]);
  });

  test('a comma or em dash closes a chunk only from its sixth word on', () => {
    assert.deepEqual(chunkTexts([page(0, words('One, two, three, four, five, six, seven'))]),
      ['One, two, three, four, five, six,', 'seven']);
    assert.deepEqual(chunkTexts([page(0, words('One— two— three— four— five— six— seven'))]),
      ['One— two— three— four— five— six—', 'seven']);
    assert.deepEqual(chunkTexts([page(0, words('a b c d e f,” g'))]), ['a b c d e f,”', 'g']);
  });

  test('sentence marks with closing marks close the chunk at any length', () => {
    for (const [texts, expected] of [
      [['The', 'end.”', 'Then'], ['The end.”', 'Then']],
      [['(fin.)', 'More'], ['(fin.)', 'More']],
      [['The', 'end,”', 'Then'], ['The end,” Then']],
      [['Mr.', 'Smith'], ['Mr.', 'Smith']],
      [['Why?', 'Yes!', 'Wait…', 'Note:', 'so;', 'ok'], ['Why?', 'Yes!', 'Wait…', 'Note:', 'so;', 'ok']],
      [['終わり。', '次'], ['終わり。', '次']],
      [['本当！', '何？」', 'x'], ['本当！', '何？」', 'x']],
      [['「はい。』', 'x'], ['「はい。』', 'x']],
      [['quote.\'', 'x'], ['quote.\'', 'x']],
      [['done.]', 'x'], ['done.]', 'x']],
      [['3.14', 'x'], ['3.14 x']],
    ]) {
      assert.deepEqual(chunkTexts([page(0, texts)]), expected, texts.join(' '));
    }
  });

  test('a chunk closes once its text passes 160 code units, and only then', () => {
    const tens = Array.from({ length: 16 }, (_, i) => `word${String(i).padStart(5, '0')}`);
    assert.equal(tens.join(' ').length, 159);
    const chunks = chunkWords([page(0, [...tens, 'ab', 'c'])]);
    assert.deepEqual(chunks.map((chunk) => chunk.text.length), [162, 1]);
    assert.deepEqual(chunkWords([page(0, ['x'.repeat(200)])]).map((chunk) => chunk.words.length), [1]);
  });

  test('blank words are skipped without renumbering; blank pages add nothing; pages never mix', () => {
    const chunks = chunkWords([
      page(0, ['  ', 'Hello', '', ' world ']),
      page(1, ['', ' ']),
      page(2, ['Second', 'page']),
      { page: 4, words: [] },
    ]);
    assert.deepEqual(chunks.map((chunk) => [chunk.page, chunk.text]), [[0, 'Hello world'], [2, 'Second page']]);
    assert.deepEqual(chunks[0].words.map((w) => w.index), [1, 3]);
    assert.deepEqual(chunkWords([]), []);
    assert.deepEqual(chunkWords([page(0, [' ', ''])]), []);
  });

  test('the hyphen rule does not cross pages', () => {
    assert.deepEqual(chunkTexts([page(0, ['exam-']), page(1, ['ple'])]), ['exam-', 'ple']);
  });

  test('word offsets count UTF-16 code units', () => {
    const [chunk] = chunkWords([page(0, ['😀ab', 'cd'])]);
    assert.deepEqual(chunk.words.map((w) => [w.start, w.end]), [[0, 4], [5, 7]]);
  });
});

describe('translatedWords', () => {
  test('skips pending items and items without text, splits at white space', () => {
    const items = [
      { pending: true, x: 0, y: 0, w: 1, h: 1, size: 0.02 },
      { text: 'Bonjour  le\nmonde', lang: 'fr' },
      { text: '' },
      { kind: 'page', image: 'blob:x' },
      { kind: 'bubble', text: ' Salut ' },
    ];
    assert.deepEqual(translatedWords(items), [
      [0, 0, 0, 0, 'Bonjour'],
      [0, 0, 0, 0, 'le'],
      [0, 0, 0, 0, 'monde'],
      [0, 0, 0, 0, 'Salut'],
    ]);
    const chunks = chunkWords([{ page: 5, words: translatedWords(items) }]);
    assert.deepEqual(chunks[0].words.map((w) => w.index), [0, 1, 2, 3]);
    assert.deepEqual(translatedWords([]), []);
  });
});

describe('wordWeights', () => {
  test('letters and digits, at least 2, plus 1.5 and the pauses', () => {
    const cases = [
      ['a', 3.5],
      ['Hello,', 10.5],
      ['world.', 13.5],
      ['ab', 3.5],
      ['abc', 4.5],
      ['2024;', 9.5],
      ['end:”', 8.5],
      ['end.”', 11.5],
      ['(fin.)', 11.5],
      ['Why?!', 11.5],
      ['wait…', 12.5],
      ['—', 3.5],
      ['word—', 5.5],
      ['終わり。', 4.5],
      ['本当！', 3.5],
      ['naïve', 6.5],
      ['don\'t', 5.5],
    ];
    const chunk = { page: 0, text: '', words: cases.map(([text]) => ({ text })) };
    assert.deepEqual(wordWeights(chunk), cases.map(([, weight]) => weight));
  });
});

describe('speechBounds and word timing', () => {
  const rate = 1000;
  const samples = (length, loud) => {
    const buffer = new Float32Array(length);
    for (const [from, to, value] of loud) buffer.fill(value, from, to);
    return buffer;
  };

  test('the audible stretch of generated buffers', () => {
    for (const [name, buffer, expected] of [
      ['silence then sound then silence', samples(1000, [[100, 900, 0.5]]), { start: 0.1, end: 0.899 }],
      ['negative samples count', samples(1000, [[200, 300, -0.2]]), { start: 0.2, end: 0.299 }],
      ['just under the threshold is silent', samples(1000, [[0, 100, 0.0119], [500, 501, 0.012]]), { start: 0.5, end: 0.5 }],
      ['loud throughout', samples(500, [[0, 500, 1]]), { start: 0, end: 0.499 }],
      ['silent throughout: both at the last sample', samples(800, []), { start: 0.799, end: 0.799 }],
      ['one sample', samples(1, []), { start: 0, end: 0 }],
      ['empty', samples(0, []), { start: 0, end: 0 }],
    ]) {
      assert.deepEqual(speechBounds(buffer, rate), expected, name);
    }
    assert.deepEqual(speechBounds([0, 0.5, 0.5, 0], 22050), { start: 1 / 22050, end: 2 / 22050 });
  });

  test('word start times spread by weight over the stretch', () => {
    const starts = wordStartTimes([10.5, 13.5], { start: 0.1, end: 1.3 });
    assert.equal(starts[0], 0.1);
    assert.ok(Math.abs(starts[1] - 0.625) < 1e-12);
    const silent = wordStartTimes([3, 4, 5], speechBounds(new Float32Array(100), 100));
    assert.deepEqual(silent, [0.99, 0.99, 0.99]);
  });

  test('the spoken word at a playback time', () => {
    const starts = [0.1, 0.625, 0.9];
    for (const [time, word] of [[-1, 0], [0, 0], [0.1, 0], [0.624, 0], [0.625, 1], [0.8, 1], [0.9, 2], [99, 2]]) {
      assert.equal(spokenWordAt(starts, time), word, `at ${time}`);
    }
    assert.equal(spokenWordAt([0.5], 0), 0);
  });

  test('the word at a character offset of a system speech engine', () => {
    const [chunk] = chunkWords([page(0, ['The', 'example', 'is', 'easy.'])]);
    for (const [offset, text] of [
      [0, 'The'],
      [3, 'The'],
      [4, 'example'],
      [11, 'example'],
      [12, 'is'],
      [15, 'easy.'],
      [19, 'easy.'],
      [20, 'easy.'],
      [40, 'easy.'],
    ]) {
      assert.equal(wordAtOffset(chunk, offset)?.text, text, `offset ${offset}`);
    }
    assert.equal(wordAtOffset(chunk, -1), undefined);
    const [joined] = chunkWords([page(0, ['The', 'exam-', 'ple'])]);
    assert.equal(wordAtOffset(joined, 8).text, 'exam-', 'the earlier word keeps the covered hyphen');
    assert.equal(wordAtOffset(joined, 10).text, 'ple');
  });
});

describe('Chinese and Japanese reading chunks', () => {
  test('words join without spaces and keep their offsets; a full stop ends the chunk', () => {
    const chunks = chunkWords([page(0, ['おじいさん', 'と', 'おばあさん', 'が', 'いま', 'した。', 'ある', '日'])]);
    assert.deepEqual(chunks.map((chunk) => chunk.text), ['おじいさんとおばあさんがいました。', 'ある日']);
    assert.deepEqual(chunks[0].words.map((w) => [w.start, w.end]), [[0, 5], [5, 6], [6, 11], [11, 12], [12, 14], [14, 17]]);
    assert.deepEqual(chunkTexts([page(0, ['形式', 'PDF', 'です'])]), ['形式 PDF です']);
  });

  test('an offset where two words meet belongs to the word that starts there', () => {
    const [chunk] = chunkWords([page(0, ['おじいさん', 'と', 'Hello', 'world'])]);
    const at = (offset) => wordAtOffset(chunk, offset)?.text;
    assert.deepEqual([at(0), at(4), at(5), at(6), at(7), at(12), at(13)], ['おじいさん', 'おじいさん', 'と', 'と', 'Hello', 'Hello', 'world']);
  });
});
