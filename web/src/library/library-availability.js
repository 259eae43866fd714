// Which of the library's book files exist: renewed by an existence check of
// every path, and told of a book opened meanwhile, which exists whatever the
// older answer said.

function sortedMembers(set) {
  return [...set].sort().join('\u0000');
}

export class LibraryAvailability {
  #filesExist;
  /** @type {Set<string>} */
  #existing = new Set();
  /** paths added while an existence check runs */
  #addedDuringCheck = null;

  /** @param {(paths: string[]) => Promise<boolean[]>} filesExist */
  constructor(filesExist) {
    this.#filesExist = filesExist;
  }

  /** The paths known to exist. */
  get paths() {
    return this.#existing;
  }

  /** Whether a path is known to exist. @param {string} path */
  has(path) {
    return this.#existing.has(path);
  }

  /**
   * Renews the set from an existence check of `paths`.
   * @param {string[]} paths
   * @returns {Promise<boolean>} whether the set changed
   */
  async refresh(paths) {
    if (paths.length === 0) return this.#set(new Set());
    const added = new Set();
    this.#addedDuringCheck = added;
    let answers;
    try {
      answers = await this.#filesExist(paths);
    } finally {
      if (this.#addedDuringCheck === added) this.#addedDuringCheck = null;
    }
    const found = new Set(paths.filter((_, i) => answers[i] === true));
    for (const path of added) found.add(path);
    return this.#set(found);
  }

  /** A book just opened: its file exists. @param {string} path */
  mark(path) {
    this.#existing.add(path);
    this.#addedDuringCheck?.add(path);
  }

  #set(found) {
    const changed = sortedMembers(found) !== sortedMembers(this.#existing);
    this.#existing = found;
    return changed;
  }
}
