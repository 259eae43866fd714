// Random identifiers of the interface's own records and requests.

/**
 * A random version 4 UUID in lower case, e.g. "3b241101-e2bb-4255-8caf-4136c566a962". Pages of a scheme the
 * web view does not count as secure have no `crypto.randomUUID`; the same form is made from random bytes there.
 * @returns {string}
 */
export function randomUUID() {
  if (globalThis.crypto?.randomUUID) return globalThis.crypto.randomUUID();
  const bytes = globalThis.crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
