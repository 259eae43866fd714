// Manga reading order of text blocks: top to bottom, and right to left
// within a band of about two characters' height.

/**
 * Whether block `a` is read before block `b`: in one band (their tops closer
 * than twice the larger character size) the one further right comes first,
 * otherwise the higher one.
 * @param {{x: number, y: number, w: number, charSize: number}} a
 * @param {{x: number, y: number, w: number, charSize: number}} b
 */
export function readsBefore(a, b) {
  const sameBand = 2 * Math.max(a.charSize, b.charSize) > Math.abs(a.y - b.y);
  return sameBand ? a.x + a.w > b.x + b.w : a.y < b.y;
}

/**
 * A stable sort of blocks into reading order (a new array). The band rule
 * is not transitive, so this is a plain bottom-up merge sort whose result
 * does not depend on the engine's own sort.
 * @template T
 * @param {T[]} blocks
 * @returns {T[]}
 */
export function sortReadingOrder(blocks) {
  let items = [...blocks];
  let buffer = new Array(items.length);
  for (let width = 1; width < items.length; width *= 2) {
    for (let start = 0; start < items.length; start += 2 * width) {
      const middle = Math.min(start + width, items.length);
      const end = Math.min(start + 2 * width, items.length);
      let left = start;
      let right = middle;
      let out = start;
      while (left < middle && right < end) {
        // Take from the right run only when it strictly comes first.
        buffer[out++] = readsBefore(items[right], items[left]) ? items[right++] : items[left++];
      }
      while (left < middle) buffer[out++] = items[left++];
      while (right < end) buffer[out++] = items[right++];
    }
    [items, buffer] = [buffer, items];
  }
  return items;
}
