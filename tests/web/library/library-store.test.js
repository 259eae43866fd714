import { test, describe, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CommandError } from '../../../web/src/core/errors.js';
import {
  LibraryStore,
  damagedCopyName,
  isFinished,
  newID,
  noteTilt,
  nowISO,
  readingProgress,
  searchEntries,
  colorFor,
} from '../../../web/src/library/library-store.js';
import { libraryThumbnails } from '../../../web/src/library/library-thumbnails.js';
import { entryJSON, fakeBook, fakeBridge } from './fake-bridge.js';

function makeStore(bridge, options = {}) {
  const toasts = [];
  const log = { errors: [], error: (...args) => log.errors.push(args.map(String).join(' ')) };
  let urls = 0;
  const revoked = [];
  const store = new LibraryStore({
    bridge,
    toast: (text) => toasts.push(text),
    log,
    objectURL: { create: () => `blob:cover-${++urls}`, revoke: (url) => revoked.push(url) },
    ...options,
  });
  return { store, toasts, log, revoked };
}

async function loaded(files, existing, options) {
  const bridge = fakeBridge({ files, existing, ...options });
  const made = makeStore(bridge);
  await made.store.load();
  return { bridge, ...made };
}

const history = (entries) => JSON.stringify(entries);
const isoPattern = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/;

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

describe('records', () => {
  test('reading progress and finished', () => {
    for (const [pageCount, lastPage, progress, finished] of [
      [1, 0, 1, false],
      [0, 0, 1, false],
      [2, 1, 1, true],
      [5, 0, 0, false],
      [5, 2, 0.5, false],
      [5, 4, 1, true],
      [101, 37, 0.37, false],
    ]) {
      const entry = { pageCount, lastPage };
      assert.equal(readingProgress(entry), progress, `${lastPage}/${pageCount}`);
      assert.equal(isFinished(entry), finished, `${lastPage}/${pageCount}`);
    }
  });

  test('ids, times, colours, tilts and search', () => {
    assert.match(newID(), /^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/);
    assert.equal(nowISO(new Date('2026-03-04T05:06:07.891Z')), '2026-03-04T05:06:07Z');
    assert.equal(colorFor('blue').hex, '#9FD0FF');
    assert.equal(colorFor('violet').name, 'yellow');
    assert.equal(colorFor(undefined).name, 'yellow');
    assert.equal(noteTilt('abc'), 1.2);
    for (const id of ['', 'a', 'f3c2-11', '0d5e8a1c-93b1-4c7e-9e0f-1d2c3b4a5f60']) {
      assert.ok([-1.2, -0.6, 0, 0.6, 1.2].includes(noteTilt(id)), id);
    }
    const entries = [{ name: 'Moby Dick' }, { name: 'Dune' }, { name: 'ÉTÉ' }];
    assert.deepEqual(searchEntries(entries, '   '), entries);
    assert.deepEqual(searchEntries(entries, ' DICK '), [entries[0]]);
    assert.deepEqual(searchEntries(entries, 'été'), [entries[2]]);
    assert.equal(damagedCopyName('history.json', '2026-12-16T03:05:12Z'), 'history.bad-20261216T030512Z.json');
  });
});

describe('files', () => {
  test('history.json keeps the field order and layout', async () => {
    const { store, bridge } = await loaded({}, []);
    await store.recordOpen('/books/Mon livre.pdf', fakeBook(3, { width: 500, height: 800 }));
    await store.flush();
    const text = bridge.files.get('history.json');
    const [entry] = JSON.parse(text);
    assert.match(entry.lastOpened, isoPattern);
    assert.match(entry.id, /^[0-9A-F-]{36}$/);
    assert.equal(
      text,
      `[\n {\n  "id": "${entry.id}",\n  "path": "/books/Mon livre.pdf",\n  "name": "Mon livre",\n  "pageCount": 3,\n` +
        `  "lastPage": 0,\n  "lastOpened": "${entry.lastOpened}",\n  "coverAspect": 0.625,\n  "isFavorite": false,\n` +
        `  "bookmarks": [],\n  "highlights": []\n }\n]`,
    );
    store.createCollection('Sea', entry.id);
    await Promise.resolve();
    const collections = bridge.files.get('collections.json');
    const [collection] = JSON.parse(collections);
    assert.equal(collections, `[\n {\n  "id": "${collection.id}",\n  "name": "Sea",\n  "entryIDs": [\n   "${entry.id}"\n  ]\n }\n]`);
  });

  test('entries and collections are rebuilt on load', async () => {
    const raw = [
      { id: 7, path: '/b/Seven.pdf', pageCount: 4, lastPage: 2, coverAspect: 0, isFavorite: 'yes', extra: 1, bookmarks: [3, 1, 3] },
      { id: 'X', path: '' },
      { id: '', path: '/b/none.pdf' },
      { path: '/b/noid.pdf' },
      null,
      'text',
      {
        id: 'H',
        path: '/b/H.pdf',
        name: 'Own name',
        lastOpened: '2026-02-02T02:02:02Z',
        coverAspect: null,
        highlights: [{ id: 'h1', page: 0, start: 0, end: 1, text: 'a b', color: 'green', note: 'kept' }],
      },
    ];
    const collections = [{ id: 5, name: 'C', entryIDs: [7, 'H'], colour: 'red' }, { id: 'D', name: 'Empty' }, 'junk'];
    const { store } = await loaded({ 'history.json': history(raw), 'collections.json': JSON.stringify(collections) }, []);
    assert.deepEqual(
      store.entries.map((e) => Object.keys(e)),
      [0, 1].map(() => ['id', 'path', 'name', 'pageCount', 'lastPage', 'lastOpened', 'coverAspect', 'isFavorite', 'bookmarks', 'highlights']),
    );
    const [seven, h] = store.entries;
    assert.equal(seven.id, '7');
    assert.equal(seven.name, 'Seven');
    assert.equal(seven.coverAspect, 0.72);
    assert.equal(seven.isFavorite, true);
    assert.deepEqual(seven.bookmarks, [1, 3]);
    assert.match(seven.lastOpened, isoPattern);
    assert.equal(h.name, 'Own name');
    assert.equal(h.coverAspect, 0.72);
    assert.equal(h.pageCount, 0);
    assert.deepEqual(Object.keys(h.highlights[0]), ['id', 'page', 'start', 'end', 'text', 'color', 'note', 'created']);
    assert.deepEqual(store.collections, [
      { id: '5', name: 'C', entryIDs: ['7', 'H'] },
      { id: 'D', name: 'Empty', entryIDs: [] },
    ]);
  });

  test('a missing file or an empty library starts empty and sends no existence check', async () => {
    const { store, bridge } = await loaded({}, []);
    assert.deepEqual(store.entries, []);
    assert.equal(bridge.calls.some(([name]) => name === 'filesExist'), false);
  });

  test('a file that cannot be read as text is kept aside as it is, and the library starts with the rest', async () => {
    const good = history([entryJSON()]);
    for (const [bad, kept] of [
      ['history.json', 'collections.json'],
      ['collections.json', 'history.json'],
    ]) {
      const bridge = fakeBridge({
        files: { [bad]: 'bytes that are not text', [kept]: kept === 'history.json' ? good : '[]' },
        existing: ['/books/A.pdf'],
        unreadable: [bad],
      });
      const { store, toasts } = makeStore(bridge);
      await store.load();
      const copies = [...bridge.files.keys()].filter((name) => name.includes('.bad-'));
      assert.equal(copies.length, 1, bad);
      assert.match(copies[0], /^(history|collections)\.bad-\d{8}T\d{6}Z\.json$/);
      assert.equal(copies[0].split('.bad-')[0], bad.replace('.json', ''));
      assert.equal(bridge.files.get(copies[0]), 'bytes that are not text');
      assert.equal(toasts.length, 1);
      assert.match(toasts[0], new RegExp(`“${bad.replace('.', '\\.')}” could not be read and was kept as “`));
      assert.equal(store.entries.length, kept === 'history.json' ? 1 : 0, bad);
      // The last save, as when the window closes, keeps what was readable.
      await store.flush();
      assert.deepEqual(JSON.parse(bridge.files.get('history.json')), kept === 'history.json' ? [entryJSON()] : []);
    }
  });

  test('a store read that fails and cannot be kept aside makes load fail with its text, and nothing is saved', async () => {
    for (const failing of ['history.json', 'collections.json']) {
      const bridge = fakeBridge({ files: { 'history.json': history([entryJSON()]) }, existing: ['/books/A.pdf'] });
      // The copy reads the same file and fails alike.
      const read = bridge.storeRead;
      bridge.storeRead = async (name) => {
        if (name === failing) throw new CommandError('store_read', 'Permission denied');
        return read(name);
      };
      bridge.storeCopy = async () => {
        throw new CommandError('store_copy', 'Permission denied');
      };
      const { store } = makeStore(bridge);
      await assert.rejects(store.load(), { message: 'Permission denied' });
      await store.flush();
      store.createCollection('New');
      await new Promise((done) => setImmediate(done));
      assert.deepEqual(bridge.writes, [], failing);
      assert.equal(bridge.files.get('history.json'), history([entryJSON()]));
    }
  });

  test('a damaged file is kept beside it before the next save, and the user is told once', async () => {
    for (const text of ['[{"id": "A", "path": ', '{"not": "a list"}']) {
      const { store, bridge, toasts } = await loaded({ 'history.json': text }, []);
      const copies = [...bridge.files.keys()].filter((name) => name.startsWith('history.bad-'));
      assert.equal(copies.length, 1, text);
      assert.match(copies[0], /^history\.bad-\d{8}T\d{6}Z\.json$/);
      assert.equal(bridge.files.get(copies[0]), text);
      assert.equal(toasts.length, 1);
      assert.match(toasts[0], /“history\.json” could not be read and was kept as “history\.bad-/);
      await store.recordOpen('/b/A.pdf', fakeBook(2));
      await store.flush();
      assert.equal(JSON.parse(bridge.files.get('history.json')).length, 1);
      assert.equal(toasts.length, 1);
    }
  });

  test('a damaged file whose copy cannot be stored is never overwritten', async () => {
    const bridge = fakeBridge({ files: { 'collections.json': '[{"id":' } });
    bridge.failWrites.add('collections.bad-');
    const write = bridge.storeWrite;
    bridge.storeWrite = async (name, contents) => {
      if (name.startsWith('collections.bad-') && bridge.failWrites.has('collections.bad-')) throw 'disk full';
      return write(name, contents);
    };
    const { store, toasts, log } = makeStore(bridge);
    await store.load();
    assert.equal(toasts.length, 0);
    store.createCollection('New');
    await new Promise((done) => setImmediate(done));
    assert.equal(bridge.files.get('collections.json'), '[{"id":', 'the damaged text stays in place');
    assert.ok(log.errors.length > 0);
    bridge.failWrites.clear();
    store.createCollection('Second');
    await new Promise((done) => setImmediate(done));
    const copy = [...bridge.files.keys()].find((n) => n.startsWith('collections.bad-'));
    assert.equal(bridge.files.get(copy), '[{"id":');
    assert.deepEqual(JSON.parse(bridge.files.get('collections.json')).map((c) => c.name), ['New', 'Second']);
  });

  test('a failed write is logged and tried again with the next change', async () => {
    const { store, bridge, log } = await loaded({ 'history.json': history([entryJSON()]) }, ['/books/A.pdf']);
    bridge.failWrites.add('collections.json');
    const collection = store.createCollection('Sea');
    await new Promise((done) => setImmediate(done));
    assert.match(log.errors[0], /collections\.json/);
    bridge.failWrites.clear();
    store.toggleFavorite(store.entries[0]);
    await new Promise((done) => setImmediate(done));
    assert.deepEqual(JSON.parse(bridge.files.get('collections.json')), [collection]);
    bridge.failWrites.add('history.json');
    mock.timers.tick(400);
    await new Promise((done) => setImmediate(done));
    assert.match(log.errors.at(-1), /history\.json/);
  });
});

describe('saving', () => {
  test('changes within 400 ms give one write; a change that changes nothing gives none', async () => {
    const { store, bridge } = await loaded({ 'history.json': history([entryJSON({ bookmarks: [2] })]) }, ['/books/A.pdf']);
    let notified = 0;
    store.subscribe(() => notified++);
    store.setBookmarks(new Set(), '/books/A.pdf');
    mock.timers.tick(300);
    store.setBookmarks(new Set([2]), '/books/A.pdf');
    mock.timers.tick(399);
    assert.deepEqual(bridge.writes, []);
    mock.timers.tick(1);
    await Promise.resolve();
    assert.deepEqual(bridge.writes, ['history.json']);
    assert.equal(notified, 2);
    store.setFavorite(false, '/books/A.pdf');
    store.setBookmarks(new Set([2, 2]), '/books/A.pdf');
    store.setFavorite(true, '/nowhere.pdf');
    mock.timers.tick(1000);
    assert.deepEqual(bridge.writes, ['history.json']);
    assert.equal(notified, 2);
  });

  test('flush writes at once and cancels the timer', async () => {
    const { store, bridge } = await loaded({ 'history.json': history([entryJSON()]) }, ['/books/A.pdf']);
    store.toggleFavorite(store.entries[0]);
    assert.equal(store.savePending, true);
    await store.flush();
    assert.equal(store.savePending, false);
    mock.timers.tick(1000);
    assert.deepEqual(bridge.writes, ['history.json']);
    assert.equal(JSON.parse(bridge.files.get('history.json'))[0].isFavorite, true);
  });
});

describe('opening', () => {
  test('progress on the last spread of an odd book reaches Finished', async () => {
    const { store } = await loaded({ 'history.json': history([entryJSON({ pageCount: 5 })]) }, ['/books/A.pdf']);
    const entry = store.entries[0];
    for (const [page, lastVisible, expected] of [
      [1, 2, 1],
      [3, 4, 4],
      [3, undefined, 3],
      [4, 4, 4],
      [0, 0, 0],
    ]) {
      store.updatePage(page, '/books/A.pdf', lastVisible);
      assert.equal(entry.lastPage, expected, `${page}/${lastVisible}`);
    }
    store.updatePage(3, '/books/A.pdf', 4);
    assert.equal(isFinished(entry), true);
  });

  test('reopening with fewer pages clamps the page and bookmarks but keeps highlights', async () => {
    const highlight = { id: 'h', page: 9, start: 0, end: 0, text: 'x', color: 'pink', created: '2026-01-01T00:00:00Z' };
    const { store } = await loaded(
      { 'history.json': history([entryJSON({ lastPage: 9, bookmarks: [1, 4, 5, 9], highlights: [highlight] })]) },
      ['/books/A.pdf'],
    );
    await store.recordOpen('/books/A.pdf', fakeBook(5));
    const [entry] = store.entries;
    assert.equal(entry.lastPage, 4);
    assert.deepEqual(entry.bookmarks, [1, 4]);
    assert.deepEqual(entry.highlights, [highlight]);
    assert.equal(store.entries.length, 1);
  });

  test('a moved file with the same name and page count is found again', async () => {
    const raw = [entryJSON({ id: 'OLD', path: '/old/Book.pdf', name: 'Book', pageCount: 12, lastPage: 7, bookmarks: [3] })];
    const { store } = await loaded({ 'history.json': history(raw) }, []);
    assert.equal(store.openingPage('/new/Other.pdf', 12), 0, 'another name is another book');
    assert.equal(store.openingPage('/new/Book.pdf', 11), 0, 'another page count is another book');
    assert.equal(store.entries[0].path, '/old/Book.pdf');
    assert.equal(store.openingPage('/new/Book.pdf', 12), 7);
    assert.equal(store.entries[0].path, '/new/Book.pdf');
    assert.equal(store.isAvailable(store.entries[0]), true);
    await store.recordOpen('/new/Book.pdf', fakeBook(12));
    assert.equal(store.entries.length, 1);
    assert.equal(store.entries[0].id, 'OLD');
    await store.recordOpen('/new/Book-2.pdf', fakeBook(12));
    assert.equal(store.entries.length, 2);
  });

  test('a pending page serves one opening of its own path', async () => {
    const raw = [entryJSON({ lastPage: 3 }), entryJSON({ id: 'E2', path: '/books/B.pdf', name: 'B', lastPage: 6 })];
    const { store } = await loaded({ 'history.json': history(raw) }, ['/books/A.pdf', '/books/B.pdf']);
    store.requestPage(8, '/books/A.pdf');
    assert.equal(store.openingPage('/books/B.pdf', 10), 6);
    assert.equal(store.openingPage('/books/A.pdf', 10), 8);
    assert.equal(store.openingPage('/books/A.pdf', 10), 3);
    assert.equal(store.openingPage('/books/new.pdf', 10), 0);
  });

  test('paths compare without letter case only on Windows', async () => {
    const raw = [entryJSON({ path: 'C:\\Books\\A.pdf' })];
    const windows = await loaded({ 'history.json': history(raw) }, [], { platform: 'windows' });
    assert.equal(windows.store.entryForPath('c:\\books\\a.PDF')?.id, 'E1');
    const linux = await loaded({ 'history.json': history(raw) }, []);
    assert.equal(linux.store.entryForPath('c:\\books\\a.PDF'), undefined);
  });

  test('covers are made when missing or when the page shape changed', async () => {
    const { store, bridge } = await loaded({}, []);
    const book = fakeBook(4, { width: 600, height: 800 });
    await store.recordOpen('/b/A.pdf', book);
    const [entry] = store.entries;
    assert.equal(book.covers, 1);
    assert.equal(book.coverWidth, 420);
    const first = await store.coverURL(entry);
    assert.equal(first, 'blob:cover-1');
    assert.equal(await store.coverURL(entry), first, 'read once and kept');
    await store.recordOpen('/b/A.pdf', fakeBook(4, { width: 605, height: 800 }));
    assert.equal(bridge.calls.filter(([c]) => c === 'coverWrite').length, 1, 'a shape within 0.01 keeps the cover');
    const wider = fakeBook(4, { width: 800, height: 600 });
    await store.recordOpen('/b/A.pdf', wider);
    assert.equal(wider.covers, 1);
    assert.equal(await store.coverURL(entry), 'blob:cover-2', 'a new cover is read again');
    const failing = fakeBook(2, { cover: () => Promise.reject(new Error('render')) });
    await store.recordOpen('/b/B.pdf', failing);
    assert.equal(await store.coverURL(store.entries[0]), null);
  });
});

describe('history', () => {
  test('merging a missing twin into the available entry at load', async () => {
    const raw = [
      entryJSON({ id: 'S', path: '/new/Book.pdf', name: 'Book', pageCount: 9, lastPage: 2, lastOpened: '2026-01-01T00:00:00Z', bookmarks: [1, 5],
        highlights: [{ id: 'a', page: 1, start: 0, end: 1, text: 'x', color: 'blue', created: '2026-01-01T00:00:00Z' }] }),
      entryJSON({ id: 'T', path: '/old/Book.pdf', name: 'Book', pageCount: 9, lastPage: 6, lastOpened: '2026-02-01T00:00:00Z', isFavorite: true, bookmarks: [5, 7],
        highlights: [
          { id: 'a', page: 1, start: 0, end: 1, text: 'x', color: 'blue', created: '2026-01-01T00:00:00Z' },
          { id: 'b', page: 3, start: 2, end: 4, text: 'y', color: 'pink', created: '2026-02-01T00:00:00Z' },
        ] }),
      entryJSON({ id: 'U', path: '/x/Other.pdf', name: 'Other', pageCount: 3, lastOpened: '2026-03-01T00:00:00Z' }),
    ];
    const collections = [{ id: 'C1', name: 'One', entryIDs: ['T'] }, { id: 'C2', name: 'Two', entryIDs: ['S', 'T'] }];
    const { store, bridge } = await loaded(
      { 'history.json': history(raw), 'collections.json': JSON.stringify(collections) },
      ['/new/Book.pdf', '/x/Other.pdf'],
    );
    bridge.covers.set('T', new Uint8Array([1]));
    assert.deepEqual(store.entries.map((e) => e.id), ['U', 'S']);
    const s = store.entry('S');
    assert.equal(s.lastPage, 6);
    assert.equal(s.lastOpened, '2026-02-01T00:00:00Z');
    assert.equal(s.isFavorite, true);
    assert.deepEqual(s.bookmarks, [1, 5, 7]);
    assert.deepEqual(s.highlights.map((h) => h.id), ['a', 'b']);
    assert.deepEqual(store.collections.map((c) => c.entryIDs), [['S'], ['S']]);
    assert.ok(bridge.calls.some(([c, ids]) => c === 'coverDelete' && ids[0] === 'T'));
    await new Promise((done) => setImmediate(done));
    assert.deepEqual(JSON.parse(bridge.files.get('collections.json')).map((c) => c.entryIDs), [['S'], ['S']]);
    mock.timers.tick(400);
    await Promise.resolve();
    assert.deepEqual(JSON.parse(bridge.files.get('history.json')).map((e) => e.id), ['U', 'S']);
  });

  test('the 200-entry limit never removes kept entries', async () => {
    const raw = [];
    for (let i = 0; i < 200; i++) {
      raw.push(entryJSON({ id: `L${i}`, path: `/b/${i}.pdf`, name: `${i}`, lastOpened: `2026-01-01T00:00:00Z` }));
    }
    raw.splice(150, 0, entryJSON({ id: 'FAV', path: '/b/fav.pdf', name: 'fav', isFavorite: true }));
    raw.push(entryJSON({ id: 'MARK', path: '/b/mark.pdf', name: 'mark', bookmarks: [1] }));
    raw.push(entryJSON({ id: 'NOTE', path: '/b/note.pdf', name: 'note', highlights: [{ id: 'h', page: 0, start: 0, end: 0, text: 'x', color: 'yellow', created: 'x' }] }));
    raw.push(entryJSON({ id: 'COLL', path: '/b/coll.pdf', name: 'coll' }));
    const { store, bridge } = await loaded(
      { 'history.json': history(raw), 'collections.json': JSON.stringify([{ id: 'C', name: 'C', entryIDs: ['COLL'] }]) },
      raw.map((e) => e.path),
    );
    await store.recordOpen('/b/new.pdf', fakeBook(3));
    const ids = store.entries.map((e) => e.id);
    assert.equal(ids[0], store.entryForPath('/b/new.pdf').id);
    assert.equal(ids.includes('L199'), false, 'the least recently opened loose entry goes');
    for (const kept of ['FAV', 'MARK', 'NOTE', 'COLL', 'L198', 'L0']) assert.ok(ids.includes(kept), kept);
    assert.equal(store.entries.filter((e) => !store.isKept(e)).length, 200);
    assert.ok(bridge.calls.some(([c, list]) => c === 'coverDelete' && list.length === 1 && list[0] === 'L199'));
  });

  test('clear history keeps favourites, bookmarked, highlighted and collected books', async () => {
    const raw = [
      entryJSON({ id: 'A', path: '/a.pdf', isFavorite: true }),
      entryJSON({ id: 'B', path: '/b.pdf' }),
      entryJSON({ id: 'C', path: '/c.pdf' }),
      entryJSON({ id: 'D', path: '/d.pdf', bookmarks: [0] }),
    ];
    const { store } = await loaded(
      { 'history.json': history(raw), 'collections.json': JSON.stringify([{ id: 'K', name: 'K', entryIDs: ['C', 'B', 'gone'] }]) },
      [],
    );
    store.removeFromCollection(store.entry('B'), store.collection('K'));
    store.clearHistory();
    assert.deepEqual(store.entries.map((e) => e.id), ['A', 'C', 'D']);
    assert.deepEqual(store.collection('K').entryIDs, ['C', 'gone']);
    assert.deepEqual(store.entriesIn(store.collection('K')).map((e) => e.id), ['C']);
    store.remove(store.entry('C'));
    assert.deepEqual(store.collection('K').entryIDs, ['gone']);
  });

  test('a new highlight replaces the ones it overlaps on its page only', async () => {
    const h = (id, page, start, end) => ({ id, page, start, end, text: id, color: 'yellow', created: '2026-01-01T00:00:00Z' });
    const raw = [entryJSON({ highlights: [h('a', 2, 0, 3), h('b', 2, 5, 8), h('c', 2, 9, 12), h('d', 3, 4, 6), h('e', 2, 13, 14)] })];
    const { store } = await loaded({ 'history.json': history(raw) }, ['/books/A.pdf']);
    store.addHighlight(h('new', 2, 4, 9), '/books/A.pdf');
    assert.deepEqual(store.highlights('/books/A.pdf').map((x) => x.id), ['a', 'd', 'e', 'new']);
    store.setHighlightRects('new', [{ x: 0.1, y: 0.2, w: 0.3, h: 0.04 }], '/books/A.pdf');
    assert.deepEqual(store.highlights('/books/A.pdf').at(-1).rects, [{ x: 0.1, y: 0.2, w: 0.3, h: 0.04 }]);
    store.removeHighlight('a', '/books/A.pdf');
    store.removeHighlightFromEntry({ id: 'd' }, store.entries[0]);
    assert.deepEqual(store.highlights('/books/A.pdf').map((x) => x.id), ['e', 'new']);
    assert.equal(store.highlightCount(), 2);
  });

  test('availability notifies only when the set of existing files changed', async () => {
    const raw = [entryJSON(), entryJSON({ id: 'E2', path: '/books/B.pdf', name: 'B' })];
    const { store, bridge } = await loaded({ 'history.json': history(raw) }, ['/books/A.pdf']);
    let notified = 0;
    store.subscribe(() => notified++);
    await store.refreshAvailability();
    assert.equal(notified, 0);
    bridge.existingPaths.add('/books/B.pdf');
    await store.refreshAvailability();
    assert.equal(notified, 1);
    assert.equal(store.isAvailable(store.entry('E2')), true);
    assert.deepEqual(bridge.calls.filter(([c]) => c === 'filesExist').at(-1)[1], ['/books/A.pdf', '/books/B.pdf']);
  });

  test('a book opened while an existence check runs stays available', async () => {
    const { store, bridge } = await loaded({ 'history.json': history([entryJSON()]) }, []);
    let answer;
    bridge.filesExist = (paths) => new Promise((done) => (answer = () => done(paths.map(() => false))));
    const check = store.refreshAvailability();
    await store.recordOpen('/books/A.pdf', fakeBook(10));
    answer();
    await check;
    assert.equal(store.isAvailable(store.entries[0]), true);
  });
});

describe('library thumbnails', () => {
  test('one book per path, a failed opening tried again', async () => {
    let opened = 0;
    let failNext = true;
    const open = async () => {
      opened++;
      if (failNext) {
        failNext = false;
        throw new Error('damaged');
      }
      return { thumbnailURL: async (page, width) => `thumb:${page}:${width}` };
    };
    const read = async () => new ArrayBuffer(1);
    const libraryThumbnailURL = libraryThumbnails();
    await assert.rejects(libraryThumbnailURL('/t/a.pdf', read, 0, open));
    assert.equal(await libraryThumbnailURL('/t/a.pdf', read, 3, open), 'thumb:3:260');
    assert.equal(await libraryThumbnailURL('/t/a.pdf', read, 4, open), 'thumb:4:260');
    assert.equal(opened, 2);
  });
});
