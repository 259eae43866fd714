// A composite font whose codes run to four bytes (a UTF-8 character map)
// keeps its maps from code to character and glyph as arrays with a handful
// of entries and a length of billions. PDF.js hands each font's description
// from its parsing side to its drawing side as a structured clone, and the
// web view's engine copies an array over its whole length, holes and all:
// such a page never gets its fonts. The maps are handed over as objects of
// their entries instead, which are read by code as the arrays were.

/** An array longer than this and mostly holes is handed over as an object. */
const longest = 0x10000;

/** The array as an object of its entries when it is long and sparse; otherwise itself. */
function compacted(value) {
  if (!Array.isArray(value) || value.length <= longest) return value;
  const codes = Object.keys(value);
  if (codes.length * 4 > value.length) return value;
  const entries = {};
  for (const code of codes) entries[code] = value[code];
  return entries;
}

/** A font's extra properties with their long sparse maps, also those one object down, made compact. */
function compactExtra(extra) {
  const result = {};
  for (const [name, value] of Object.entries(extra)) {
    if (value && typeof value === 'object' && !Array.isArray(value) && !ArrayBuffer.isView(value)) {
      const inner = {};
      for (const [key, held] of Object.entries(value)) inner[key] = compacted(held);
      result[name] = inner;
    } else {
      result[name] = compacted(value);
    }
  }
  return result;
}

/** Whether a message of PDF.js's channel carries a font's description with its extra properties. */
function isFontMessage(message) {
  const data = message?.data;
  return message?.action === 'commonobj' && Array.isArray(data) && data[1] === 'Font' && data[2]?.extra && typeof data[2].extra === 'object';
}

/**
 * A structured clone that hands fonts' long sparse maps over as objects.
 * @param {typeof structuredClone} clone
 * @returns {typeof structuredClone}
 */
export function withCompactFontMaps(clone) {
  return (message, options) => {
    if (!isFontMessage(message)) return clone(message, options);
    const [id, type, font, ...rest] = message.data;
    return clone({ ...message, data: [id, type, { ...font, extra: compactExtra(font.extra) }, ...rest] }, options);
  };
}
