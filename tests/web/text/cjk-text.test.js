import { test } from 'node:test';
import assert from 'node:assert/strict';
import { countWords, joinWords, joinsClosely, segmentToken } from '../../../web/src/text/cjk-text.js';
import { splitWords } from '../../../web/src/pdf/word-boxes.js';

const pieces = (token) => segmentToken(token).map(({ word, offset }) => [word, offset]);

test('Chinese, Japanese and Korean runs are cut into words; punctuation stays with its word', () => {
  const cases = [
    ['Japanese sentence', 'おじいさんとおばあさんがいました。', [['おじいさん', 0], ['と', 5], ['おばあさん', 6], ['が', 11], ['いま', 12], ['した。', 14]]],
    ['a comma joins the word before it', 'むかし、ある', [['むかし、', 0], ['ある', 4]]],
    ['opening brackets join the word after them', '「こんにちは」と', [['「こんにちは」', 0], ['と', 7]]],
    ['Chinese with quotation marks', '大学。“你好”他说！', [['大学。', 0], ['“你好”', 3], ['他', 7], ['说！', 8]]],
    ['other scripts inside the token stay whole', 'PDF形式のver.2.0版', [['PDF', 0], ['形式', 3], ['の', 5], ['ver.2.0', 6], ['版', 13]]],
    ['a Korean word stays one word with its full stop', '안녕하세요.', [['안녕하세요.', 0]]],
    ['punctuation alone stays a word', '「」', [['「」', 0]]],
  ];
  for (const [name, token, expected] of cases) assert.deepEqual(pieces(token), expected, name);
});

test('Latin-script text keeps exactly its words between white space', () => {
  // Stored highlights index these lists: nothing but white space may cut them.
  const texts = [
    'The “quick” brown fox—jumps over the lazy dog’s back… (really!)',
    'naïve café, Ærø, Straße; e.g. U.S.A. — 3.14159 × 10⁻³',
    'don’t stop: a/b, x-y, #tag @name http://example.org/?q=1&r=2',
    'Ελληνικά και русский текст, עברית, العربية',
    'zero\u200bwidth soft\u00adhyphen',
    // Marks and dots that some CJK scripts share with Latin text.
    'col·lecció i paral·lel',
    'Tiếng Việt, chữ Quốc ngữ'.normalize('NFD'),
  ];
  for (const text of texts) {
    const expected = [...text.matchAll(/\S+/gu)].map((match) => ({ word: match[0], offset: match.index }));
    assert.deepEqual(splitWords(text), expected, text);
  }
});

test('offsets of segmented words count from the start of the item', () => {
  assert.deepEqual(splitWords('  これは ペンです。'), [
    { word: 'これ', offset: 2 },
    { word: 'は', offset: 4 },
    { word: 'ペン', offset: 6 },
    { word: 'です。', offset: 8 },
  ]);
});

test('no space between two Chinese or Japanese characters; spaces elsewhere', () => {
  const cases = [
    [['おじ', 'いさん'], 'おじいさん'],
    [['大学。', '“你好”'], '大学。 “你好”'],
    [['形式', 'の'], '形式の'],
    [['PDF', '形式'], 'PDF 形式'],
    [['形式', 'PDF'], '形式 PDF'],
    [['한국어', '문장'], '한국어 문장'],
    [['Hello', 'world'], 'Hello world'],
    [['文章。', '次'], '文章。次'],
    [['ＰＤＦ', 'の'], 'ＰＤＦの'],
    [[], ''],
  ];
  for (const [words, expected] of cases) assert.equal(joinWords(words), expected, words.join('|'));
  assert.equal(joinsClosely('', '漢'), false);
});

test('CJK words count by their characters, other words as one', () => {
  assert.equal(countWords(['おじいさん', 'と', 'Hello', '3', '한국어']), 5 + 1 + 1 + 1 + 3);
  assert.equal(countWords(['PDF形式', '「」']), 2 + 1);
  assert.equal(countWords([]), 0);
});
