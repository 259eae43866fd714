// A long chapter's markup cut into slices that are each read on their own.
// Parsing, cleaning, writing out and converting one chapter of many megabytes
// holds the page's thread for minutes and its whole tree in memory at once;
// slices of a bounded size let the interface have a turn between them. A
// slice is a document of its own: the chapter's prolog and root element, its
// body start tag, the start tags of the elements open where it begins, its
// share of the body, and end tags for the elements still open where it ends.
// Slices are cut between elements of the body where possible, within an
// element or a long text when a slice would otherwise grow far past its size,
// and never inside a drawing or a formula.

/** Chapters longer than this are read in slices of about this size. */
export const sliceMarkup = 64 * 1024;

/**
 * A slice is converted in pieces of about this size, the interface given a
 * turn after each: a whole slice holds the page's thread for a tenth of a
 * second on a quiet machine and many times that on a busy one. The slices
 * themselves stay as they are, and so do the parts of the layout they fill.
 */
export const turnMarkup = 16 * 1024;

/** A slice that has not found a cut between the body's elements is cut within one past this many times its size. */
const deepCutFactor = 4;

/** More elements open than this: the markup closes none of them. */
const maxOpen = 256;

const voidElements = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
const uncutElements = new Set(['svg', 'math']);

/** The index just past `close` from `from`, or the text's length. */
function past(text, close, from) {
  const at = text.indexOf(close, from);
  return at < 0 ? text.length : at + close.length;
}

/** The index just past the ">" of a tag that starts at `from`, quotes respected. */
function tagEnd(text, from) {
  let i = from;
  while (i < text.length) {
    const ch = text[i];
    if (ch === '"' || ch === "'") i = past(text, ch, i + 1);
    else if (ch === '>') return i + 1;
    else i++;
  }
  return text.length;
}

const tagName = (tag) => /^<\/?\s*([^\s/>]+)/.exec(tag)?.[1] ?? '';
const localName = (name) => name.slice(name.indexOf(':') + 1).toLowerCase();

/**
 * Where a text may be cut after `from`, at or before `at`, without splitting a
 * reference: after the last white space, else before an "&" near the end.
 */
function textCut(text, from, at) {
  const space = text.lastIndexOf(' ', at);
  if (space > from) return space + 1;
  const amp = text.lastIndexOf('&', at);
  return amp > from && at - amp < 40 ? amp : at;
}

/**
 * The slices of a chapter, made one at a time as they are asked for; a
 * chapter within `size`, or one without a body start tag, is one slice: the
 * whole text.
 * @param {string} text the chapter's markup
 * @param {number} [size] about how long a slice is
 * @param {{deep?: boolean}} [how] with `deep: false`, cut only between the
 *   body's own elements, never within one (a slice without such a cut is whole)
 * @returns {Generator<string>}
 */
export function* chapterSlices(text, size = sliceMarkup, { deep = true } = {}) {
  const deepCut = deep ? size * deepCutFactor : Infinity;
  const bodyAt = text.search(/<body[\s>/]/i);
  if (text.length <= size || bodyAt < 0) {
    yield text;
    return;
  }
  const htmlAt = text.search(/<(?:\w+:)?html[\s>]/i);
  const prolog = htmlAt >= 0 && htmlAt < bodyAt ? text.slice(0, tagEnd(text, htmlAt)) : '';
  const bodyEnd = tagEnd(text, bodyAt);
  const bodyTag = text.slice(bodyAt, bodyEnd);
  const bodyName = tagName(bodyTag);
  const htmlName = prolog ? tagName(text.slice(htmlAt, htmlAt + 64)) : '';
  const closing = `</${bodyName}>${htmlName ? `</${htmlName}>` : ''}`;
  const head = prolog + bodyTag;

  /** The elements open at this point: [name, start tag]. */
  const open = [];
  let uncut = 0;
  let start = bodyEnd;
  let reopened = '';
  let i = bodyEnd;
  const slice = (end) => {
    const closers = open.map(([name]) => `</${name}>`).reverse().join('');
    const piece = head + reopened + text.slice(start, end) + closers + closing;
    reopened = open.map(([, tag]) => tag).join('');
    start = end;
    return piece;
  };
  while (i < text.length) {
    if (text[i] !== '<') {
      let end = text.indexOf('<', i);
      if (end < 0) end = text.length;
      // A long text is cut at a space once its slice is far past its size.
      while (uncut === 0 && end - start > deepCut) {
        // A text that begins past the slice's size begins the next slice whole.
        const cut = i - start >= size ? i : textCut(text, i, start + size);
        yield slice(cut);
        i = cut;
      }
      i = end;
    } else if (text.startsWith('<!--', i)) {
      i = past(text, '-->', i + 4);
    } else if (text.startsWith('<![CDATA[', i)) {
      i = past(text, ']]>', i + 9);
    } else if (text.startsWith('<?', i)) {
      i = past(text, '?>', i + 2);
    } else if (text.startsWith('<!', i)) {
      i = tagEnd(text, i);
    } else if (text[i + 1] === '/') {
      const end = tagEnd(text, i);
      const name = tagName(text.slice(i, end));
      if (name === bodyName && open.length === 0) break;
      const at = open.findLastIndex(([openName]) => openName === name);
      if (at >= 0) {
        for (const [closed] of open.splice(at)) if (uncutElements.has(localName(closed))) uncut--;
      }
      i = end;
    } else {
      const end = tagEnd(text, i);
      const tag = text.slice(i, end);
      const name = tagName(tag);
      if (!tag.endsWith('/>') && !voidElements.has(localName(name))) {
        open.push([name, tag.replace(/\s(?:xml:)?id\s*=\s*("[^"]*"|'[^']*')/, '')]);
        if (uncutElements.has(localName(name))) uncut++;
        // Markup that leaves its elements open is no XHTML and is read as
        // HTML, which closes them itself: it is cut without reopening them.
        if (open.length > maxOpen) {
          open.length = 0;
          uncut = 0;
        }
      }
      i = end;
    }
    const grown = i - start;
    if (uncut === 0 && grown >= size && (open.length === 0 || grown >= deepCut)) yield slice(i);
  }
  const rest = text.slice(start, i);
  if (/\S/.test(rest) || reopened) {
    yield slice(i);
  } else if (start === bodyEnd) {
    yield text;
  }
}
