// The library view in Chromium, used as a person would: sections, search,
// cards and their menus, collections, bookmarks, notes, toasts and the theme.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPreview } from './support/harness.mjs';
import { fixtureEntries, libraryStorage } from './support/library-fixture.mjs';

let preview;
before(async () => {
  preview = await startPreview();
});
after(() => preview?.close());

async function openLibrary(options = {}) {
  const opened = await preview.openPage('/index.html', { storage: libraryStorage(options.library), ...options });
  await opened.page.waitForSelector('.library .content-body');
  return opened;
}

const cardStatuses = (page) =>
  page.$$eval('.shelf .book-card:not(.add-tile)', (cards) =>
    cards.map((card) => [card.querySelector('.cover-name').textContent, card.querySelector('.card-status').textContent]),
  );

const stored = (page, key) => page.evaluate((key) => localStorage.getItem(key), key);

test('All shows every book with its status, names taken literally', async () => {
  const { page } = await openLibrary();
  assert.equal(await page.textContent('.page-title'), 'All');
  assert.deepEqual(await cardStatuses(page), [
    ['Moby Dick', '37%'],
    ['Dune', 'Finished'],
    ['Lost Notes', 'File not found'],
    ['<b>x</b>', 'New'],
    ['Poems', '26%'],
  ]);
  const lost = page.locator('.book-card', { hasText: 'Lost Notes' });
  assert.match(await lost.getAttribute('class'), /unavailable/);
  assert.equal(await lost.locator('.book-cover').isDisabled(), true);
  assert.equal(await page.locator('.book-card', { hasText: 'New' }).locator('.card-status.new').count(), 1);
  assert.equal(await page.locator('.card-status.missing').count(), 1);
  assert.equal(await page.locator('.book-card b').count(), 0, 'no markup from a name');
  assert.equal(await page.locator('.add-tile').getAttribute('title'), 'Choose or drop a PDF, EPUB, Word or Excel file, or images');
  assert.equal(await page.textContent('.add-tile .book-cover'), 'Add Book');
  assert.equal(await page.textContent('.add-tile .card-status'), 'PDF, EPUB, Word, Excel, images');
  await preview.screenshot(page, 'library-all-light');
});

test('an empty library shows the Add tile alone', async () => {
  const { page } = await openLibrary({ library: { entries: [], collections: [] } });
  assert.equal(await page.locator('.book-card').count(), 1);
  assert.equal(await page.locator('.add-tile').count(), 1);
});

test('search switches Bookmarks to All, searches inside a collection, and says when nothing matches', async () => {
  const { page } = await openLibrary();
  await page.click('[data-section="bookmarks"]');
  assert.equal(await page.textContent('.page-title'), 'Bookmarks');
  await page.fill('.search input', 'DUNE');
  assert.equal(await page.textContent('.page-title'), 'All');
  assert.match(await page.getAttribute('[data-section="history"]', 'class'), /selected/);
  assert.deepEqual(await cardStatuses(page), [['Dune', 'Finished']]);
  assert.equal(await page.locator('.add-tile').count(), 0, 'no Add tile while searching');

  await page.fill('.search input', '  zzz ');
  assert.equal(await page.textContent('.empty-title'), 'No Results for “zzz”');
  assert.equal(await page.textContent('.empty-text'), 'Check the spelling or try a new search.');

  await page.fill('.search input', '');
  await page.click('[data-collection="C1"]');
  await page.fill('.search input', 'moby');
  assert.equal(await page.textContent('.page-title'), 'Sea Stories');
  assert.deepEqual(await cardStatuses(page), [['Moby Dick', '37%']]);

  await page.click('[data-section="myWords"]');
  await page.fill('.search input', 'poems');
  assert.equal(await page.locator('.note').count(), 3, 'a match on the book name shows all its phrases');
  await page.fill('.search input', 'lovely');
  assert.equal(await page.locator('.note').count(), 1);
});

test('the Finished filter with no finished book offers to show all books', async () => {
  const entries = fixtureEntries.filter((e) => e.id !== 'E2');
  const { page } = await openLibrary({ library: { entries } });
  await page.click('.content-tools .tb-button');
  const labels = await page.$$eval('.menu > *', (rows) => rows.map((r) => r.textContent));
  assert.deepEqual(labels, [
    'Show', '✓All Books', 'Not Started', 'In Progress', 'Finished', '',
    'Sort By', '✓Recent', 'Title', 'Progress', '',
    'Open Book…', 'New Book from Files…', '', 'Clear History…',
  ]);
  await page.click('.menu-item:has-text("Finished")');
  assert.equal(await stored(page, 'libraryFilter'), 'finished');
  assert.equal(await page.textContent('.empty-title'), 'No Finished Books');
  assert.equal(await page.textContent('.empty-text'), 'No book in your library matches this filter.');
  await page.click('.empty-state button:has-text("Show All Books")');
  assert.equal(await stored(page, 'libraryFilter'), 'all');
  assert.equal(await page.locator('.book-card:not(.add-tile)').count(), 4);
});

test('sorting by title and by progress, kept across a reload', async () => {
  const { page } = await openLibrary();
  await page.click('.content-tools .tb-button');
  await page.click('.menu-item:has-text("Title")');
  assert.deepEqual((await cardStatuses(page)).map(([name]) => name), ['<b>x</b>', 'Dune', 'Lost Notes', 'Moby Dick', 'Poems']);
  await page.reload();
  await page.waitForSelector('.shelf');
  assert.deepEqual((await cardStatuses(page)).map(([name]) => name), ['<b>x</b>', 'Dune', 'Lost Notes', 'Moby Dick', 'Poems']);
  await page.click('.content-tools .tb-button');
  await page.click('.menu-label:text-is("Progress")');
  assert.deepEqual((await cardStatuses(page)).map(([name]) => name), ['Dune', '<b>x</b>', 'Moby Dick', 'Lost Notes', 'Poems']);
});

test('Clear History is disabled while every book is kept', async () => {
  const entries = fixtureEntries.map((e) => ({ ...e, isFavorite: true }));
  const { page } = await openLibrary({ library: { entries } });
  await page.click('.content-tools .tb-button');
  assert.equal(await page.locator('.menu-item:has-text("Clear History…")').isDisabled(), true);
});

test('the card menu adds to favourites and collections, and the change is saved', async () => {
  const { page } = await openLibrary();
  const dune = page.locator('.book-card', { hasText: 'Dune' });
  await dune.locator('[data-more]').click();
  const labels = await page.$$eval('.menu > *', (rows) => rows.map((r) => r.textContent));
  assert.deepEqual(labels, [
    'Open', '', 'Add to Favorites', 'Add to Collection', 'Sea Stories', 'Empty Shelf', 'New Collection…', '', 'Remove from Library…',
  ]);
  await page.click('.menu-item:has-text("Add to Favorites")');
  assert.equal(await dune.locator('.card-favorite').count(), 1);
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('pg:history.json')).find((e) => e.id === 'E2').isFavorite);

  // Right-click opens the same menu at the pointer.
  const box = await dune.boundingBox();
  await page.mouse.click(box.x + 20, box.y + 20, { button: 'right' });
  assert.equal(await page.locator('.menu-item:has-text("Remove from Favorites")').count(), 1);
  await page.click('.menu-item:has-text("Empty Shelf")');
  const collections = JSON.parse(await stored(page, 'pg:collections.json'));
  assert.deepEqual(collections.find((c) => c.id === 'C2').entryIDs, ['E2']);

  await page.click('[data-collection="C2"]');
  await page.locator('.book-card', { hasText: 'Dune' }).locator('[data-more]').click();
  await page.click('.menu-item:has-text("Remove from Collection")');
  assert.equal(await page.textContent('.empty-title'), 'This Collection Is Empty');
});

test('removing a book asks first and keeps it when cancelled', async () => {
  const { page } = await openLibrary();
  const asked = [];
  let answer = false;
  page.on('dialog', (dialog) => {
    asked.push(dialog.message());
    answer ? dialog.accept() : dialog.dismiss();
  });
  const card = page.locator('.book-card', { hasText: 'Poems' });
  await card.locator('[data-more]').click();
  await page.click('.menu-item:has-text("Remove from Library…")');
  await page.waitForTimeout(100);
  assert.equal(await card.count(), 1);
  answer = true;
  await card.locator('[data-more]').click();
  await page.click('.menu-item:has-text("Remove from Library…")');
  await page.waitForFunction(() => !document.querySelector('.book-card[data-entry="E5"]'));
  assert.equal(asked[0], 'Remove “Poems” from your library?\n\nIts bookmarks and highlights are removed too. The file itself is not deleted.');
});

test('collections: new, rename with Enter, Escape and an empty name, delete', async () => {
  const { page } = await openLibrary();
  await page.click('[data-new-collection]');
  const field = page.locator('.sidebar-row-field');
  await field.waitFor();
  assert.equal(await field.getAttribute('aria-label'), 'Collection Name');
  assert.equal(await page.textContent('.page-title'), 'Untitled Collection');
  await page.waitForFunction(() => document.activeElement?.classList.contains('sidebar-row-field'));
  await page.keyboard.type('Poetry');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('.page-title'), 'Poetry');
  assert.ok(JSON.parse(await stored(page, 'pg:collections.json')).some((c) => c.name === 'Poetry'));

  const rename = async (keys) => {
    await page.click('[data-collection="C1"]', { button: 'right' });
    await page.click('.menu-item:has-text("Rename")');
    await page.waitForFunction(() => document.activeElement?.classList.contains('sidebar-row-field'));
    for (const key of keys) await page.keyboard.press(key);
  };
  await rename(['Backspace', 'Enter']);
  assert.equal(await page.textContent('[data-collection="C1"]'), 'Sea Stories', 'an empty name keeps the old one');
  await rename(['x', 'Escape']);
  assert.equal(await page.textContent('[data-collection="C1"]'), 'Sea Stories', 'Escape keeps the old one');
  await rename(['S', 'e', 'a']);
  await page.click('.content-body');
  assert.equal(await page.textContent('[data-collection="C1"]'), 'Sea', 'leaving the field commits');

  await page.click('[data-collection="C1"]');
  page.once('dialog', (dialog) => {
    assert.equal(dialog.message(), 'Delete “Sea”?\n\nThe books stay in your library.');
    dialog.accept();
  });
  await page.click('[data-collection="C1"]', { button: 'right' });
  await page.click('.menu-item:has-text("Delete Collection…")');
  await page.waitForFunction(() => !document.querySelector('[data-collection="C1"]'));
  assert.equal(await page.textContent('.page-title'), 'All');
  assert.equal(await page.locator('.book-card', { hasText: 'Moby Dick' }).count(), 1, 'the books stay');
});

test('Favorites and an empty Favorites', async () => {
  const { page } = await openLibrary();
  await page.click('[data-section="favorites"]');
  assert.deepEqual(await cardStatuses(page), [['Moby Dick', '37%']]);
  assert.equal(await page.locator('.add-tile').count(), 0);
  const none = await openLibrary({ library: { entries: fixtureEntries.map((e) => ({ ...e, isFavorite: false })) } });
  await none.page.click('[data-section="favorites"]');
  assert.equal(await none.page.textContent('.empty-title'), 'No Favorites');
  assert.equal(await none.page.textContent('.empty-text'), 'Click the star on a book to add it to your favorites.');
});

test('Bookmarks group pages per book and remove one from its menu', async () => {
  const { page } = await openLibrary();
  await page.click('[data-section="bookmarks"]');
  const groups = await page.$$eval('.entry-group', (list) =>
    list.map((g) => [g.querySelector('.group-title').textContent, g.querySelector('.group-subtitle').textContent,
      [...g.querySelectorAll('.bookmark-caption')].map((c) => c.textContent)]),
  );
  assert.deepEqual(groups, [
    ['Moby Dick', '2 bookmarks', ['Page 4', 'Page 13']],
    ['Lost Notes', '1 bookmark', ['Page 2']],
  ]);
  assert.equal(await page.locator('.entry-group[data-entry="E3"] .missing').textContent(), 'File not found');
  assert.equal(await page.locator('.entry-group[data-entry="E3"] .bookmark-cell').isDisabled(), true);
  await page.click('.bookmark-cell:has-text("Page 13")', { button: 'right' });
  assert.deepEqual(await page.$$eval('.menu > *', (rows) => rows.map((r) => r.textContent)), ['Open at Page 13', '', 'Remove Bookmark']);
  await page.click('.menu-item:has-text("Remove Bookmark")');
  assert.equal(await page.locator('.bookmark-cell').count(), 2);
  const none = await openLibrary({ library: { entries: fixtureEntries.map((e) => ({ ...e, bookmarks: [] })) } });
  await none.page.click('[data-section="bookmarks"]');
  assert.equal(await none.page.textContent('.empty-text'), 'While reading, click the bookmark button or press Ctrl+D to bookmark a page.');
});

test('My Words: notes by colour, copied with a toast, removed from the menu', async () => {
  const { page, context } = await openLibrary();
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.click('[data-section="myWords"]');
  const notes = () => page.$$eval('.note', (list) => list.map((n) => n.querySelector('.note-text').textContent));
  assert.deepEqual(await notes(), [
    'Thou art more lovely and more temperate',
    'Rough winds do shake the darling buds of May',
    'Shall I compare thee to a summer’s day?',
  ]);
  assert.equal(await page.textContent('.entry-group .group-subtitle'), '3 phrases');
  assert.match(await page.getAttribute('.note[data-highlight="abc"]', 'style'), /--tilt: 1\.2deg/);
  assert.equal(await page.getAttribute('.note[data-highlight="abc"]', 'title'), 'Open at page 5');
  assert.match(await page.textContent('.note[data-highlight="abc"] .note-meta'), /^Page 5 · /);

  await page.click('.content-tools .tb-button');
  await page.click('.menu-item:has-text("Pink")');
  assert.deepEqual(await notes(), ['Thou art more lovely and more temperate']);
  assert.equal(await page.textContent('.content-tools .tb-button'), 'Pink');
  await page.click('.content-tools .tb-button');
  await page.click('.menu-item:has-text("All Colors")');

  await page.click('.note[data-highlight="e3"]', { button: 'right' });
  await page.click('.menu-item:has-text("Copy")');
  await page.waitForSelector('#app-toast.visible');
  assert.equal(await page.textContent('#app-toast'), 'Copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Rough winds do shake the darling buds of May');

  await page.click('.note[data-highlight="e3"]', { button: 'right' });
  await page.click('.menu-item:has-text("Remove")');
  assert.equal(await page.locator('.note').count(), 2);
  await preview.screenshot(page, 'library-words-light');
});

test('a damaged history is kept under a new name and the user is told', async () => {
  const { page } = await preview.openPage('/index.html', {
    storage: { 'pg:history.json': '[{"id": "E1", "path": ', 'pg:collections.json': '[]' },
  });
  await page.waitForSelector('#app-toast.visible');
  assert.match(await page.textContent('#app-toast'), /^“history\.json” could not be read and was kept as “history\.bad-\d{8}T\d{6}Z\.json”/);
  const copies = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('pg:history.bad-')));
  assert.equal(copies.length, 1);
  assert.equal(await stored(page, copies[0]), '[{"id": "E1", "path": ');
});

test('the dark theme', async () => {
  const { page, errors } = await openLibrary({ colorScheme: 'dark' });
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.sidebar')).backgroundColor), 'rgb(40, 40, 43)');
  await preview.screenshot(page, 'library-all-dark');
  assert.deepEqual(errors.filter((e) => !e.includes('404')), []);
});
