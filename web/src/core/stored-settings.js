// Small settings of the interface kept in the web view's local storage, read
// and written without ever failing: a blocked or full storage only means the
// setting lasts as long as the page.

/**
 * Reads a key of local storage, null when it cannot be read.
 * @param {Storage | undefined} storage
 * @param {string} key
 */
export function readSetting(storage, key) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/**
 * Writes a key of local storage; a failure is ignored.
 * @param {Storage | undefined} storage
 * @param {string} key
 * @param {string} value
 */
export function writeSetting(storage, key, value) {
  try {
    storage?.setItem(key, value);
  } catch {
    // A full or blocked storage keeps the setting for this view only.
  }
}

/**
 * The web view's local storage, or null where the page may not reach it (a blocked storage throws on access).
 * @returns {Storage | null}
 */
export function pageStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
