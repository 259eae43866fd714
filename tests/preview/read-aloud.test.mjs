// Reading aloud in the reader, in browser-preview mode: natural voices are
// not available there, so the system engine reads through the web view's
// speech synthesis, which these tests replace with one they drive word by word.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPreview } from './support/harness.mjs';
import { bookFrame, openHost, startReaderBrowser } from './support/reader-browser.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

/** Runs in every page: a speech synthesis that speaks only when the test says so. */
function installFakeSpeech() {
  const voices = [{ name: 'Test English', lang: 'en-US', voiceURI: 'test-en', localService: true, default: true }];
  const speech = {
    log: [],
    queue: [],
    voices,
    getVoices: () => speech.voices,
    addEventListener() {},
    removeEventListener() {},
    speak(utterance) {
      speech.log.push(['speak', utterance.text]);
      utterance.spokenWords = 0;
      speech.queue.push(utterance);
      if (speech.queue.length === 1) utterance.onstart?.({});
    },
    cancel() {
      speech.log.push(['cancel']);
      const queued = speech.queue.splice(0);
      for (const utterance of queued) utterance.onerror?.({ error: 'interrupted' });
    },
    pause: () => speech.log.push(['pause']),
    resume: () => speech.log.push(['resume']),
    get current() {
      return speech.queue[0]?.text ?? null;
    },
    /** Speaks the next word of the current utterance, or ends it after its last word. */
    step() {
      const utterance = speech.queue[0];
      if (!utterance) return false;
      const starts = [...utterance.text.matchAll(/\S+/g)].map((match) => match.index);
      if (utterance.spokenWords < starts.length) {
        utterance.onboundary?.({ name: 'word', charIndex: starts[utterance.spokenWords] });
        utterance.spokenWords += 1;
        return true;
      }
      speech.queue.shift();
      utterance.onend?.({});
      speech.queue[0]?.onstart?.({});
      return true;
    },
  };
  Object.defineProperty(window, 'speechSynthesis', { value: speech, configurable: true });
  window.SpeechSynthesisUtterance = class {
    constructor(text) {
      this.text = text;
    }
  };
}

let browser;
before(async () => {
  browser = await startReaderBrowser();
  await browser.context.addInitScript(installFakeSpeech);
});
after(async () => {
  await browser?.close();
});

const base64 = async (bytes) => Buffer.from(await bytes).toString('base64');

let host;
let hostErrors = [];
let books = 0;
const defaultVoices = [{ name: 'Test English', lang: 'en-US', voiceURI: 'test-en', localService: true, default: true }];

/** Opens a book in the one host page, in place of the book before, with empty settings. */
async function openReader(bytes, { voices = defaultVoices } = {}) {
  if (!host) {
    host = await openHost(browser.context, browser.url, { width: 1180, height: 760, styles: true });
    host.on('pageerror', (error) => hostErrors.push(error.message));
  }
  hostErrors = [];
  await host.evaluate((list) => {
    window.reader?.destroy();
    document.getElementById('app-toast')?.remove();
    localStorage.clear();
    window.speechSynthesis.cancel();
    Object.assign(window.speechSynthesis, { voices: list, log: [] });
  }, voices);
  // A new path each time: the library would reopen a known book at its last page.
  books += 1;
  await host.evaluate(([b, path]) => window.startReader(b, { path }), [await base64(bytes), `/samples/book-${books}.pdf`]);
  await host.waitForSelector('.reader.ready');
  return { page: host, frame: bookFrame(host), errors: hostErrors };
}

const line = (text, y = 700) => ({ text, x: 60, y, size: 20 });
const speech = (page) => page.evaluate(() => ({ current: window.speechSynthesis.current, log: window.speechSynthesis.log }));
const step = (page) => page.evaluate(() => window.speechSynthesis.step());
const listenTitle = (page) => page.getAttribute('[data-action="listen"]', 'title');
/** Page and word positions of the spoken-word marks, as the book page draws them. */
const spokenMarks = (frame) =>
  frame.evaluate(() =>
    [...document.querySelectorAll('.mark.spoken')].map((mark) => {
      const images = [...mark.parentElement.parentElement.querySelectorAll('img[data-page]')];
      return [Number(images[0]?.dataset.page), mark.style.left];
    }),
  );

test('Listen reads the visible pages, marks the spoken word, pauses and goes on to the next pages', async () => {
  const { page, frame, errors } = await openReader(
    textPages([
      { lines: [line('The first page says hello.'), line('It has a second sentence here.', 660)] },
      { lines: [line('Page two speaks next in line.')] },
      { lines: [line('Page three follows it right away.')] },
      { lines: [line('The last page of this book.')] },
    ]),
  );
  assert.equal(await listenTitle(page), 'Listen: read this page aloud (Space)');
  await page.click('[data-action="listen"]');
  await page.waitForFunction(() => window.speechSynthesis.current === 'The first page says hello.');
  assert.equal(await listenTitle(page), 'Pause Reading (Space)');
  assert.equal(await page.locator('[data-action="stopListening"]').count(), 1);

  // Each boundary moves the mark to the word being spoken.
  await step(page);
  await frame.waitForFunction(() => document.querySelectorAll('.mark.spoken').length === 1);
  const firstWord = await spokenMarks(frame);
  assert.equal(firstWord[0][0], 0);
  await step(page);
  await frame.waitForFunction((left) => document.querySelector('.mark.spoken')?.style.left !== left, firstWord[0][1]);
  assert.equal(await frame.locator('.mark.spoken').count(), 1);

  // Space is the reader's toggleReadAloud: pause, then resume.
  await page.evaluate(() => window.reader.perform('toggleReadAloud'));
  assert.equal(await page.evaluate(() => window.reader.readAloud.narrator.state), 'paused');
  assert.equal(await listenTitle(page), 'Resume Reading (Space)');
  await page.evaluate(() => window.reader.perform('toggleReadAloud'));
  assert.equal(await page.evaluate(() => window.reader.readAloud.narrator.state), 'playing');
  assert.deepEqual(
    (await speech(page)).log.filter(([kind]) => kind === 'pause' || kind === 'resume'),
    [['pause'], ['resume']],
  );

  // The end of the visible page turns to the next spread, whose pages are read in turn.
  for (let words = 0; words < 4; words += 1) await step(page);
  await page.waitForFunction(() => window.speechSynthesis.current === 'It has a second sentence here.');
  for (let words = 0; words < 7; words += 1) await step(page);
  await page.waitForFunction(() => document.querySelector('[data-action="goto"]')?.textContent === '2–3 of 4');
  await page.waitForFunction(() => window.speechSynthesis.current === 'Page two speaks next in line.');
  assert.equal(await page.evaluate(() => window.reader.readAloud.listening), true);
  await step(page);
  await frame.waitForFunction(() => document.querySelectorAll('.mark.spoken').length === 1);
  assert.equal((await spokenMarks(frame))[0][0], 1);
  for (let words = 0; words < 6; words += 1) await step(page);
  await page.waitForFunction(() => window.speechSynthesis.current === 'Page three follows it right away.');

  // Stop clears the mark and the controls.
  await step(page);
  await page.click('[data-action="stopListening"]');
  await frame.waitForFunction(() => document.querySelectorAll('.mark.spoken').length === 0);
  assert.equal(await page.evaluate(() => window.reader.readAloud.listening), false);
  assert.equal(await listenTitle(page), 'Listen: read this page aloud (Space)');
  assert.equal(await page.locator('[data-action="stopListening"]').count(), 0);
  assert.equal((await speech(page)).current, null);
  assert.deepEqual(errors, []);
});

test('a turn by hand silences the voice and reads the new pages; the end of the book ends quietly', async () => {
  const { page, errors } = await openReader(
    textPages([
      { lines: [line('Only the first page is read here.')] },
      { lines: [line('The second page has its own text.')] },
      { lines: [line('The third page has its text too.')] },
    ]),
  );
  await page.click('[data-action="listen"]');
  await page.waitForFunction(() => window.speechSynthesis.current === 'Only the first page is read here.');
  await page.click('[data-action="next"]');
  await page.waitForFunction(() => window.speechSynthesis.log.some(([kind]) => kind === 'cancel') && window.speechSynthesis.current === null);
  await page.waitForFunction(() => window.speechSynthesis.current === 'The second page has its own text.');
  for (let words = 0; words < 8; words += 1) await step(page);
  await page.waitForFunction(() => window.speechSynthesis.current === 'The third page has its text too.');
  for (let words = 0; words < 8; words += 1) await step(page);
  await page.waitForFunction(() => window.reader.readAloud.listening === false);
  assert.equal(await listenTitle(page), 'Listen: read this page aloud (Space)');
  assert.equal(await page.locator('#app-toast.visible').count(), 0, 'no message at the end of the book');
  assert.deepEqual(errors, []);
});

test('empty pages are passed; with no system voice the reading stops with a message', async () => {
  const text = (words) => ({ lines: [line(words)] });
  const { page } = await openReader(
    textPages([text('The opening page has a few words.'), {}, {}, {}, {}, text('Text comes again after the blanks.'), text('And one more page of words.')]),
  );
  await page.click('[data-action="listen"]');
  await page.waitForFunction(() => window.speechSynthesis.current === 'The opening page has a few words.');
  for (let words = 0; words < 8; words += 1) await step(page);
  // Pages 2–3 and 4–5 are empty: the reader turns on until it finds text.
  await page.waitForFunction(() => window.speechSynthesis.current === 'Text comes again after the blanks.', null, { timeout: limit(10000) });
  assert.equal(await page.textContent('[data-action="goto"]'), '6–7 of 7');

  const silent = await openReader(textPages([{ lines: [line('Nobody can read this page aloud.')] }]), { voices: [] });
  await silent.page.click('[data-action="listen"]');
  await silent.page.waitForFunction(() => document.querySelector('#app-toast')?.textContent?.startsWith('Reading aloud stopped'), null, { timeout: limit(5000) });
  assert.equal(await silent.page.textContent('#app-toast'), 'Reading aloud stopped: No voice is installed on this computer for reading aloud.');
  assert.equal(await silent.page.evaluate(() => window.reader.readAloud.listening), false);
});

test('the Voice and Speed menu lists the system voices of the page’s language and restarts on a new speed', async () => {
  const { page } = await openReader(textPages([{ lines: [line('The cat and the dog are in the garden with the bird.')] }]), {
    voices: [
      { name: 'Test English', lang: 'en-US', voiceURI: 'test-en', localService: true, default: true },
      { name: 'Other English', lang: 'en-GB', voiceURI: 'other-en', localService: false, default: false },
      { name: 'Deutsch', lang: 'de-DE', voiceURI: 'de', localService: true, default: false },
    ],
  });
  await page.click('[data-action="voice"]');
  await page.waitForSelector('.menu');
  const rows = await page.$$eval('.menu > *', (nodes) => nodes.map((node) => node.textContent));
  assert.deepEqual(rows, ['Voice · English', '✓Test English', 'Other English', '', 'Speed', '0.75×', '✓1×', '1.25×', '1.5×', '2×']);

  await page.click('[data-action="listen"]');
  await page.waitForFunction(() => window.speechSynthesis.current !== null);
  await page.click('[data-action="voice"]');
  await page.click('.menu-item:has-text("1.5×")');
  assert.equal(await page.evaluate(() => localStorage.getItem('ttsSpeed')), '1.5');
  await page.waitForFunction(() => window.speechSynthesis.log.filter(([kind]) => kind === 'speak').length === 2);
  assert.equal(await page.evaluate(() => window.speechSynthesis.queue[0].rate), 1.5);
});

test('in the application, Space pauses and resumes the reading', async () => {
  const samples = mkdtempSync(join(tmpdir(), 'pagora-read-aloud-'));
  writeFileSync(join(samples, 'book.pdf'), await textPages([{ lines: [line('Space pauses this reading of the page.')] }]));
  const preview = await startPreview({ mounts: { '/samples/': samples } });
  try {
    const context = await preview.browser.newContext({ viewport: { width: 1180, height: 760 } });
    await context.addInitScript(installFakeSpeech);
    const page = await context.newPage();
    await page.goto(`${preview.origin}/index.html?open=${encodeURIComponent('/samples/book.pdf')}`);
    await page.waitForSelector('.reader.ready');
    await page.waitForFunction(() => document.activeElement?.classList.contains('book-frame'));
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.speechSynthesis.current === 'Space pauses this reading of the page.');
    await page.waitForFunction(() => document.querySelector('[data-action="listen"]')?.title === 'Pause Reading (Space)');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.querySelector('[data-action="listen"]')?.title === 'Resume Reading (Space)');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.querySelector('[data-action="listen"]')?.title === 'Pause Reading (Space)');
    assert.deepEqual(
      await page.evaluate(() => window.speechSynthesis.log.filter(([kind]) => kind !== 'cancel')),
      [['speak', 'Space pauses this reading of the page.'], ['pause'], ['resume']],
    );
  } finally {
    await preview.close();
    rmSync(samples, { recursive: true, force: true });
  }
});
