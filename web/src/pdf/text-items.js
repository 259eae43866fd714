// A page's text items made ready for word boxes: each item's font read once
// (its style flags, and the characters that are read through glyph names),
// those characters replaced, and accents and overlays joined to their
// letters.
import { fontFlags } from './word-boxes.js';
import { dingbatGlyphText, namesInProgram, unmappedGlyphText } from './glyph-names.js';
import { joinMarks } from './mark-joining.js';

/**
 * What one font tells about its words. `spaceWidth` is the advance of its
 * space in units of the font size, or null when the font does not say.
 * @typedef {{flags: ReturnType<typeof fontFlags>, glyphs: Map<string, string>, spaceWidth: number | null}} FontReading
 */

const unread = () => ({ flags: null, glyphs: new Map(), spaceWidth: null });

/**
 * The advance of a simple font's space (character code 32) in units of the
 * font size. Composite fonts keep their widths by glyph, where the space has
 * no fixed code, so they give none.
 */
function spaceWidthOf(font) {
  if (!font || font.composite) return null;
  const width = font.widths && typeof font.widths === 'object' ? Number(font.widths[32]) : NaN;
  const unit = Array.isArray(font.fontMatrix) && font.fontMatrix[0] > 0 ? font.fontMatrix[0] : 0.001;
  return width > 0 ? width * unit : null;
}

function description(page, name) {
  try {
    return page.commonObjs.has(name) ? page.commonObjs.get(name) : null;
  } catch {
    return null;
  }
}

function readFont(font, programs) {
  if (!font) return unread();
  try {
    const programNames = namesInProgram(font) ? programs.get(font.name) : undefined;
    const glyphs = new Map([...dingbatGlyphText(font), ...unmappedGlyphText(font, programNames)]);
    const reading = { flags: fontFlags(font), glyphs, spaceWidth: spaceWidthOf(font) };
    // The font program is kept only for reading these properties; the page
    // has loaded the font already.
    font.clearData?.();
    return reading;
  } catch {
    return unread();
  }
}

/** An item with the characters of glyphs read through their names replaced. */
function withGlyphText(item, glyphs) {
  if (glyphs.size === 0) return item;
  const text = [...item.str].map((char) => glyphs.get(char) ?? char).join('');
  return text === item.str ? item : { ...item, str: text };
}

/**
 * The text items of a page with their fonts read. Call once the page's
 * fonts are loaded (after its operator list). A font that cannot be read
 * gives no flags and no glyph names.
 * @param {{commonObjs: {has: (name: string) => boolean, get: (name: string) => any}}} page PDF.js page
 * @param {Array<{str?: unknown, fontName: string}>} contentItems the page's text content items
 * @param {() => Promise<Map<string, string[]>>} programEncodings the built-in encodings of the
 *   document's Type 1 programs, asked only when a font keeps its glyph names there
 * @returns {Promise<{items: Array<{str: string, fontName: string}>, fonts: Map<string, FontReading>}>}
 */
export async function readTextItems(page, contentItems, programEncodings) {
  const items = contentItems.filter((item) => typeof item.str === 'string');
  const descriptions = new Map();
  for (const item of items) if (!descriptions.has(item.fontName)) descriptions.set(item.fontName, description(page, item.fontName));
  const needsPrograms = [...descriptions.values()].some((font) => font && namesInProgram(font));
  const programs = needsPrograms ? await programEncodings() : new Map();
  const fonts = new Map();
  for (const [name, font] of descriptions) fonts.set(name, readFont(font, programs));
  return { items: joinMarks(items.map((item) => withGlyphText(item, fonts.get(item.fontName).glyphs))), fonts };
}

/**
 * Text items drawn by annotations' appearances with the characters of
 * glyphs read through their fonts replaced, as on the page. Call once the
 * page's fonts are loaded.
 * @template {{str: string, annotationFont?: {name: string}}} T
 * @param {{commonObjs: {has: (name: string) => boolean, get: (name: string) => any}}} page PDF.js page
 * @param {T[]} items
 * @returns {T[]}
 */
export function readDrawnItems(page, items) {
  const glyphs = new Map();
  return items.map((item) => {
    const name = item.annotationFont?.name;
    if (!name) return item;
    if (!glyphs.has(name)) glyphs.set(name, dingbatGlyphText(description(page, name)));
    return withGlyphText(item, glyphs.get(name));
  });
}
