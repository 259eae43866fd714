// A page of Japanese read through the engine: single words get boxes, and
// the page's text reads without spaces inside the sentences.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPdf } from '../support/node-pdf.js';
import { cjkPage } from '../support/cjk-pdf.js';
import { layoutBlocks } from '../../../web/src/translate/text-blocks.js';
import { chunkWords } from '../../../web/src/tts/reading-chunks.js';
import { guessLanguage, isImageOnly } from '../../../web/src/text/page-text.js';

async function wordsOf(lines) {
  const book = await openPdf(await cjkPage(lines));
  try {
    return await book.words(0);
  } finally {
    book.destroy();
  }
}

test('Japanese lines become words with boxes side by side', async () => {
  const words = await wordsOf([
    { text: 'むかしむかし、おじいさんと', x: 72, y: 700 },
    { text: 'おばあさんがいました。', x: 72, y: 684 },
  ]);
  assert.deepEqual(
    words.map((word) => word[4]),
    ['むかし', 'むかし、', 'おじいさん', 'と', 'おばあさん', 'が', 'いま', 'した。'],
  );
  // Every character of this font advances 12 points: a word is as wide as its characters.
  const em = 12 / 612;
  for (const word of words) assert.ok(Math.abs(word[2] - [...word[4]].length * em) < 0.0002, word[4]);
  for (let index = 1; index < 4; index += 1) {
    const [previous, word] = [words[index - 1], words[index]];
    assert.ok(Math.abs(previous[0] + previous[2] - word[0]) < 0.0002, `${word[4]} starts where ${previous[4]} ends`);
  }
  assert.equal(isImageOnly(words), false);
});

test('the text of a Japanese page reads without spaces in blocks and read-aloud chunks', async () => {
  const words = await wordsOf([
    { text: 'むかしむかし、おじいさんと', x: 72, y: 700 },
    { text: 'おばあさんがいました。', x: 72, y: 684 },
  ]);
  const blocks = layoutBlocks(words);
  assert.deepEqual(blocks.map((block) => block.text), ['むかしむかし、おじいさんとおばあさんがいました。']);
  assert.equal(guessLanguage(blocks[0].text, 'en'), 'ja');
  assert.deepEqual(chunkWords([{ page: 0, words }]).map((chunk) => chunk.text), ['むかしむかし、おじいさんとおばあさんがいました。']);
});
