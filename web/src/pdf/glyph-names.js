// Text of glyphs that have no Unicode map. PDF.js reads a glyph through its
// name in the font's encoding; a name outside the standard glyph list leaves
// it the raw character code ("6" for the slash of ≠ in TeX's symbol font).
// TeX's fonts use such names, and they are read here, as are the dingbats
// of the ZapfDingbats standard font.
import { dingbatCharacter, isDingbatsFont } from './dingbats.js';

/**
 * Glyph names of TeX's fonts that the standard glyph list lacks, and their text.
 * @type {Readonly<Record<string, string>>}
 */
export const texGlyphNames = Object.freeze({
  negationslash: '\u0338',
  epsilon1: 'ε',
  pi1: 'ϖ',
  rho1: 'ϱ',
  triangleright: '▹',
  triangleleft: '◃',
  star: '⋆',
  flat: '♭',
  natural: '♮',
  sharp: '♯',
  slurbelow: '⌣',
  slurabove: '⌢',
  lscript: 'ℓ',
  diamondmath: '⋄',
  circleminus: '⊖',
  circledivide: '⊘',
  circledot: '⊙',
  equivasymptotic: '≍',
  precedesequal: '⪯',
  followsequal: '⪰',
  lessmuch: '≪',
  greatermuch: '≫',
  follows: '≻',
  similarequal: '≃',
  owner: '∋',
  triangle: '△',
  triangleinv: '▽',
  mapsto: '↦',
  Rfractur: 'ℜ',
  Ifractur: 'ℑ',
  latticetop: '⊤',
  unionmulti: '⊎',
  turnstileleft: '⊢',
  turnstileright: '⊣',
  floorleft: '⌊',
  floorright: '⌋',
  ceilingleft: '⌈',
  ceilingright: '⌉',
  arrowbothv: '↕',
  arrowdblbothv: '⇕',
  wreathproduct: '≀',
  coproduct: '∐',
  unionsq: '⊔',
  intersectionsq: '⊓',
  subsetsqequal: '⊑',
  supersetsqequal: '⊒',
  visiblespace: '␣',
});

/**
 * Whether a font may keep the names of its glyphs only in its embedded
 * program: a simple Type 1 font of TeX's families without an encoding of its
 * own in the document.
 * @param {{composite?: boolean, type?: string, subtype?: string, name?: string, differences?: string[]}} font
 * @returns {boolean}
 */
export function namesInProgram(font) {
  return (
    !font?.composite &&
    font?.type === 'Type1' &&
    font.subtype !== 'Type1C' &&
    /(?:^|\+)CM/i.test(font.name ?? '') &&
    Object.keys(font.differences ?? {}).length === 0
  );
}

/**
 * The text of characters that PDF.js could only give as their raw code,
 * read through the glyph names of the font's encoding in the document, or
 * else of its program's own encoding. Needs the font description with its
 * extra properties (its Unicode map and encodings); a composite font gives none.
 * @param {{composite?: boolean, differences?: string[], defaultEncoding?: string[], toUnicode?: {_map?: Array<string|undefined>}}} font
 * @param {string[]} [programNames] glyph name per code in the font program's own encoding
 * @returns {Map<string, string>} character as PDF.js gives it → its text
 */
export function unmappedGlyphText(font, programNames = []) {
  const fixes = new Map();
  if (!font || font.composite) return fixes;
  const differences = font.differences ?? [];
  const map = Array.isArray(font.toUnicode?._map) ? font.toUnicode._map : [];
  const given = (code) => map[code] || String.fromCharCode(code);
  const nameOf = (code) => differences[code] || programNames[code] || font.defaultEncoding?.[code] || '';
  for (let code = 0; code < 256; code += 1) {
    const name = differences[code] || programNames[code];
    if (!name || !Object.hasOwn(texGlyphNames, name)) continue;
    const raw = given(code);
    // Only the raw code is a stand-in; a real Unicode map is kept.
    if (raw !== String.fromCharCode(code)) continue;
    // A character that another glyph of the font also gives cannot be told apart.
    let sharing = 0;
    for (let other = 0; other < 256; other += 1) {
      const otherName = nameOf(other);
      if (otherName && otherName !== '.notdef' && given(other) === raw) sharing += 1;
    }
    if (sharing === 1) fixes.set(raw, texGlyphNames[name]);
  }
  return fixes;
}

/**
 * The dingbats that a ZapfDingbats font (or one of its aliases) draws where
 * it has no Unicode map, in place of the raw codes PDF.js gives for them.
 * Codes the document's encoding gives other glyphs are left as they are.
 * @param {{composite?: boolean, name?: string, differences?: string[], toUnicode?: {_map?: Array<string|undefined>}}} font
 * @returns {Map<string, string>} character as PDF.js gives it → its text
 */
export function dingbatGlyphText(font) {
  const fixes = new Map();
  if (!font || font.composite || !isDingbatsFont(font.name)) return fixes;
  const map = Array.isArray(font.toUnicode?._map) ? font.toUnicode._map : [];
  const differences = font.differences ?? [];
  for (let code = 0x21; code < 256; code += 1) {
    const character = dingbatCharacter(code);
    const raw = String.fromCharCode(code);
    // A file's own Unicode map is kept wherever it gives a character.
    if (!character || differences[code] || (map[code] && map[code] !== raw)) continue;
    fixes.set(raw, character);
    // The page's text is read normalised, where the micro sign of code 0xB5 becomes μ.
    if (code === 0xb5) fixes.set('\u03bc', character);
  }
  return fixes;
}
