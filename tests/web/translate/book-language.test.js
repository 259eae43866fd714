import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PageTranslation } from '../../../web/src/translate/page-translation.js';
import { splitWords } from '../../../web/src/pdf/word-boxes.js';

/**
 * The page translation of a book whose pages hold the words of the given
 * texts, as the engine splits them; `reads` counts the pages read.
 */
function translationOf(pageTexts) {
  const words = pageTexts.map((text) => splitWords(text).map(({ word }) => [0, 0, 0.01, 0.01, word]));
  const book = {
    pageCount: words.length,
    reads: 0,
    words: async (page) => {
      book.reads += 1;
      return words[page];
    },
  };
  const translation = new PageTranslation({ book, visiblePages: [0], onPageShown: () => {} }, { manga: null });
  return { translation, book };
}

test('a page of Chinese, Japanese or Korean decides the book language by its characters', async () => {
  const cases = [
    ['Japanese', 'むかしむかし、あるところにおじいさんとおばあさんが住んでいました。', 'ja'],
    ['Chinese', '我们今天去北京大学看看图书馆，然后在校园里散步。', 'zh'],
    ['Korean', '한국어 책을 읽고 있습니다. 정말 재미있는 이야기입니다.', 'ko'],
  ];
  for (const [name, text, language] of cases) {
    const { translation, book } = translationOf([text]);
    assert.ok((await book.words(0)).length <= 20, `${name}: 20 words or fewer`);
    assert.equal(await translation.bookLanguage(), language, name);
    const reads = book.reads;
    assert.equal(await translation.bookLanguage(), language, name);
    assert.equal(book.reads, reads, `${name} is kept`);
  }
});

test('a Latin page still needs more than 20 words', async () => {
  const short = 'The cat sat on the mat and looked at the door for a while.';
  assert.equal(await translationOf([short, short, short, short]).translation.bookLanguage(), null);
  const long = `${short} Then it went to sleep in the warm sun by the window.`;
  assert.equal(await translationOf([long]).translation.bookLanguage(), 'en');
});
