// The web view's own process gives back the memory a closed book freed: in the
// real window, going back to the library has it release once a moment later
// and once more after a quiet spell. Reading releases only once many pages
// turned and the reader keeps still, never while pages turn. A release over a
// heap of many scattered freed pieces leaves the process's mappings as they
// were: a release that made the engine's allocator give back every free
// piece at once split them by thousands, and on a heap of gigabytes up to the
// kernel's limit, where the process froze.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, launchApp } from './support/app.mjs';
import { descendantsOf, programPidOf } from './support/processes.mjs';
import { pause, waitForState } from './support/window-actions.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

let app;
/** Pages of the long book: the cover, then spreads enough for the turns that release. */
const longPages = 48;

before(async () => {
  const home = freshHome();
  const path = join(home.root, 'Kept.pdf');
  writeFileSync(path, await textPages([{ lines: [{ text: 'A page to close.', x: 60, y: 700, size: 20 }] }]));
  const long = join(home.root, 'Long.pdf');
  writeFileSync(long, await textPages(Array.from({ length: longPages }, (_, page) => ({ lines: [{ text: `Page ${page + 1}`, x: 60, y: 700, size: 20 }] }))));
  const data = join(home.data, 'app.pagora.desktop');
  mkdirSync(data, { recursive: true });
  const entry = { id: 'EK', path, name: 'Kept', pageCount: 1, lastPage: 0, lastOpened: '2026-01-01T00:00:00Z', coverAspect: 0.77, isFavorite: false, bookmarks: [], highlights: [] };
  const longEntry = { ...entry, id: 'EL', path: long, name: 'Long', pageCount: longPages, lastOpened: '2025-01-01T00:00:00Z' };
  writeFileSync(join(data, 'history.json'), JSON.stringify([entry, longEntry]));
  writeFileSync(join(data, 'collections.json'), '[]');
  app = await launchApp({ home });
});
after(async () => {
  await app?.quit();
});

const state = `return {
  reading: !!document.querySelector('.reader.ready'),
  library: !document.querySelector('.reader') && !!document.querySelector('.book-card[data-entry="EK"] [data-open]'),
  label: document.querySelector('.reader-toolbar [data-action="goto"]')?.textContent ?? null,
  releases: window.__PAGORA_MEMORY__?.releases?.() ?? null,
};`;
const waitFor = (check, what, timeout = limit(20000)) => waitForState(app, state, check, what, timeout);

test('closing a book releases the memory soon after and again after a quiet spell', async () => {
  await waitFor((s) => s.library, 'the library');
  await app.driver.executeScript(`document.querySelector('.book-card[data-entry="EK"] [data-open]').click()`);
  const reading = await waitFor((s) => s.reading, 'the book');
  assert.equal(reading.releases, 0);

  await app.driver.executeScript(`document.querySelector('.reader-toolbar [data-action="library"]').click()`);
  await waitFor((s) => s.library, 'the library again');
  await waitFor((s) => s.releases === 1, 'the release after the close');
  await waitFor((s) => s.releases === 2, 'the release after the quiet spell', limit(30000));
  // Then the process keeps still until the next book closes.
  await new Promise((done) => setTimeout(done, limit(1500)));
  assert.equal((await app.driver.executeScript(state)).releases, 2);
});

test('reading releases once many pages turned and the reader keeps still, never while pages turn', async () => {
  await waitFor((s) => s.library, 'the library');
  const before = (await app.driver.executeScript(state)).releases;
  await app.driver.executeScript(`document.querySelector('.book-card[data-entry="EL"] [data-open]').click()`);
  await waitFor((s) => s.reading, 'the long book');
  // Spread by spread, each turn waited for, with no pause the release could take.
  const turn = async () => {
    const { label } = await app.driver.executeScript(state);
    await app.driver.executeScript(`document.querySelector('.book-frame').contentWindow.book.next()`);
    return waitFor((s) => s.label !== label, 'the next spread');
  };
  for (let turns = 1; turns < 20; turns += 1) assert.equal((await turn()).releases, before, `after ${turns} turns`);
  // A few fewer than twenty turns, then stillness: nothing.
  await new Promise((done) => setTimeout(done, limit(3000)));
  assert.equal((await app.driver.executeScript(state)).releases, before);
  // The twentieth turn plans it; the reader keeps still and it runs, once.
  assert.equal((await turn()).releases, before);
  await waitFor((s) => s.releases === before + 1, 'the release after reading');
  await new Promise((done) => setTimeout(done, limit(3000)));
  assert.equal((await app.driver.executeScript(state)).releases, before + 1);
});

test('page scripts cannot put another release in its place', async () => {
  const kept = await app.driver.executeScript(`
    const before = window.__PAGORA_MEMORY__;
    try { window.__PAGORA_MEMORY__ = {}; } catch {}
    try { delete window.__PAGORA_MEMORY__; } catch {}
    try { before.release = () => {}; } catch {}
    return window.__PAGORA_MEMORY__ === before && before.release.name === 'release';`);
  assert.equal(kept, true);
});

/** Lines of /proc/PID/maps of this launch's web content process. */
function webProcessMappings() {
  const web = descendantsOf(programPidOf(app.driverProcess.pid)).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  assert.equal(web.length, 1, `web processes: ${web}`);
  return readFileSync(`/proc/${web[0]}/maps`, 'utf8').split('\n').length - 1;
}

test('a release over a heap of many scattered freed pieces leaves the mappings as they were', async () => {
  const { reading, releases: closed } = await app.driver.executeScript(state);
  if (reading) {
    await app.driver.executeScript(`document.querySelector('.reader-toolbar [data-action="library"]').click()`);
    // The close's own releases first, so that the one below is the only one.
    await waitFor((s) => s.library && s.releases >= closed + 2, 'the releases after the close', limit(30000));
  }
  await waitFor((s) => s.library, 'the library');
  // Groups of small objects, every other group dropped: free pieces between
  // kept ones all over the heap.
  await app.driver.executeScript(`
    const groups = [];
    for (let g = 0; g < 6000; g += 1) {
      const group = [];
      for (let i = 0; i < 600; i += 1) group.push({ a: i, b: g, c: 'x' + i });
      groups.push(group);
    }
    window.__scattered = groups.filter((_, g) => g % 2);`);
  await pause(2000);
  const before = (await app.driver.executeScript(state)).releases;
  const mappings = webProcessMappings();
  await app.driver.executeScript('window.__PAGORA_MEMORY__.release()');
  await waitFor((s) => s.releases === before + 1, 'the release');
  await pause(2000);
  // Giving back every free piece at once added some 8,000 here; the engine's
  // own return of freed pages, which runs whether or not there is a release,
  // adds up to about 2,000 on a busy machine.
  const grown = webProcessMappings() - mappings;
  assert.ok(grown < 3000, `the release added ${grown} mappings to ${mappings}`);
  assert.equal((await app.driver.executeScript(state)).library, true);
});
