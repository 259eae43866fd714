// The user's collections: named lists of library entries, each entry at most
// once in a list. Every change is reported, so that collections.json is
// written.

import { newID } from './library-records.js';

export class LibraryCollections {
  /** @type {import('./library-records.js').Collection[]} */
  #list = [];
  #changed;

  /** @param {() => void} changed called after every change */
  constructor(changed) {
    this.#changed = changed;
  }

  /** The collections, in the user's order. */
  get list() {
    return this.#list;
  }

  /** Replaces the collections with those read from the file. */
  set list(collections) {
    this.#list = collections;
  }

  /** The collection of an id. @param {string} id */
  find(id) {
    return this.#list.find((collection) => collection.id === id);
  }

  /** Whether an entry is in any collection. @param {string} entryID */
  holds(entryID) {
    return this.#list.some((collection) => collection.entryIDs.includes(entryID));
  }

  create(name, entryID = null) {
    const collection = { id: newID(), name, entryIDs: entryID ? [entryID] : [] };
    this.#list.push(collection);
    this.#changed();
    return collection;
  }

  rename(collection, name) {
    if (!this.#list.includes(collection)) return;
    collection.name = name;
    this.#changed();
  }

  delete(collection) {
    if (!this.#list.includes(collection)) return;
    this.#list = this.#list.filter((c) => c !== collection);
    this.#changed();
  }

  add(entry, collection) {
    if (!entry || !this.#list.includes(collection)) return;
    if (!collection.entryIDs.includes(entry.id)) collection.entryIDs.push(entry.id);
    this.#changed();
  }

  remove(entry, collection) {
    if (!entry || !this.#list.includes(collection)) return;
    collection.entryIDs = collection.entryIDs.filter((id) => id !== entry.id);
    this.#changed();
  }

  /** Takes removed entries out of every collection; the caller reports the change. @param {Set<string>} ids */
  forget(ids) {
    for (const collection of this.#list) collection.entryIDs = collection.entryIDs.filter((id) => !ids.has(id));
  }
}
