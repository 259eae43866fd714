import { test } from 'node:test';
import assert from 'node:assert/strict';
import { detectBookLanguage } from '../../../web/src/translate/translate-menu.js';
import { splitWords } from '../../../web/src/pdf/word-boxes.js';

/** A reader view whose pages hold the words of the given texts, as the engine splits them. */
function viewOf(pageTexts) {
  const words = pageTexts.map((text) => splitWords(text).map(({ word }) => [0, 0, 0.01, 0.01, word]));
  return { bookLanguage: null, visiblePages: [0], pageCount: words.length, book: { words: async (page) => words[page] } };
}

test('a page of Chinese, Japanese or Korean decides the book language by its characters', async () => {
  const cases = [
    ['Japanese', 'むかしむかし、あるところにおじいさんとおばあさんが住んでいました。', 'ja'],
    ['Chinese', '我们今天去北京大学看看图书馆，然后在校园里散步。', 'zh'],
    ['Korean', '한국어 책을 읽고 있습니다. 정말 재미있는 이야기입니다.', 'ko'],
  ];
  for (const [name, text, language] of cases) {
    const view = viewOf([text]);
    assert.ok((await view.book.words(0)).length <= 20, `${name}: 20 words or fewer`);
    assert.equal(await detectBookLanguage(view), language, name);
    assert.equal(view.bookLanguage, language, `${name} is kept`);
  }
});

test('a Latin page still needs more than 20 words', async () => {
  const short = 'The cat sat on the mat and looked at the door for a while.';
  assert.equal(await detectBookLanguage(viewOf([short, short, short, short])), null);
  const long = `${short} Then it went to sleep in the warm sun by the window.`;
  assert.equal(await detectBookLanguage(viewOf([long])), 'en');
});
