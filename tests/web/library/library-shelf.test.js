import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cardStatus,
  filteredAndSorted,
  highlightGroups,
  libraryFilters,
  librarySorts,
  storedFilter,
  storedSort,
} from '../../../web/src/library/library-shelf.js';

const book = (name, pageCount, lastPage, lastOpened = '2026-01-01T00:00:00Z', highlights = []) => ({
  name, pageCount, lastPage, lastOpened, highlights,
});
const byID = (list, id) => list.find((item) => item.id === id);
const names = (list) => list.map((entry) => entry.name);

const shelf = [
  book('Book 10', 11, 10, '2026-01-03T00:00:00Z'),
  book('book 9', 5, 3, '2026-01-05T00:00:00Z'),
  book('Één', 1, 0, '2026-01-04T00:00:00Z'),
  book('alpha', 9, 0, '2026-01-05T00:00:00Z'),
  book('Odd', 5, 4, '2026-01-01T00:00:00Z'),
];

test('filters of All', () => {
  for (const [id, expected] of [
    ['all', ['Book 10', 'book 9', 'Één', 'alpha', 'Odd']],
    ['notStarted', ['Één', 'alpha']],
    ['inProgress', ['book 9']],
    ['finished', ['Book 10', 'Odd']],
  ]) {
    assert.deepEqual(names(shelf.filter(byID(libraryFilters, id).test)), expected, id);
  }
});

test('sorts of All keep the library order for ties', () => {
  const all = byID(libraryFilters, 'all');
  for (const [id, expected] of [
    ['recent', ['book 9', 'alpha', 'Één', 'Book 10', 'Odd']],
    ['title', ['alpha', 'book 9', 'Book 10', 'Één', 'Odd']],
    ['progress', ['Book 10', 'Één', 'Odd', 'book 9', 'alpha']],
  ]) {
    assert.deepEqual(names(filteredAndSorted(shelf, all, byID(librarySorts, id))), expected, id);
  }
});

test('stored choices fall back to the defaults', () => {
  const storage = (value) => ({ getItem: () => value });
  assert.equal(storedFilter(storage('finished')).id, 'finished');
  assert.equal(storedFilter(storage('bogus')).id, 'all');
  assert.equal(storedFilter(storage(null)).id, 'all');
  assert.equal(storedSort(storage('title')).id, 'title');
  assert.equal(storedSort({ getItem: () => { throw new Error('denied'); } }).id, 'recent');
});

test('card statuses', () => {
  for (const [entry, available, text, className] of [
    [book('a', 10, 3), false, 'File not found', 'missing'],
    [book('a', 10, 9), true, 'Finished', ''],
    [book('a', 1, 0), true, 'New', 'new'],
    [book('a', 10, 0), true, 'New', 'new'],
    [book('a', 101, 37), true, '37%', ''],
    [book('a', 3, 1), true, '50%', ''],
    [book('a', 1000, 4), true, '0%', ''],
  ]) {
    assert.deepEqual(cardStatus(entry, available), { text, className }, JSON.stringify(entry));
  }
});

test('My Words groups by colour and query, pages in order, latest group first', () => {
  const h = (id, page, start, color, text, created) => ({ id, page, start, end: start, color, text, created });
  const entries = [
    book('Poems', 9, 0, 'x', [h('a', 4, 9, 'yellow', 'Summer day', '2026-01-01T00:00:00Z'), h('b', 2, 0, 'pink', 'lovely', '2026-01-02T00:00:00Z'), h('c', 4, 1, 'yellow', 'Rough winds', '2026-01-03T00:00:00Z')]),
    book('Sea', 9, 0, 'x', [h('d', 1, 0, 'yellow', 'Call me', '2026-02-01T00:00:00Z')]),
    book('Empty', 9, 0, 'x', []),
  ];
  const summary = (groups) => groups.map((g) => [g.entry.name, g.highlights.map((x) => x.id)]);
  assert.deepEqual(summary(highlightGroups(entries, null, '')), [['Sea', ['d']], ['Poems', ['b', 'c', 'a']]]);
  assert.deepEqual(summary(highlightGroups(entries, 'yellow', '')), [['Sea', ['d']], ['Poems', ['c', 'a']]]);
  assert.deepEqual(summary(highlightGroups(entries, 'yellow', ' POEMS ')), [['Poems', ['c', 'a']]]);
  assert.deepEqual(summary(highlightGroups(entries, null, 'winds')), [['Poems', ['c']]]);
  assert.deepEqual(summary(highlightGroups(entries, 'green', '')), []);
});
