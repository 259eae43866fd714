/**
 * The end of a PDF literal string that begins at `start` ("("), past its
 * balancing ")", with escaped characters skipped; -1 where the string is
 * never closed.
 * @param {string} text
 * @param {number} start
 * @returns {number}
 */
export function literalEnd(text, start) {
  let depth = 0;
  for (let at = start; at < text.length; at += 1) {
    const char = text[at];
    if (char === '\\') at += 1;
    else if (char === '(') depth += 1;
    else if (char === ')') {
      depth -= 1;
      if (depth === 0) return at + 1;
    }
  }
  return -1;
}
