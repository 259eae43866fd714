// Links of a made book that lead into the source document itself (a table of
// contents, a note's reference, an anchor's target) become their plain text.
// The made book is read in the reader as pictures of its pages, where such a
// link would look like one while a click on it only turns the page. Links to
// web and mail addresses stay links: they lead somewhere in any PDF viewer.

const outsideAddress = /^\s*(https?:|mailto:)/i;

/**
 * Replaces every `a` element under `root` that is not a link to a web or
 * mail address by its content, in place.
 * @param {Element} root
 */
export function unwrapInnerLinks(root) {
  for (const link of [...root.getElementsByTagNameNS('*', 'a')]) {
    if (outsideAddress.test(link.getAttribute('href') ?? link.getAttributeNS('http://www.w3.org/1999/xlink', 'href') ?? '')) continue;
    link.replaceWith(...link.childNodes);
  }
}
