// A PDF of many pages that all show one small page: every page object points
// at the same content and font, so that a book of 100,000 pages stays a few
// megabytes and is written in well under a second.

const pageText = (label) => `0.85 0.88 0.95 rg 24 24 252 60 re f 0 0 0 rg BT /F1 20 Tf 36 330 Td (${label}) Tj ET`;

/**
 * @param {number} count pages
 * @param {{width?: number, height?: number, label?: string}} [options]
 * @returns {Uint8Array}
 */
export function repeatedPagePdf(count, { width = 300, height = 400, label = 'The same page again' } = {}) {
  const objects = [];
  const add = (body) => {
    objects.push(body);
    return objects.length;
  };
  const catalog = add(null);
  const content = pageText(label);
  const stream = add(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  const font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  const resources = `<< /Font << /F1 ${font} 0 R >> >>`;

  // A page tree of at most 64 kids per node, built from the leaves up.
  let level = [];
  for (let page = 0; page < count; page += 1) {
    level.push({ id: add(null), count: 1, leaf: true });
  }
  const parents = new Map();
  while (level.length > 1 || level[0]?.leaf) {
    const next = [];
    for (let start = 0; start < level.length; start += 64) {
      const kids = level.slice(start, start + 64);
      const node = { id: add(null), count: kids.reduce((sum, kid) => sum + kid.count, 0), kids, leaf: false };
      for (const kid of kids) parents.set(kid.id, node.id);
      next.push(node);
    }
    level = next;
  }
  const root = level[0];
  const fillNode = (node) => {
    if (node.leaf) {
      objects[node.id - 1] = `<< /Type /Page /Parent ${parents.get(node.id)} 0 R /MediaBox [0 0 ${width} ${height}] /Contents ${stream} 0 R /Resources ${resources} >>`;
      return;
    }
    const parent = parents.has(node.id) ? ` /Parent ${parents.get(node.id)} 0 R` : '';
    objects[node.id - 1] = `<< /Type /Pages${parent} /Kids [${node.kids.map((kid) => `${kid.id} 0 R`).join(' ')}] /Count ${node.count} >>`;
    for (const kid of node.kids) fillNode(kid);
  };
  fillNode(root);
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${root.id} 0 R >>`;

  const parts = ['%PDF-1.4\n'];
  let offset = parts[0].length;
  const offsets = [];
  objects.forEach((body, index) => {
    const text = `${index + 1} 0 obj\n${body}\nendobj\n`;
    offsets.push(offset);
    parts.push(text);
    offset += text.length;
  });
  const xref = [`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`, ...offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`)];
  parts.push(...xref, `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${offset}\n%%EOF\n`);
  return new TextEncoder().encode(parts.join(''));
}
