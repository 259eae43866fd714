import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bookFrame, openHost, useReaderBrowser } from './support/reader-browser.mjs';

const session = useReaderBrowser();

// Ten words on one line of the page: "w0" … "w9".
const lineOfWords = Array.from({ length: 10 }, (_, i) => [0.1 + i * 0.08, 0.3, 0.06, 0.03, `w${i}`, { size: 0.03, family: 'serif', bold: false, italic: false }]);

async function openBook(options, viewport) {
  const page = await openHost(session.context, session.url, viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluate((o) => window.startFakeHost(o), options);
  const frame = bookFrame(page);
  await frame.waitForFunction(() => document.getElementById('wrap').classList.contains('ready'));
  return { page, frame, errors };
}

const posts = (page, type) => page.evaluate((t) => window.posts.filter((m) => m.type === t), type);
const lastPage = async (page) => (await posts(page, 'page')).at(-1);
const shownPages = (frame) =>
  frame.evaluate(() =>
    [...document.querySelectorAll('.page')]
      .map((element, index) => ({ index, hard: element.dataset.density === 'hard', shown: getComputedStyle(element).display !== 'none' }))
      .filter((p) => p.shown),
  );
const pageReports = async (page) => (await posts(page, 'page')).map((m) => m.index);
/** Runs of one page reported again and again (a jump reports its page twice) counted once. */
const distinct = (reports) => reports.filter((index, i) => index !== reports[i - 1]);

/** Waits until more than `count` pages were reported: a turn has ended or a jump was made. */
const reportedAfter = (page, count) =>
  page.waitForFunction((n) => window.posts.filter((m) => m.type === 'page').length > n, count);

/**
 * Jumps to `target` once no turn is running (goTo waits for a running turn
 * to end), and waits for its report: every turn started before it has then
 * reported too.
 */
async function jumpAfterTurns(page, frame, target) {
  await frame.evaluate((t) => window.book.goTo(t), target);
  await page.waitForFunction((t) => window.posts.filter((m) => m.type === 'page').at(-1).index === t, target);
}

/** Waits for two animation frames of the book page: the flip book has drawn what it shows. */
const drawn = (frame) =>
  frame.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

test('a one-page book shows one hard page; a two-page book shows the cover, then the last page alone', async () => {
  const one = await openBook({ pageCount: 1 });
  assert.deepEqual(await shownPages(one.frame), [{ index: 0, hard: true, shown: true }]);
  assert.deepEqual((await posts(one.page, 'ready')).length, 1);
  await one.page.close();

  const two = await openBook({ pageCount: 2 });
  assert.deepEqual((await shownPages(two.frame)).map((p) => p.index), [0]);
  const reported = (await pageReports(two.page)).length;
  await two.frame.evaluate(() => window.book.next());
  await reportedAfter(two.page, reported);
  assert.deepEqual(await shownPages(two.frame), [{ index: 1, hard: true, shown: true }]);
  assert.equal((await lastPage(two.page)).index, 1);
  assert.deepEqual(two.errors, []);
  await two.page.close();
});

test('the book box fits the stage: one page when two would be narrower than 220 pixels each', async () => {
  const cases = [
    [{ width: 500, height: 700 }, 372, false],
    [{ width: 1000, height: 700 }, 831, true],
  ];
  for (const [viewport, width, spread] of cases) {
    const { page, frame } = await openBook({ pageCount: 8, initialPage: 3 }, viewport);
    await drawn(frame);
    assert.equal(await frame.evaluate(() => document.getElementById('wrap').getBoundingClientRect().width), width);
    assert.equal((await lastPage(page)).spread, spread);
    const shown = await shownPages(frame);
    assert.equal(shown.length, spread ? 2 : 1, JSON.stringify(shown));
    if (!spread) {
      const pageWidth = await frame.evaluate(() => [...document.querySelectorAll('.page')].find((p) => getComputedStyle(p).display !== 'none').getBoundingClientRect().width);
      assert.ok(Math.abs(pageWidth - 372) < 1, `page ${pageWidth}`);
    }
    await page.close();
  }
});

test('goTo turns to the next spread, jumps further, and during a turn only the last target counts', async () => {
  const { page, frame } = await openBook({ pageCount: 20 });

  const before = (await pageReports(page)).length;
  await frame.evaluate(() => window.book.goTo(0));
  assert.equal((await pageReports(page)).length, before, 'goTo to the shown page does nothing');

  await frame.evaluate(() => window.book.goTo(2));
  assert.equal(await frame.evaluate(() => document.querySelector('.stf__parent') && window.book && true), true);
  assert.equal((await pageReports(page)).length, before, 'an animated turn reports when it ends');
  await reportedAfter(page, before);
  assert.deepEqual((await pageReports(page)).slice(before), [1], 'spread 1–2 shown after the turn');

  await frame.evaluate(() => window.book.goTo(7));
  assert.equal((await pageReports(page)).at(-1), 7, 'three spreads ahead is a jump, reported at once');

  const mark = (await pageReports(page)).length;
  await frame.evaluate(() => {
    window.book.next();
    window.book.goTo(13);
    window.book.goTo(17);
    window.book.goTo(11);
  });
  // The turn to 9 ends, then the one waiting target is turned to.
  await page.waitForFunction((n) => new Set(window.posts.filter((m) => m.type === 'page').slice(n).map((m) => m.index)).size >= 2, mark);
  await jumpAfterTurns(page, frame, 3);
  assert.deepEqual(distinct((await pageReports(page)).slice(mark)), [9, 11, 3]);
  await page.close();
});

test('stored highlights are drawn from the word boxes, and missing rectangles are reported once', async () => {
  const words = { 0: lineOfWords };
  const { page, frame } = await openBook({ pageCount: 4, words });
  await frame.waitForFunction(() => document.querySelectorAll('.page')[0].querySelectorAll('.word').length === 10);
  await frame.evaluate(() =>
    window.book.setHighlights([
      { id: 'a', page: 0, start: 2, end: 4, color: '#FFE066' },
      { id: 'b', page: 0, start: 8, end: 8, rects: [{ x: 0.74, y: 0.3, w: 0.06, h: 0.03 }], color: '#A6E59A' },
    ]),
  );
  const marks = await frame.evaluate(() =>
    [...document.querySelectorAll('.page')[0].querySelectorAll('.marks .mark')].map((m) => ({
      left: parseFloat(m.style.left),
      top: parseFloat(m.style.top),
      width: parseFloat(m.style.width),
      height: parseFloat(m.style.height),
      color: m.style.backgroundColor,
    })),
  );
  // Words 2–4 span x 0.26 … 0.48 on one line.
  const close = (a, b) => Math.abs(a - b) < 1e-6;
  assert.equal(marks.length, 2);
  assert.ok(close(marks[0].left, (0.26 - 0.002) * 100), JSON.stringify(marks[0]));
  assert.ok(close(marks[0].width, (0.22 + 0.004) * 100));
  assert.ok(close(marks[0].top, (0.3 - 0.12 * 0.03) * 100));
  assert.ok(close(marks[0].height, 0.03 * 1.24 * 100));
  assert.equal(marks[0].color, 'rgb(255, 224, 102)');
  const reported = await posts(page, 'highlightRects');
  assert.deepEqual(reported, [{ type: 'highlightRects', id: 'a', rects: [{ x: 0.26, y: 0.3, w: 0.22, h: 0.03 }] }]);
  await frame.evaluate(() => window.book.setHighlights([{ id: 'a', page: 0, start: 2, end: 4, rects: [{ x: 0.26, y: 0.3, w: 0.22, h: 0.03 }], color: '#FFE066' }]));
  assert.equal((await posts(page, 'highlightRects')).length, 1);
  await page.close();
});

async function wordCentre(frame, page, index) {
  return frame.evaluate(
    ([p, i]) => {
      const rect = document.querySelectorAll('.page')[p].querySelectorAll('.word')[i].getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    },
    [page, index],
  );
}

test('dragging the highlighter from word 7 back to word 3 stores one highlight 3–7', async () => {
  const { page, frame } = await openBook({ pageCount: 4, words: { 0: lineOfWords } });
  await frame.waitForFunction(() => document.querySelectorAll('.page')[0].querySelectorAll('.word').length === 10);
  await frame.evaluate(() => window.book.setHighlights([{ id: 'old', page: 0, start: 5, end: 6, rects: [], color: '#FFE066' }]));
  await frame.evaluate(() => window.book.setTool({ mode: 'highlight', color: '#9FD0FF', name: 'blue' }));
  assert.equal(await frame.evaluate(() => document.body.className), 'tool-highlight');
  const from = await wordCentre(frame, 0, 7);
  const to = await wordCentre(frame, 0, 3);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, to.y, { steps: 3 });
  await page.mouse.move(to.x, to.y, { steps: 3 });
  assert.ok((await frame.evaluate(() => document.querySelectorAll('.mark.preview').length)) > 0, 'the selection shows while dragging');
  await page.mouse.up();
  const [highlight] = await posts(page, 'highlight');
  assert.equal(highlight.page, 0);
  assert.equal(highlight.start, 3);
  assert.equal(highlight.end, 7);
  assert.equal(highlight.text, 'w3 w4 w5 w6 w7');
  assert.equal(highlight.color, 'blue');
  assert.match(highlight.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.deepEqual(highlight.rects, [{ x: 0.34, y: 0.3, w: 0.38, h: 0.03 }]);
  assert.equal(await frame.evaluate(() => document.getElementById('toast').textContent), 'Added to My Words');
  assert.equal(await frame.evaluate(() => document.querySelectorAll('.mark:not(.preview)').length), 1, 'the overlapped old highlight is gone');
  assert.equal((await posts(page, 'page')).at(-1).index, 0, 'no page turned');

  await frame.evaluate(() => window.book.setTool({ mode: 'erase' }));
  const five = await wordCentre(frame, 0, 5);
  await page.mouse.click(five.x, five.y);
  assert.deepEqual((await posts(page, 'removeHighlight')).map((m) => m.id), [highlight.id]);
  assert.equal(await frame.evaluate(() => document.querySelectorAll('.mark').length), 0);
  await page.close();
});

test('a failed word request is asked again on the next need and never counts as a page without text', async () => {
  const { page, frame } = await openBook({ pageCount: 4, words: { 0: lineOfWords }, failingWords: { 0: 1000 } });
  await frame.waitForFunction(() => window.parent.calls.words.some(([p]) => p === 0));
  await frame.evaluate(() => window.book.setHighlights([{ id: 'h', page: 0, start: 1, end: 1, color: '#FFE066' }]));
  await frame.evaluate(() => window.book.setTool({ mode: 'highlight', color: '#FFE066', name: 'yellow' }));
  await frame.waitForFunction(() => window.parent.calls.words.some(([p, urgent]) => p === 0 && urgent));
  await new Promise((r) => setTimeout(r, 100));
  assert.equal(await frame.evaluate(() => document.querySelectorAll('.page')[0].querySelectorAll('.word').length), 0);
  const spot = await frame.evaluate(() => {
    const r = document.querySelectorAll('.page')[0].querySelector('.words').getBoundingClientRect();
    return { x: r.left + r.width * 0.27, y: r.top + r.height * 0.315 };
  });
  await page.mouse.click(spot.x, spot.y);
  assert.equal(await frame.evaluate(() => document.getElementById('toast').textContent), 'Preparing the text of this page…');
  await page.evaluate(() => window.setWordFailures({}));
  await page.mouse.click(spot.x, spot.y);
  await frame.waitForFunction(() => document.getElementById('toast').textContent === 'Ready. You can highlight now.');
  assert.equal(await frame.evaluate(() => document.querySelectorAll('.page')[0].querySelectorAll('.word').length), 10);
  assert.deepEqual(await page.evaluate(() => window.calls.imageWords), [], 'no manga reading for a text page');
  await page.mouse.click(spot.x, spot.y);
  assert.equal((await posts(page, 'highlight'))[0]?.text, 'w2');
  await page.close();
});

test('pressing the highlighter on a page without words reads the page image', async () => {
  const cases = [
    [{}, 'There is no text on this page.'],
    [{ 0: [[0.2, 0.2, 0.1, 0.05, 'bubble']] }, 'Ready. Click a bubble to highlight it.'],
    [{ 0: 'fail' }, 'The text on this page could not be read.'],
  ];
  for (const [imageWords, expected] of cases) {
    const { page, frame } = await openBook({ pageCount: 3, imageWords });
    await frame.evaluate(() => window.book.setTool({ mode: 'highlight', color: '#FFE066', name: 'yellow' }));
    await frame.waitForFunction(() => window.parent.calls.words.some(([p]) => p === 0));
    await new Promise((r) => setTimeout(r, 50));
    const box = await frame.evaluate(() => {
      const r = document.querySelectorAll('.page')[0].querySelector('.words').getBoundingClientRect();
      return { x: r.left + r.width * 0.25, y: r.top + r.height * 0.22 };
    });
    await page.mouse.click(box.x, box.y);
    await frame.waitForFunction((text) => document.getElementById('toast').textContent === text, expected);
    assert.deepEqual(await page.evaluate(() => window.calls.imageWords), [0]);
    assert.deepEqual(await posts(page, 'highlight'), []);
    await page.close();
  }
});

test('the wheel turns one page per pause, never with Ctrl or a tool; keys go to the host', async () => {
  const { page, frame } = await openBook({ pageCount: 20 });
  // Dispatches a wheel event and answers the book page's clock at that moment.
  const wheel = (init) =>
    frame.evaluate((i) => {
      window.dispatchEvent(new WheelEvent('wheel', i));
      return performance.now();
    }, init);
  /** Waits on the book page's clock until the 650 ms wheel pause begun at `since` is over. */
  const pauseOver = (since) => frame.waitForFunction((t) => performance.now() >= t + 650, since);
  // What each step turned: the pages reported since it began, the jump that
  // ends it included (a jump waits for a running turn, so none is missed).
  let start = (await pageReports(page)).length;
  const turnsSince = async () => distinct((await pageReports(page)).slice(start));

  await wheel({ deltaY: 5 });
  await wheel({ deltaY: 120, ctrlKey: true });
  await jumpAfterTurns(page, frame, 7);
  assert.deepEqual(await turnsSince(), [7], 'small and Ctrl wheels do nothing');

  start = (await pageReports(page)).length;
  const turned = await wheel({ deltaY: 120 });
  await wheel({ deltaY: 120 });
  await wheel({ deltaX: -30, deltaY: 10 });
  await jumpAfterTurns(page, frame, 15);
  assert.deepEqual(await turnsSince(), [9, 15], 'one turn per 650 ms');

  // A short page turns in less than the pause: wait for the pause to end.
  await pauseOver(turned);
  start = (await pageReports(page)).length;
  await wheel({ deltaX: -30, deltaY: 10 });
  await reportedAfter(page, start);
  assert.deepEqual(await turnsSince(), [13], 'the larger horizontal delta turns back');

  await frame.evaluate(() => window.book.setTool({ mode: 'erase' }));
  start = (await pageReports(page)).length;
  await wheel({ deltaY: 120 });
  await jumpAfterTurns(page, frame, 3);
  assert.deepEqual(await turnsSince(), [3], 'no wheel turn while a tool is on');

  await page.evaluate(() => window.bookFrame.focus());
  await page.keyboard.press('KeyQ');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await page.evaluate(() => window.calls.keydown), ['KeyQ', 'ArrowRight']);
  await page.close();
});

test('the book page without a host stays empty and silent', async () => {
  const page = await session.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${session.url}/reader.html`);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await page.evaluate(() => document.querySelectorAll('.page').length), 0);
  assert.equal(await page.evaluate(() => typeof window.book), 'object', 'only the element with the id "book"');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a highlight over Japanese words keeps their text without spaces', async () => {
  const style = { size: 0.03, family: 'serif', bold: false, italic: false };
  const texts = ['むかし', 'おじいさん', 'と', 'おばあさん', 'が', 'PDF', '形式'];
  const words = texts.map((text, i) => [0.1 + i * 0.1, 0.3, 0.1, 0.03, text, style]);
  const { page, frame } = await openBook({ pageCount: 4, words: { 0: words } });
  await frame.waitForFunction(() => document.querySelectorAll('.page')[0].querySelectorAll('.word').length === 7);
  await frame.evaluate(() => window.book.setTool({ mode: 'highlight', color: '#FFE066', name: 'yellow' }));
  const from = await wordCentre(frame, 0, 1);
  const to = await wordCentre(frame, 0, 6);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
  assert.equal((await posts(page, 'highlight'))[0]?.text, 'おじいさんとおばあさんが PDF 形式');
  await page.close();
});
