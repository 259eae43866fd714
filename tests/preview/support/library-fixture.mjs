// A small library for preview tests, kept in the preview store's local storage
// keys. Paths under /samples/ count as existing in preview mode; others do not.

const entry = (overrides) => ({
  id: 'E0',
  path: '/samples/Book.pdf',
  name: 'Book',
  pageCount: 101,
  lastPage: 0,
  lastOpened: '2026-01-01T00:00:00Z',
  coverAspect: 0.72,
  isFavorite: false,
  bookmarks: [],
  highlights: [],
  ...overrides,
});

const highlight = (id, page, start, text, color, created) => ({
  id,
  page,
  start,
  end: start + 2,
  rects: [{ x: 0.1, y: 0.2, w: 0.3, h: 0.03 }],
  text,
  color,
  created,
});

export const fixtureEntries = [
  entry({ id: 'E1', path: '/samples/Moby Dick.pdf', name: 'Moby Dick', lastPage: 37, lastOpened: '2026-03-05T10:00:00Z', isFavorite: true, bookmarks: [3, 12] }),
  entry({ id: 'E2', path: '/samples/Dune.pdf', name: 'Dune', pageCount: 20, lastPage: 19, lastOpened: '2026-03-04T10:00:00Z', coverAspect: 0.66 }),
  entry({ id: 'E3', path: '/gone/Lost Notes.pdf', name: 'Lost Notes', pageCount: 8, lastPage: 2, lastOpened: '2026-03-03T10:00:00Z', bookmarks: [1] }),
  entry({ id: 'E4', path: '/samples/<b>x</b>.pdf', name: '<b>x</b>', pageCount: 1, lastOpened: '2026-03-02T10:00:00Z', coverAspect: 1.3 }),
  entry({
    id: 'E5',
    path: '/samples/Poems.pdf',
    name: 'Poems',
    pageCount: 40,
    lastPage: 10,
    lastOpened: '2026-03-01T10:00:00Z',
    highlights: [
      highlight('abc', 4, 10, 'Shall I compare thee to a summer’s day?', 'yellow', '2026-03-01T10:05:00Z'),
      highlight('d2', 2, 0, 'Thou art more lovely and more temperate', 'pink', '2026-02-01T10:05:00Z'),
      highlight('e3', 4, 1, 'Rough winds do shake the darling buds of May', 'blue', '2026-02-11T10:05:00Z'),
    ],
  }),
];

export const fixtureCollections = [
  { id: 'C1', name: 'Sea Stories', entryIDs: ['E1', 'E3'] },
  { id: 'C2', name: 'Empty Shelf', entryIDs: [] },
];

/** Local storage entries of the fixture library, for `openPage({storage})`. */
export function libraryStorage({ entries = fixtureEntries, collections = fixtureCollections, extra = {} } = {}) {
  return {
    'pg:history.json': JSON.stringify(entries, null, 1),
    'pg:collections.json': JSON.stringify(collections, null, 1),
    ...extra,
  };
}
