import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bookFrame, openHost, useReaderBrowser } from './support/reader-browser.mjs';
import { blankPages, textPages } from '../web/support/pdf-fixtures.js';
import { repeatedPagePdf } from '../web/support/repeated-page-pdf.js';

const session = useReaderBrowser();

const base64 = async (bytes) => Buffer.from(await bytes).toString('base64');

async function openReader(bytes, options = {}) {
  const page = await openHost(session.context, session.url, { width: 1180, height: 760, styles: true });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // The browser's profile is shared by the tests: each starts from empty settings.
  await page.evaluate(() => localStorage.clear());
  await page.evaluate(([b, o]) => window.startReader(b, o), [await base64(bytes), options]);
  await page.waitForSelector('.reader.ready');
  return { page, frame: bookFrame(page), errors };
}

const label = (page) => page.textContent('[data-action="goto"]');
const entry = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.libraryStore.entryForPath(window.reader.path))));
const waitLabel = (page, text) => page.waitForFunction((t) => document.querySelector('[data-action="goto"]')?.textContent === t, text);

test('toolbar: page label, turning, go to page, bookmarks, favourite, tools and thumbnails', async () => {
  const { page, frame, errors } = await openReader(blankPages(Array.from({ length: 120 }, () => [595, 842])));
  assert.equal(await label(page), '1 of 120');
  assert.equal(await page.isDisabled('[data-action="previous"]'), true);
  assert.equal(await page.isDisabled('[data-action="next"]'), false);
  assert.equal(await page.getAttribute('[data-action="next"]', 'title'), 'Next Page (→)');
  const made = await page.locator('.thumb').count();
  assert.ok(made > 0 && made < 40, `thumbnails made: ${made}; those far from view are not made`);

  // Go to page: only whole numbers of the book count.
  await page.click('[data-action="goto"]');
  const input = page.locator('.popover input');
  assert.equal(await input.getAttribute('placeholder'), '1 – 120');
  assert.equal(await input.inputValue(), '1');
  for (const value of ['2.5', '0', '', '121', 'x', '-3']) {
    await input.fill(value);
    assert.equal(await page.isDisabled('.popover button'), true, `"${value}" keeps Go disabled`);
  }
  await input.fill(' 12 ');
  assert.equal(await page.isDisabled('.popover button'), false);
  await page.press('.popover input', 'Enter');
  await waitLabel(page, '12–13 of 120');
  assert.equal(await page.locator('.popover').count(), 0);
  // The column scrolls to the spread's thumbnails, which are made selected.
  await page.waitForFunction(() => [...document.querySelectorAll('.thumb.selected')].map((t) => t.dataset.index).join() === '11,12');

  // Bookmarks on the spread of pages 5 and 6.
  await page.evaluate(() => window.reader.goTo(5));
  await waitLabel(page, '6–7 of 120');
  await page.click('[data-action="bookmark"]');
  assert.deepEqual((await entry(page)).bookmarks, [5]);
  assert.equal(await page.getAttribute('[data-action="bookmark"]', 'title'), 'Remove Bookmark (Ctrl+D)');
  assert.equal(await page.locator('.thumb[data-index="5"].bookmarked').count(), 1);
  await page.evaluate(() => window.libraryStore.setBookmarks(new Set([5, 6, 40]), window.reader.path));
  await page.click('[data-action="bookmark"]');
  assert.deepEqual((await entry(page)).bookmarks, [40]);

  await page.click('[data-action="favorite"]');
  assert.equal((await entry(page)).isFavorite, true);
  assert.equal(await page.getAttribute('[data-action="favorite"]', 'title'), 'Remove from Favorites');

  // Tools: the highlighter button switches any tool off, a dot goes straight to the highlighter.
  await page.click('[data-action="eraser"]');
  await frame.waitForFunction(() => document.body.classList.contains('tool-erase'));
  await page.click('[data-action="highlighter"]');
  await frame.waitForFunction(() => document.body.className === '');
  assert.equal(await page.evaluate(() => window.reader.tool), null);
  await page.click('[data-color="green"]');
  await frame.waitForFunction(() => document.body.classList.contains('tool-highlight'));
  assert.equal(await page.evaluate(() => localStorage.getItem('highlightColor')), 'green');
  assert.equal(await page.getAttribute('[data-action="highlighter"]', 'title'), 'Stop highlighting');
  await page.click('[data-color="green"]');
  assert.equal(await page.evaluate(() => window.reader.tool), null);
  await page.click('[data-action="highlighter"]');
  assert.deepEqual(await page.evaluate(() => window.reader.tool), { mode: 'highlight', color: 'green' });

  await page.click('[data-action="sidebar"]');
  assert.equal(await page.locator('.reader.no-sidebar').count(), 1);
  assert.equal(await page.evaluate(() => localStorage.getItem('showsSidebar')), 'false');

  await page.click('[data-action="library"]');
  await page.click('[data-action="history"]');
  await page.evaluate(() => window.bookFrame?.focus() ?? document.querySelector('.book-frame').focus());
  await page.keyboard.press('KeyK');
  assert.deepEqual(await page.evaluate(() => window.appCalls), [['showLibrary', null], ['showLibrary', 'history'], ['key', 'KeyK']]);

  await page.evaluate(() => window.reader.perform('lastPage'));
  await waitLabel(page, '120 of 120');
  assert.equal(await page.isDisabled('[data-action="next"]'), true);
  await page.waitForFunction(() => window.libraryStore.entryForPath(window.reader.path).lastPage === 119);
  assert.deepEqual(errors, []);
  await page.close();
});

test('thumbnails that leave the column give their image back and show it again when they come near', async () => {
  const { page, errors } = await openReader(blankPages(Array.from({ length: 120 }, () => [595, 842])));
  // A thumbnail far from the view is an empty button: it has no image at all.
  const hasImage = (index) => page.waitForFunction((i) => document.querySelector(`.thumb[data-index="${i}"] img`)?.hasAttribute('src'), index);
  const lacksImage = (index) => page.waitForFunction((i) => !document.querySelector(`.thumb[data-index="${i}"] img`)?.hasAttribute('src'), index);
  await hasImage(0);
  await page.evaluate(() => window.reader.goTo(101));
  await waitLabel(page, '102–103 of 120');
  await hasImage(101);
  await lacksImage(0);
  assert.ok((await page.locator('.thumb img[src]').count()) < 40, 'only the thumbnails near the view keep an image');
  await page.evaluate(() => window.reader.goTo(0));
  await waitLabel(page, '1 of 120');
  await hasImage(0);
  await lacksImage(101);
  assert.deepEqual(errors, []);
  await page.close();
});

// A thumbnail column of its own, 300 pixels high with thumbnails of 100, on
// a host page. Every image asked is noted in window.asked; it is answered at
// once, or when the test calls the next of window.answers.
async function thumbnailColumn(pageCount, answerAtOnce) {
  const page = await openHost(session.context, session.url);
  await page.evaluate(
    async ([count, atOnce]) => {
      const { Thumbnails } = await import('/src/reader/thumbnails.js');
      const style = document.createElement('style');
      style.textContent = '.thumb{display:block;height:100px}';
      const column = document.createElement('div');
      column.style.cssText = 'position:fixed;left:0;top:0;width:120px;height:300px;overflow-y:auto';
      const list = document.createElement('div');
      column.append(list);
      document.body.append(style, column);
      window.asked = [];
      window.answers = [];
      const pixel = 'data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=';
      window.thumbnails = new Thumbnails({
        column,
        list,
        pageCount: count,
        pageSize: { width: 100, height: 140 },
        thumbnailURL: (index) =>
          new Promise((resolve) => {
            window.asked.push(index);
            if (atOnce) resolve(pixel);
            else window.answers.push(() => resolve(pixel));
          }),
        onPick: () => {},
      });
    },
    [pageCount, answerAtOnce],
  );
  return page;
}

test('the thumbnail column asks its images one at a time, and only for thumbnails still near', async () => {
  const page = await thumbnailColumn(200, false);
  const src = (index) => page.evaluate((i) => document.querySelector(`.thumb[data-index="${i}"] img`)?.getAttribute('src') ?? null, index);
  const answerNext = async (count) => {
    await page.evaluate(() => window.answers.shift()());
    await page.waitForFunction((n) => window.asked.length === n, count);
  };
  await page.waitForFunction(() => window.asked.length === 1);
  await answerNext(2);
  assert.deepEqual(await page.evaluate(() => window.asked), [0, 1], 'one image at a time');
  assert.notEqual(await src(0), null);

  // The column scrolls to its end while page 1 is being drawn: the thumbnails
  // passed by are never asked, the first one gives its image back.
  await page.evaluate(() => {
    const column = window.thumbnails.column;
    column.scrollTop = column.scrollHeight;
  });
  await page.waitForFunction(() => !document.querySelector('.thumb[data-index="0"] img')?.hasAttribute('src'));
  while ((await page.evaluate(() => window.answers.length)) > 0) {
    const before = await page.evaluate(() => window.asked.length);
    await page.evaluate(() => window.answers.shift()());
    await page.waitForFunction((n) => window.asked.length > n || window.answers.length === 0, before);
  }
  const asked = await page.evaluate(() => window.asked);
  assert.deepEqual(asked.slice(0, 2), [0, 1]);
  assert.ok(asked.length > 2 && asked.slice(2).every((index) => index >= 180), `asked ${asked}`);
  assert.equal(await src(1), null, 'the image of a thumbnail that left while it was drawn is not shown');
  assert.notEqual(await src(199), null);
  await page.close();
});

test('a thumbnail scrolled back shows its picture in the first frame, without asking the book again', async () => {
  const page = await thumbnailColumn(500, true);
  const shown = (index) => page.evaluate((i) => document.querySelector(`.thumb[data-index="${i}"] img.loaded`)?.getAttribute('src') ?? null, index);
  await page.waitForFunction(() => document.querySelector('.thumb[data-index="3"] img.loaded'));
  await page.evaluate(() => {
    window.thumbnails.column.scrollTop = window.thumbnails.column.scrollHeight;
  });
  await page.waitForFunction(() => !document.querySelector('.thumb[data-index="0"] img') && document.querySelector('.thumb[data-index="499"] img.loaded'));
  assert.equal(await shown(0), null, 'a thumbnail far away lets its picture go');
  const back = await page.evaluate(async () => {
    const asked = window.asked.length;
    window.thumbnails.column.scrollTop = 0;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const src = (i) => document.querySelector(`.thumb[data-index="${i}"] img.loaded`)?.getAttribute('src') ?? null;
    return { src: src(0), second: src(2), askedAgain: window.asked.length - asked };
  });
  assert.ok(back.src, 'the first thumbnail has its picture in the frame that scrolled back');
  assert.ok(back.second, 'so has the third');
  assert.equal(back.askedAgain, 0, 'nothing is asked again');
  await page.close();
});

test('a column of ten thousand thumbnails makes those in view at their places after a jump, and shows a kept picture at once on the way back', async () => {
  const page = await thumbnailColumn(10000, true);
  // Thumbnails whose box lies in the column's view: page, number shown, top in the view, picture shown.
  const inView = () =>
    page.evaluate(() => {
      const view = window.thumbnails.column.getBoundingClientRect();
      return [...document.querySelectorAll('.thumb')].flatMap((thumb) => {
        const box = thumb.getBoundingClientRect();
        if (box.bottom <= view.top || box.top >= view.bottom) return [];
        const image = thumb.querySelector('img.loaded');
        return [{ page: Number(thumb.dataset.index), number: thumb.querySelector('.thumb-number').textContent, top: Math.round(box.top - view.top), shown: Boolean(image?.src) }];
      });
    });
  await page.waitForFunction(() => document.querySelector('.thumb[data-index="0"] img.loaded'));
  assert.equal(await page.evaluate(() => window.thumbnails.column.scrollHeight), 10000 * 100);

  // The thumbnail of page 9000 comes into view at the column's bottom edge.
  await page.evaluate(() => window.thumbnails.reveal(9000, false));
  await page.waitForFunction(() => document.querySelector('.thumb[data-index="9000"] img.loaded'));
  assert.deepEqual(
    (await inView()).map(({ page: index, number, top }) => [index, number, top]),
    [
      [8998, '8999', 0],
      [8999, '9000', 100],
      [9000, '9001', 200],
    ],
  );
  const made = await page.evaluate(() => [...document.querySelectorAll('.thumb')].map((thumb) => Number(thumb.dataset.index)));
  assert.ok(made.length < 40 && made.every((index) => index > 8900), `made ${made}`);
  assert.deepEqual(made, [...made].sort((a, b) => a - b), 'the thumbnails made are in page order');

  // Back at the start, the first thumbnails show their pictures in the first frame, asked from nobody.
  const back = await page.evaluate(async () => {
    const asked = window.asked.length;
    window.thumbnails.reveal(0, false);
    await new Promise((resolve) => requestAnimationFrame(resolve));
    return { askedAgain: window.asked.length - asked };
  });
  assert.equal(back.askedAgain, 0);
  assert.deepEqual((await inView()).map(({ page: index, shown }) => [index, shown]), [
    [0, true],
    [1, true],
    [2, true],
  ]);
  await page.close();
});

test('a book of thousands of pages builds bare pages, makes only the thumbnails near, and fills those near the one shown', async () => {
  const { page, frame, errors } = await openReader(repeatedPagePdf(3000));
  assert.equal(await label(page), '1 of 3000');
  assert.ok((await page.locator('.thumb').count()) < 40, 'only the thumbnails near the view are made');
  assert.equal(await page.locator('.thumbs-list').evaluate((list) => list.scrollHeight > 3000 * 100), true, 'the list is as tall as all thumbnails');
  // Every page gets its element; those far from the one shown in later tasks.
  await frame.waitForFunction(() => document.querySelectorAll('.page').length === 3000);
  assert.ok((await frame.locator('.page img').count()) < 30, 'only the pages near the shown one have layers');

  // A highlight on a far page is drawn once that page comes near.
  await page.evaluate(() =>
    window.libraryStore.addHighlight(
      { id: 'h1', page: 2500, start: 0, end: 1, rects: [{ x: 0.1, y: 0.1, w: 0.3, h: 0.05 }], text: 'The same', color: 'yellow', created: '2026-01-01T00:00:00Z' },
      window.reader.path,
    ),
  );
  for (const [target, text] of [
    [1000, '1000–1001 of 3000'],
    [2000, '2000–2001 of 3000'],
    [2500, '2500–2501 of 3000'],
  ]) {
    await page.evaluate((t) => window.reader.goTo(t), target);
    await waitLabel(page, text);
  }
  await frame.waitForSelector('.page img[data-page="2499"]', { state: 'attached' });
  assert.equal(await frame.locator('.page img[data-page="0"]').count(), 0, 'the first page gave its layers back');
  assert.equal(await frame.locator('.words[data-page="2500"]').evaluate((layer) => layer.closest('.page').querySelectorAll('.mark').length), 1);
  assert.ok((await frame.locator('.page img').count()) < 30);
  await page.waitForFunction(() => document.querySelector('.thumb[data-index="2499"] img'));
  assert.ok((await page.locator('.thumb img').count()) < 40);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a book opened at a saved page starts there; pages reported before "ready" are not recorded', async () => {
  const { page } = await openReader(blankPages(Array.from({ length: 20 }, () => [595, 842])), { requestPage: 10 });
  await waitLabel(page, '10–11 of 20');
  await page.waitForFunction(() => window.libraryStore.entryForPath(window.reader.path).lastPage === 9);
  const early = await page.evaluate(async () => {
    const { ReaderView } = await import('/src/reader/reader-view.js');
    const view = new ReaderView({ book: window.reader.book, path: window.reader.path, initialPage: 0, app: {}, library: window.libraryStore });
    view.handleMessage({ type: 'page', index: 3, spread: true });
    return { label: view.pageLabel, lastPage: window.libraryStore.entryForPath(view.path).lastPage };
  });
  assert.deepEqual(early, { label: '4–5 of 20', lastPage: 9 });
  await page.close();
});

test('the manga test: mostly image-only first pages make a manga', async () => {
  const text = (n) => ({ lines: [{ text: `Page ${n} has a line of plenty words to read`, x: 50, y: 700 }] });
  const blank = {};
  const cases = [
    ['seven image-only pages', [blank, blank, blank, blank, blank, blank, blank], true],
    ['a one-page picture book', [blank], true],
    ['text pages', [text(1), text(2), text(3), text(4)], false],
    ['four of six tested pages image-only', [blank, text(2), blank, text(4), blank, blank, text(7)], false],
    ['five of six tested pages image-only', [blank, text(2), blank, blank, blank, blank, text(7)], true],
  ];
  for (const [name, pages, manga] of cases) {
    const { page } = await openReader(textPages(pages));
    // The test waits for the same word requests; once they are answered it has decided.
    await page.evaluate(() => Promise.all([0, 1, 2, 3, 4, 5].filter((p) => p < window.reader.pageCount).map((p) => window.reader.book.words(p).catch(() => null))));
    await new Promise((r) => setTimeout(r, 50));
    assert.equal(await page.evaluate(() => window.reader.isManga), manga, name);
    if (manga) {
      assert.equal(await page.isDisabled('[data-action="listen"]'), true, name);
      assert.equal(await page.getAttribute('[data-action="listen"]', 'title'), 'Reading aloud isn’t available for manga');
      await page.evaluate(() => window.reader.perform('toggleReadAloud'));
      assert.equal(await page.textContent('#app-toast'), 'Reading aloud isn’t available for manga.');
    }
    await page.close();
  }
});

test('a phrase highlighted in the book is stored in the library and erased from it', async () => {
  const line = 'one two three four five six seven eight';
  const { page, frame } = await openReader(textPages([{ lines: [{ text: line, x: 60, y: 700, size: 24 }] }, {}]));
  await page.click('[data-color="pink"]');
  await frame.waitForFunction(() => document.querySelectorAll('.page')[0].querySelectorAll('.word').length === 8);
  const centre = (i) =>
    frame.evaluate((index) => {
      const r = document.querySelectorAll('.page')[0].querySelectorAll('.word')[index].getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, i);
  const frameBox = await page.locator('.book-frame').boundingBox();
  const from = await centre(5);
  const to = await centre(2);
  await page.mouse.move(frameBox.x + from.x, frameBox.y + from.y);
  await page.mouse.down();
  await page.mouse.move(frameBox.x + to.x, frameBox.y + to.y, { steps: 4 });
  await page.mouse.up();
  await page.waitForFunction(() => window.libraryStore.highlights(window.reader.path).length === 1);
  const [stored] = await page.evaluate(() => JSON.parse(JSON.stringify(window.libraryStore.highlights(window.reader.path))));
  assert.deepEqual(Object.keys(stored), ['id', 'page', 'start', 'end', 'rects', 'text', 'color', 'created']);
  assert.equal(stored.text, 'three four five six');
  assert.deepEqual([stored.page, stored.start, stored.end, stored.color], [0, 2, 5, 'pink']);
  assert.match(stored.created, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.equal(await frame.textContent('#toast'), 'Added to My Words');
  await frame.waitForFunction(() => document.querySelectorAll('.mark').length === 1);

  await page.click('[data-action="eraser"]');
  const four = await centre(3);
  await page.mouse.click(frameBox.x + four.x, frameBox.y + four.y);
  await page.waitForFunction(() => window.libraryStore.highlights(window.reader.path).length === 0);
  await frame.waitForFunction(() => document.querySelectorAll('.mark').length === 0);

  await page.evaluate(() => window.reader.destroy());
  assert.equal(await page.evaluate(() => window.flipHost), null);
  assert.equal(await page.locator('.reader').count(), 0);
  assert.ok(await page.evaluate(() => localStorage.getItem('pg:history.json')?.includes('"three four five six"') === false));
  await page.close();
});
