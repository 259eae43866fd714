// XML that declares nested entities, each made of ten of the one before: the
// "billion laughs" kind of file, which a parser that expands them without a
// bound never finishes.

/**
 * The internal subset of `levels` nested entities named a, b, c …, and a
 * reference to the last.
 * @param {number} levels
 */
export function nestedEntities(levels = 10) {
  const names = 'abcdefghijklmnop'.slice(0, levels).split('');
  const declarations = names.map((name, i) => `<!ENTITY ${name} "${i === 0 ? 'lol' : `&${names[i - 1]};`.repeat(10)}">`).join('');
  return { subset: `[${declarations}]`, reference: `&${names.at(-1)};` };
}

/**
 * The XML text with a document type declaration of `root` holding the nested
 * entities put after its XML declaration, and `placeholder` replaced by a reference to them.
 */
export function withEntityBomb(xml, root, placeholder, levels = 10) {
  const { subset, reference } = nestedEntities(levels);
  const declaration = `<!DOCTYPE ${root} ${subset}>`;
  const body = xml.replace(placeholder, reference);
  const end = body.startsWith('<?xml') ? body.indexOf('?>') + 2 : 0;
  return body.slice(0, end) + declaration + body.slice(end);
}
