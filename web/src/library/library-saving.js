// When the library's files are written: history.json 400 ms after the last
// change of a run (at once by `flush`), collections.json at once, neither
// before both were read; a failed collections write is tried again with the
// next change.

import { collectionsFile, historyFile } from './library-files.js';

export const saveDelay = 400;

export class LibrarySaving {
  #files;
  #entries;
  #collections;
  #saveTimer = null;
  /** true once both files were read: until then nothing is written over them */
  #loaded = false;

  /**
   * @param {import('./library-files.js').LibraryFiles} files the one writer of the files
   * @param {() => unknown[]} entries the entries to write, as they are at the write
   * @param {() => unknown[]} collections the collections to write, as they are at the write
   */
  constructor(files, entries, collections) {
    this.#files = files;
    this.#entries = entries;
    this.#collections = collections;
  }

  /** Both files were read: writing may begin. */
  loaded() {
    this.#loaded = true;
  }

  /** Plans the write of history.json; a failed collections write is tried again now. */
  scheduleHistory() {
    clearTimeout(this.#saveTimer);
    this.#saveTimer = setTimeout(() => {
      this.#saveTimer = null;
      this.flush();
    }, saveDelay);
    if (this.#files.failed(collectionsFile)) this.writeCollections();
  }

  /** Whether a save of history.json is waiting for its timer. */
  get pending() {
    return this.#saveTimer !== null;
  }

  /** Writes history.json now (never before both files were read). */
  async flush() {
    clearTimeout(this.#saveTimer);
    this.#saveTimer = null;
    if (!this.#loaded) return;
    await this.#files.write(historyFile, this.#entries());
  }

  /** Writes collections.json now (never before both files were read). */
  async writeCollections() {
    if (!this.#loaded) return;
    await this.#files.write(collectionsFile, this.#collections());
  }

  /** Whether a change is not stored yet: a write failed or one waits. */
  get unsaved() {
    return this.#files.failed(historyFile) || this.#files.failed(collectionsFile) || this.pending;
  }
}
