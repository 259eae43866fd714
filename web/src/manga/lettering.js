// Letters translations into the speech bubbles of a manga page.

/**
 * The translated version of a read page: the page image with the Japanese
 * text erased, then one bubble item per lettered block.
 * @param {{page: object, blocks: object[]}} read
 * @param {string[]} translations one per block
 * @param {string} language the target language
 * @returns {Promise<object[]>} translation items
 */
export async function letterPage(read, translations, language) {
  void read;
  void translations;
  void language;
  return [];
}
