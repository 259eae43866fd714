import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hasJapanese, japaneseCount, looksJapanese, looksLatin, splitJapanese } from '../../../web/src/manga/japanese-text.js';
import { readsBefore, sortReadingOrder } from '../../../web/src/manga/reading-order.js';

test('character tests on recognised text', () => {
  const cases = [
    // text, japaneseCount, hasJapanese, looksJapanese, looksLatin
    ['', 0, false, false, false],
    ['あ', 1, true, false, false],
    ['カタカナ', 4, true, true, false],
    ['漢字です', 4, true, true, false],
    ['ー！', 0, false, false, false],
    ['OK', 0, false, false, false],
    ['ABC', 0, false, false, true],
    ['ＡＢＣ', 0, false, false, true],
    ['éèà', 0, false, false, false],
    // Two kana among ten Latin letters: 2 < 0.3 × 12.
    ['ABCDEFGHIJあい', 2, true, false, true],
    // Three kana among seven letters: 3 ≥ 0.3 × 7 = 2.1.
    ['ABCDあいう', 3, true, true, true],
  ];
  for (const [text, count, has, looks, latin] of cases) {
    assert.equal(japaneseCount(text), count, `count ${text}`);
    assert.equal(hasJapanese(text), has, `has ${text}`);
    assert.equal(looksJapanese(text), looks, `looks ${text}`);
    assert.equal(looksLatin(text), latin, `latin ${text}`);
  }
});

test('splitJapanese cuts after sentence ends', () => {
  const cases = [
    ['one sentence without an end', 'こんにちは', ['こんにちは']],
    ['two sentences', 'おはよう。元気？', ['おはよう。', '元気？']],
    ['a closing bracket stays with its sentence', '「行くぞ！」待って', ['「行くぞ！」', '待って']],
    ['double brackets and parentheses', '『本当？』（嘘）', ['『本当？』', '（嘘）']],
    ['the text after the last end is a sentence', 'やめろ！まだだ', ['やめろ！', 'まだだ']],
    ['a run of ends is one end', 'えっ！？本当…', ['えっ！？', '本当…']],
    ['two full stops end a sentence', 'そうか..わかった', ['そうか..', 'わかった']],
    ['a single full stop does not', 'Mr.田中です。', ['Mr.田中です。']],
    ['a letterless piece is glued to the next sentence', '100！行け！', ['100！行け！']],
    ['letterless pieces at the end join the last sentence', '行け！100！', ['行け！100！']],
    ['only letterless pieces make one sentence', '123！456！', ['123！456！']],
    ['ends at the very start are left out', '。！おい。', ['おい。']],
    ['only sentence ends', '！？', ['！？']],
    ['white space is trimmed', ' はい。 いいえ。 ', ['はい。', 'いいえ。']],
    ['empty text', '', []],
  ];
  for (const [name, text, expected] of cases) assert.deepEqual(splitJapanese(text), expected, name);
});

test('reading order: bands by character size, right to left within a band', () => {
  const block = (name, x, y, w, charSize = 10) => ({ name, x, y, w, charSize });
  assert.equal(readsBefore(block('a', 100, 0, 20), block('b', 10, 15, 20)), true, 'same band, further right first');
  assert.equal(readsBefore(block('a', 10, 0, 20), block('b', 100, 15, 20)), false);
  assert.equal(readsBefore(block('a', 10, 0, 20), block('b', 100, 25, 20)), true, 'other band, higher first');
  assert.equal(readsBefore(block('a', 10, 0, 20, 5), block('b', 100, 15, 20, 10)), false, 'the larger size sets the band');

  const order = sortReadingOrder([
    block('low left', 10, 200, 30),
    block('top left', 10, 0, 30),
    block('top right', 200, 5, 30),
    block('low right', 200, 210, 30),
    block('twin a', 100, 100, 30),
    block('twin b', 100, 100, 30),
  ]).map((b) => b.name);
  assert.deepEqual(order, ['top right', 'top left', 'twin a', 'twin b', 'low right', 'low left']);
});
