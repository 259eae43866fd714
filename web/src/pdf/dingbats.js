// The characters of the ZapfDingbats standard font. Its built-in encoding
// names its glyphs a1, a2, …, which are in no glyph list PDF.js reads text
// through, so a dingbat drawn without a Unicode map comes out as its raw
// code: the ✘ of a check box as "8". Here each code of the font's standard
// encoding has the Unicode dingbat it draws.

/**
 * Runs of codes whose characters follow one another in Unicode:
 * [first code, last code, character of the first code].
 */
const runs = [
  [0x20, 0x20, 0x0020],
  [0x21, 0x7e, 0x2701],
  [0x80, 0x8d, 0x2768],
  [0xa1, 0xa7, 0x2761],
  [0xac, 0xb5, 0x2460],
  [0xb6, 0xef, 0x2776],
  [0xf1, 0xfe, 0x27b1],
];

/**
 * Codes whose dingbats were given places outside the Dingbats block
 * (telephone, pointing hands, black star, shapes, card suits, arrows).
 */
const outside = {
  0x25: 0x260e,
  0x2a: 0x261b,
  0x2b: 0x261e,
  0x48: 0x2605,
  0x6c: 0x25cf,
  0x6e: 0x25a0,
  0x73: 0x25b2,
  0x74: 0x25bc,
  0x75: 0x25c6,
  0x77: 0x25d7,
  0xa8: 0x2663,
  0xa9: 0x2666,
  0xaa: 0x2665,
  0xab: 0x2660,
  0xd5: 0x2192,
  0xd6: 0x2194,
  0xd7: 0x2195,
};

/** @type {ReadonlyArray<string | undefined>} character by code; none where the encoding has no glyph */
const characters = (() => {
  const table = new Array(256);
  for (const [first, last, start] of runs) for (let code = first; code <= last; code += 1) table[code] = String.fromCodePoint(start + code - first);
  for (const [code, point] of Object.entries(outside)) table[Number(code)] = String.fromCodePoint(point);
  return Object.freeze(table);
})();

/**
 * The character a code of the ZapfDingbats standard encoding draws.
 * @param {number} code 0–255
 * @returns {string | undefined} none where the encoding has no glyph
 */
export function dingbatCharacter(code) {
  return characters[code];
}

/**
 * Whether a font name is the ZapfDingbats standard font or one of its
 * aliases ("Dingbats", "ITCZapfDingbats", a subset's "ABCDEF+ZapfDingbats").
 * @param {unknown} name
 */
export function isDingbatsFont(name) {
  return typeof name === 'string' && /Dingbats/i.test(name);
}
