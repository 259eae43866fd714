// Books name things the layout cannot honour, and one such detail must not
// cost the whole book. A font family that the layout has no file for (a style
// sheet's "Foobar", a font embedded in the book) is dropped, so that its text
// takes the book's font for its script. A table whose rows do not line up, or
// any table once the layout has failed over one, is set as plain paragraphs:
// its cells' text in reading order, the rest of the book unchanged.

/** The members of a table cell that only mean something inside a table. */
const cellOnly = ['colSpan', 'rowSpan', 'fillColor', 'fillOpacity', 'border', 'borderColor', 'nodeName'];

/** Calls `visit` on every object of plain data, parents before children, until it answers true. */
function eachObject(root, visit) {
  const pending = [root];
  while (pending.length) {
    const node = pending.pop();
    if (!node || typeof node !== 'object') continue;
    if (!Array.isArray(node) && visit(node) === true) return;
    for (const value of Array.isArray(node) ? node : Object.values(node)) {
      if (value && typeof value === 'object') pending.push(value);
    }
  }
}

/**
 * Drops every font family the layout does not know from a definition's
 * content, styles and default style, in place.
 * @param {object} definition pdfmake document definition
 * @param {(family: string) => boolean} known
 */
export function dropUnknownFonts(definition, known) {
  const drop = (node) => {
    if (typeof node.font === 'string' && !known(node.font)) delete node.font;
    return false;
  };
  eachObject(definition.content, drop);
  eachObject(definition.styles, drop);
  if (definition.defaultStyle) drop(definition.defaultStyle);
  return definition;
}

/**
 * Whether the layout can take a table: a body of rows that all cover as many
 * columns as the first (and as its widths, when it gives them). Spanned cells
 * are held by placeholders, so a sound row has one cell per column.
 */
export function tableIsSound(table) {
  const body = table?.body;
  if (!Array.isArray(body) || body.length === 0 || !body.every(Array.isArray)) return false;
  const columns = body[0].length;
  if (columns === 0) return false;
  if (Array.isArray(table.widths) && table.widths.length !== columns) return false;
  return body.every((row) => row.length === columns);
}

function cellAsParagraph(cell) {
  if (typeof cell === 'string' || typeof cell === 'number') return String(cell) === '' ? null : { text: String(cell) };
  if (!cell || typeof cell !== 'object' || Object.keys(cell).length === 0) return null;
  const paragraph = { ...cell };
  for (const name of cellOnly) delete paragraph[name];
  return paragraph;
}

/** A table node as a stack of its cells, row by row, keeping its own style and margins. */
function tableAsParagraphs(node) {
  const { table, layout, ...own } = node;
  const stack = [];
  for (const row of Array.isArray(table?.body) ? table.body : []) {
    for (const cell of Array.isArray(row) ? row : [row]) {
      const paragraph = cellAsParagraph(cell);
      if (paragraph) stack.push(paragraph);
    }
  }
  for (const key of Object.keys(node)) delete node[key];
  Object.assign(node, own, { stack });
  return node;
}

/** Whether pdfmake content holds a table anywhere. */
export function hasTables(content) {
  let found = false;
  eachObject(content, (node) => {
    found = Boolean(node.table && typeof node.table === 'object');
    return found;
  });
  return found;
}

/**
 * Sets tables as plain paragraphs, in place: those `unsound` picks (all by
 * default). A table inside a cell is judged on its own.
 * @param {any} content pdfmake content
 * @param {(table: object) => boolean} [unsound]
 * @returns {number} how many tables were set as paragraphs
 */
export function tablesAsParagraphs(content, unsound = () => true) {
  const found = [];
  eachObject(content, (node) => {
    if (node.table && typeof node.table === 'object') found.push(node);
    return false;
  });
  let count = 0;
  for (const node of found) {
    if (node.table && unsound(node.table)) {
      tableAsParagraphs(node);
      count += 1;
    }
  }
  return count;
}
