// The library's two record files, history.json and collections.json, in the
// document store: reading them at load (a damaged one kept aside under its
// own name first), and the one writer of both, which keeps a damaged file's
// text beside it before writing over it and remembers which file's last write
// failed.

import { libraryJSON } from './library-records.js';

export const historyFile = 'history.json';
export const collectionsFile = 'collections.json';

/**
 * The name under which the text of a damaged library file is kept:
 * history.json gives history.bad-20261216T030512Z.json.
 * @param {string} name
 * @param {string} time `nowISO` form
 */
export function damagedCopyName(name, time) {
  const stamp = time.replace(/[-:]/g, '');
  return name.replace(/\.json$/, '') + `.bad-${stamp}.json`;
}

/** The toast text that tells of damaged library files kept aside. */
export function damagedFilesText(copies) {
  return copies
    .map(({ name, copy }) => `“${name}” could not be read and was kept as “${copy}”; the library starts without it.`)
    .join(' ');
}

/**
 * Parses a library file's text: the array it holds, or why it cannot be used.
 * @returns {{list: unknown[]} | {damaged: true}}
 */
function parseLibraryFile(text) {
  if (text === null || text === undefined) return { list: [] };
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? { list: value } : { damaged: true };
  } catch {
    return { damaged: true };
  }
}

export class LibraryFiles {
  #bridge;
  #toast;
  #log;
  /** file name -> {copy, text}: damaged text still to be kept aside before that file is written */
  #unsavedDamaged = new Map();
  /** names of the files whose last write failed */
  #failed = new Set();

  /**
   * @param {object} options
   * @param {object} options.bridge the store commands: storeRead, storeWrite, storeCopy
   * @param {(text: string) => void} options.toast
   * @param {{error: Function}} options.log
   */
  constructor({ bridge, toast, log }) {
    this.#bridge = bridge;
    this.#toast = toast;
    this.#log = log;
  }

  /**
   * Reads both files: the raw lists they hold (empty for a missing or damaged
   * file). A damaged file is kept aside and the user told once.
   * @param {string} loadTime `nowISO` form
   * @returns {Promise<{history: unknown[], collections: unknown[]}>}
   */
  async read(loadTime) {
    const history = await this.#readFile(historyFile, loadTime);
    const collections = await this.#readFile(collectionsFile, loadTime);
    const damaged = [history, collections].filter((file) => file.damaged);
    if (damaged.length) await this.#keepDamaged(damaged, loadTime);
    return { history: history.list ?? [], collections: collections.list ?? [] };
  }

  // One library file: its list, or why it cannot be used. A file that cannot
  // be read as text (bytes that are not UTF-8) is damaged too, once its bytes
  // are copied aside as they are; when not even that works, loading fails
  // with the read's own text.
  async #readFile(name, loadTime) {
    let text;
    try {
      text = await this.#bridge.storeRead(name);
    } catch (error) {
      const copy = damagedCopyName(name, loadTime);
      try {
        await this.#bridge.storeCopy(name, copy);
      } catch {
        throw error;
      }
      return { name, damaged: true, copied: copy };
    }
    return { name, text, ...parseLibraryFile(text) };
  }

  // A damaged file is never silently replaced: its text is kept beside it
  // first, and the file itself is not written until that copy is stored.
  async #keepDamaged(damaged, loadTime) {
    for (const { name, text, copied } of damaged) {
      if (!copied) this.#unsavedDamaged.set(name, { copy: damagedCopyName(name, loadTime), text });
    }
    const kept = [];
    for (const { name, copied } of damaged) {
      if (copied || (await this.#storeDamagedCopy(name))) kept.push({ name, copy: damagedCopyName(name, loadTime) });
    }
    if (kept.length) this.#toast(damagedFilesText(kept));
  }

  async #storeDamagedCopy(name) {
    const pending = this.#unsavedDamaged.get(name);
    if (!pending) return true;
    try {
      await this.#bridge.storeWrite(pending.copy, pending.text);
      this.#unsavedDamaged.delete(name);
      return true;
    } catch (error) {
      this.#log.error(`Could not keep the damaged ${name} as ${pending.copy}:`, error);
      return false;
    }
  }

  /**
   * Writes one file with the records given, once its damaged text (if any)
   * is kept aside; a failure is logged and remembered until a write succeeds.
   * @param {string} name historyFile or collectionsFile
   * @param {unknown[]} records
   */
  async write(name, records) {
    const text = libraryJSON(records);
    if (!(await this.#storeDamagedCopy(name))) {
      this.#failed.add(name);
      return;
    }
    try {
      await this.#bridge.storeWrite(name, text);
      this.#failed.delete(name);
    } catch (error) {
      this.#failed.add(name);
      this.#log.error(`Could not save ${name}:`, error);
    }
  }

  /** Whether the last write of a file failed. @param {string} name */
  failed(name) {
    return this.#failed.has(name);
  }
}
