// Letters translations into a manga page: the Japanese text of every block is
// painted over with the paper colour, and each translation is laid out in
// lines that follow its speech bubble. The answer is the erased page as one
// JPEG followed by one bubble item per lettered block, which the book page
// draws as text over the image. Katakana-only text outside any bubble (as a
// rule a sound effect) is left as drawn.

import { analyzeLettering, cssColor, eraseText, limitNeighbours } from './bubble-analysis.js';
import { layoutLettering } from './lettering-layout.js';

export { analyzeLettering, cssColor, eraseText, limitNeighbours } from './bubble-analysis.js';
export {
  fitLines,
  isUnspacedLanguage,
  layoutLettering,
  letteringFonts,
  letteringWords,
  textArea,
} from './lettering-layout.js';

/** Text made only of katakana and a few marks: a sound effect. */
export const sfxPattern = /^[\p{Script=Katakana}ー・！？!?.…〜~]+$/u;

/** Distance kept between the lettering and the page's top and bottom edges. */
const pageMargin = 4;
const jpegQuality = 0.92;

let fontLoad = null;

/**
 * Loads the lettering face (Comic Neue bold) once; later calls share the
 * promise. A failure is ignored: the rest of the font stack then applies.
 * @returns {Promise<void>}
 */
export function loadComicFont() {
  fontLoad ??= (async () => {
    try {
      const face = new FontFace('Comic Neue', 'url(/fonts/ComicNeue-Bold.ttf)', { weight: '700' });
      await face.load();
      document.fonts.add(face);
    } catch {
      // Lettering goes on with the other fonts of the stack.
    }
  })();
  return fontLoad;
}

/**
 * Tidies a machine translation for lettering: a word repeated a third time
 * in a row (ignoring case and punctuation) is dropped, and a comma at the very
 * end becomes an ellipsis.
 * @param {string} text
 */
export function cleanTranslation(text) {
  const words = String(text ?? '')
    .split(/\s+/u)
    .filter(Boolean);
  const keys = words.map((word) => word.toLocaleLowerCase().replace(/\p{P}/gu, ''));
  const kept = words.filter((_, i) => !(keys[i] !== '' && i >= 2 && keys[i] === keys[i - 1] && keys[i] === keys[i - 2]));
  const joined = kept.join(' ');
  return /[,，]$/u.test(joined) ? `${joined.slice(0, -1)}…` : joined;
}

function encodeJPEG(canvas) {
  return new Promise((resolve, reject) => {
    canvas.toBlob(
      (blob) => (blob ? resolve(blob) : reject(new Error('The lettered page could not be encoded.'))),
      'image/jpeg',
      jpegQuality,
    );
  });
}

/** The vertical shift that keeps lines 4 pixels inside the page's height. */
function pageShift(layout, height) {
  const first = layout.lines[0];
  const last = layout.lines[layout.lines.length - 1];
  const bottom = last.y + layout.lineHeight;
  if (bottom > height - pageMargin) return height - pageMargin - bottom;
  if (first.y < pageMargin) return pageMargin - first.y;
  return 0;
}

/**
 * The translated version of a read page.
 * @param {{page: import('./manga-reading.js').PageImage, blocks: object[]}} read
 * @param {string[]} translations one per block (a missing one counts as empty)
 * @param {string} language the target language
 * @returns {Promise<object[]>} the page item, then the bubble items in block order
 */
export async function letterPage(read, translations, language) {
  await loadComicFont();
  const { page, blocks } = read;
  const W = page.width;
  const H = page.height;
  const canvas = document.createElement('canvas');
  canvas.width = W;
  canvas.height = H;
  const context = canvas.getContext('2d');
  context.drawImage(page.canvas, 0, 0);
  const copy = { ...page, canvas, context };

  const plans = blocks.map((block) => analyzeLettering(page, block));
  const skip = blocks.map((block, i) => !plans[i].bubble && sfxPattern.test(block.text ?? ''));
  limitNeighbours(plans, skip);
  plans.forEach((plan, i) => {
    if (!skip[i]) eraseText(copy, plan);
  });

  const bubbles = [];
  blocks.forEach((block, i) => {
    const text = cleanTranslation(String(translations[i] ?? '').trim());
    if (skip[i] || text === '') return;
    const layout = layoutLettering(copy, plans[i], text, language);
    const shift = layout.lines.length > 0 ? pageShift(layout, H) : 0;
    bubbles.push({
      kind: 'bubble',
      lang: language,
      text,
      x: block.x / W,
      y: block.y / H,
      w: block.w / W,
      h: block.h / H,
      size: layout.size / H,
      lineHeight: layout.lineHeight / H,
      color: cssColor(plans[i].ink),
      lines: layout.lines.map((line) => ({
        x: line.x / W,
        y: (line.y + shift) / H,
        words: line.words.map((word) => ({ text: word.text, i: word.i })),
      })),
    });
  });

  try {
    const blob = await encodeJPEG(canvas);
    return [{ kind: 'page', image: URL.createObjectURL(blob) }, ...bubbles];
  } finally {
    canvas.width = 0;
    canvas.height = 0;
  }
}
