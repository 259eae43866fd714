/**
 * The bytes of several arrays one after another, in one new array.
 * @param {Uint8Array[]} parts
 * @returns {Uint8Array}
 */
export function joinedBytes(parts) {
  const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}
