// The document type declaration of XML from outside. The web view's XML parser
// expands the entities a document declares in its internal subset without any
// bound, so a few hundred bytes of nested declarations hold the page's thread
// and memory for good. No XML a converter reads needs them: the parts of an
// Office file never carry a DTD, and a book's package, chapters and drawings
// use only the five predefined entities and numeric references, which the
// parser knows without one. Such XML is refused before it is parsed, or, for a
// chapter, read without its declarations.

export const refusedDeclarations = 'the XML declares entities of its own';

const isSpace = (ch) => ch === ' ' || ch === '\t' || ch === '\n' || ch === '\r';

/** The index just past `close` from `from`, or -1. */
function past(text, close, from) {
  const at = text.indexOf(close, from);
  return at < 0 ? -1 : at + close.length;
}

/**
 * Where the document type declaration of an XML text is: `start` at its "<",
 * `end` just past its ">" (-1 when it never ends), and `subset` true when it
 * has an internal subset. Null when the prolog holds none. Only the prolog is
 * looked at: white space, a byte-order mark, the XML declaration, comments and
 * processing instructions may come before it.
 * @param {string} text
 * @returns {{start: number, end: number, subset: boolean}|null}
 */
export function doctypeDeclaration(text) {
  let i = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  for (;;) {
    while (i < text.length && isSpace(text[i])) i++;
    if (text.startsWith('<?', i)) i = past(text, '?>', i + 2);
    else if (text.startsWith('<!--', i)) i = past(text, '-->', i + 4);
    else break;
    if (i < 0) return null;
  }
  if (text.slice(i, i + 9).toUpperCase() !== '<!DOCTYPE') return null;
  const start = i;
  let subset = false;
  i += 9;
  while (i < text.length) {
    const ch = text[i];
    if (ch === '"' || ch === "'") {
      const close = text.indexOf(ch, i + 1);
      if (close < 0) return { start, end: -1, subset };
      i = close + 1;
    } else if (ch === '[') {
      subset = true;
      i = subsetEnd(text, i + 1);
      if (i < 0) return { start, end: -1, subset };
    } else if (ch === '>') {
      return { start, end: i + 1, subset };
    } else {
      i++;
    }
  }
  return { start, end: -1, subset };
}

/** The index just past the "]" that ends an internal subset begun at `i`, or -1. */
function subsetEnd(text, from) {
  let i = from;
  while (i < text.length) {
    const ch = text[i];
    if (ch === ']') return i + 1;
    if (ch === '"' || ch === "'") {
      const close = text.indexOf(ch, i + 1);
      if (close < 0) return -1;
      i = close + 1;
    } else if (text.startsWith('<!--', i)) {
      i = past(text, '-->', i + 4);
      if (i < 0) return -1;
    } else if (text.startsWith('<?', i)) {
      i = past(text, '?>', i + 2);
      if (i < 0) return -1;
    } else {
      i++;
    }
  }
  return -1;
}

/**
 * The XML text unchanged when its document type declaration, if any, has no
 * internal subset; otherwise throws.
 * @param {string} text
 */
export function refuseDeclaredEntities(text) {
  const doctype = doctypeDeclaration(text);
  if (doctype && (doctype.subset || doctype.end < 0)) throw new Error(refusedDeclarations);
  return text;
}

/**
 * The XML text without a document type declaration that has an internal
 * subset (the whole declaration is left out; a declaration that never ends
 * takes the rest of the text with it). References to what it declared are
 * then unknown to the XML parser, and the HTML parser leaves them as text.
 * @param {string} text
 */
export function withoutDeclaredEntities(text) {
  const doctype = doctypeDeclaration(text);
  if (!doctype || (doctype.subset === false && doctype.end >= 0)) return text;
  return text.slice(0, doctype.start) + (doctype.end < 0 ? '' : text.slice(doctype.end));
}
