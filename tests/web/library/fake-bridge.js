// An in-memory stand-in for the bridge's store, cover and existence commands.
import { baseName } from '../../../web/src/core/paths.js';

// `unreadable`: names whose bytes are not text, so that storeRead fails for
// them as the native store does, while storeCopy still copies them.
export function fakeBridge({ files = {}, existing = [], platform = 'linux', unreadable = [] } = {}) {
  const bridge = {
    platform,
    baseName,
    files: new Map(Object.entries(files)),
    covers: new Map(),
    existingPaths: new Set(existing),
    writes: [],
    calls: [],
    failWrites: new Set(),
    unreadable: new Set(unreadable),
    async storeRead(name) {
      bridge.calls.push(['storeRead', name]);
      if (bridge.unreadable.has(name)) throw 'stream did not contain valid UTF-8';
      return bridge.files.has(name) ? bridge.files.get(name) : null;
    },
    async storeCopy(name, copy) {
      bridge.calls.push(['storeCopy', name, copy]);
      if (!bridge.files.has(name)) throw 'No such file or directory';
      if (bridge.failWrites.has(copy)) throw 'disk full';
      bridge.files.set(copy, bridge.files.get(name));
      if (bridge.unreadable.has(name)) bridge.unreadable.add(copy);
    },
    async storeWrite(name, contents) {
      bridge.calls.push(['storeWrite', name]);
      if (bridge.failWrites.has(name)) throw 'disk full';
      bridge.writes.push(name);
      bridge.files.set(name, contents);
    },
    async filesExist(paths) {
      bridge.calls.push(['filesExist', [...paths]]);
      return paths.map((p) => bridge.existingPaths.has(p));
    },
    async coverRead(id) {
      const bytes = bridge.covers.get(id);
      return bytes ? bytes.buffer : null;
    },
    async coverWrite(id, bytes) {
      bridge.calls.push(['coverWrite', id]);
      bridge.covers.set(id, new Uint8Array(bytes));
    },
    async coverDelete(ids) {
      bridge.calls.push(['coverDelete', [...ids]]);
      for (const id of ids) bridge.covers.delete(id);
    },
  };
  return bridge;
}

/** A stand-in for an opened PdfBook. */
export function fakeBook(pageCount, { width = 600, height = 800, cover = () => new Uint8Array([255, 216, 255, 217]) } = {}) {
  const book = { pageCount, pageSize: { width, height }, covers: 0 };
  book.cover = async (w) => {
    book.covers++;
    book.coverWidth = w;
    return cover();
  };
  return book;
}

export function entryJSON(overrides) {
  return {
    id: 'E1',
    path: '/books/A.pdf',
    name: 'A',
    pageCount: 10,
    lastPage: 0,
    lastOpened: '2026-01-01T00:00:00Z',
    coverAspect: 0.75,
    isFavorite: false,
    bookmarks: [],
    highlights: [],
    ...overrides,
  };
}
