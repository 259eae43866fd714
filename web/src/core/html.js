// Markup as text: escaping every piece of data, and turning snippets into
// elements.

const entities = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/**
 * The value as text with &, <, >, " and ' replaced by character entities;
 * null and undefined give the empty text.
 * @param {unknown} value
 * @returns {string}
 */
export function escapeHTML(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (c) => entities[c]);
}

/**
 * The first element of an HTML snippet (surrounding blanks trimmed).
 * @param {string} html
 * @returns {Element|null}
 */
export function elementFrom(html) {
  const template = document.createElement('template');
  template.innerHTML = String(html).trim();
  return template.content.firstElementChild;
}
