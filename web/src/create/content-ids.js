// pdfmake refuses a document in which two nodes share an id, and books often
// repeat one (two chapters that each have an element "title"): every id after
// the first of its name is dropped. A link to it leads to the first.

/**
 * Drops repeated ids from pdfmake content, in place.
 * @param {any} content
 */
export function dropRepeatedIds(content) {
  const seen = new Set();
  const pending = [content];
  while (pending.length) {
    const node = pending.pop();
    if (Array.isArray(node)) {
      for (let i = node.length - 1; i >= 0; i--) if (node[i] && typeof node[i] === 'object') pending.push(node[i]);
      continue;
    }
    if (typeof node.id === 'string' || typeof node.id === 'number') {
      if (seen.has(node.id)) delete node.id;
      else seen.add(node.id);
    }
    const values = Object.values(node);
    for (let i = values.length - 1; i >= 0; i--) if (values[i] && typeof values[i] === 'object') pending.push(values[i]);
  }
  return content;
}
