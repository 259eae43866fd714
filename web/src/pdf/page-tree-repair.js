// A file whose page tree is broken (its root lost in a damaged stretch, a
// root that is a page itself, a list of kids that is no list) still holds
// its pages as objects of their own. PDF.js rebuilds a broken cross-reference
// table but never the page tree, so such a file shows no page at all. Given
// a new tree over the page objects found in the file, in the order they
// appear, PDF.js reads each page that is itself intact.

const latin1 = new TextDecoder('latin1');

/** The delimiters and white space that end a PDF name or keyword. */
const nameEnd = String.raw`(?=[\s()<>\[\]{}/%]|$)`;
const objectStart = /(?:^|[^0-9])(\d+)\s+(\d+)\s+obj\b/g;
const pageType = new RegExp(String.raw`/Type\s*/Page${nameEnd}`);

/**
 * The file with a new page tree and catalog appended as an update of the
 * file, every page object it holds a kid of the new tree; earlier bytes are
 * unchanged. Pages held in compressed object streams are not found.
 * @param {Uint8Array} data the whole file
 * @returns {Uint8Array | null} null when the file holds no page object
 */
export function withRebuiltPageTree(data) {
  const text = latin1.decode(data);
  const pages = pageObjects(text);
  if (pages.length === 0) return null;
  const trailer = lastTrailer(text);
  const size = Math.max(largestObjectNumber(text) + 1, Number(/\/Size\s+(\d+)/.exec(trailer)?.[1] ?? 0));
  const tree = size;
  const catalog = size + 1;
  const kids = pages.map(({ number, generation }) => `${number} ${generation} R`).join(' ');
  const objects = [
    `${tree} 0 obj\n<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>\nendobj\n`,
    `${catalog} 0 obj\n<< /Type /Catalog /Pages ${tree} 0 R >>\nendobj\n`,
  ];
  let at = data.length + 1;
  const offsets = objects.map((object) => {
    const offset = at;
    at += object.length;
    return offset;
  });
  const entry = (offset, generation = 0) => `${String(offset).padStart(10, '0')} ${String(generation).padStart(5, '0')} n \n`;
  // The pages are listed where they really are: a damaged table may point
  // elsewhere.
  const pageEntries = pages.map(({ number, generation, at: offset }) => `${number} 1\n${entry(offset, generation)}`).join('');
  // An encrypted file stays encrypted: the new trailer names the same
  // encryption and identifier, and the new objects hold no strings.
  const kept = ['Encrypt', 'ID']
    .map((key) => new RegExp(String.raw`/${key}\s*(\d+\s+\d+\s+R|\[[^\]]*\])`).exec(trailer))
    .filter(Boolean)
    .map((match) => match[0]);
  const previous = startOfLastXref(text);
  const update = [
    '\n',
    ...objects,
    `xref\n0 1\n0000000000 65535 f \n${pageEntries}${tree} 2\n${offsets.map((offset) => entry(offset)).join('')}`,
    `trailer\n<< /Size ${catalog + 1} /Root ${catalog} 0 R ${kept.join(' ')}${previous === null ? '' : ` /Prev ${previous}`} >>\n`,
    `startxref\n${at}\n%%EOF\n`,
  ].join('');
  const repaired = new Uint8Array(data.length + update.length);
  repaired.set(data);
  for (let index = 0; index < update.length; index += 1) repaired[data.length + index] = update.charCodeAt(index);
  return repaired;
}

/**
 * The page objects of the file in the order they appear; of an object
 * defined more than once, the last definition, as a reader takes it.
 * @param {string} text the file as Latin-1
 * @returns {{number: number, generation: number, at: number}[]} `at`: the offset of the object's number
 */
export function pageObjects(text) {
  /** @type {Map<number, {number: number, generation: number, at: number, page: boolean}>} */
  const latest = new Map();
  const starts = [...text.matchAll(objectStart)];
  starts.forEach((match, index) => {
    const bodyStart = match.index + match[0].length;
    const bodyEnd = Math.min(...[text.indexOf('endobj', bodyStart), starts[index + 1]?.index ?? -1].filter((at) => at >= 0), text.length);
    const body = text.slice(bodyStart, bodyEnd);
    const dictionary = body.split(/\bstream\b/, 1)[0];
    // A page is a dictionary, never a stream; another object's dictionary
    // merely naming the page type (a stream's) is no page.
    const page = /^\s*<</.test(body) && !/\bstream\b/.test(body) && pageType.test(dictionary) && !/\/Kids\b/.test(dictionary);
    const number = Number(match[1]);
    latest.delete(number);
    latest.set(number, { number, generation: Number(match[2]), at: match.index + match[0].indexOf(match[1]), page });
  });
  return [...latest.values()]
    .filter((object) => object.page)
    .sort((a, b) => a.at - b.at)
    .map(({ number, generation, at }) => ({ number, generation, at }));
}

function largestObjectNumber(text) {
  let largest = 0;
  for (const match of text.matchAll(objectStart)) largest = Math.max(largest, Number(match[1]));
  return largest;
}

function lastTrailer(text) {
  const at = text.lastIndexOf('trailer');
  if (at < 0) return '';
  const end = text.indexOf('>>', at);
  return text.slice(at, end < 0 ? text.length : end);
}

/** Where the file's last cross-reference section starts, when that offset is plausible. */
function startOfLastXref(text) {
  const match = /startxref\s+(\d+)\s*%%EOF\s*$/.exec(text.slice(-1024));
  if (!match) return null;
  const offset = Number(match[1]);
  return offset > 0 && offset < text.length ? offset : null;
}
