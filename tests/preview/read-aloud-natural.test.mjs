// Reading aloud with a natural voice, in Chromium with a stand-in for the
// desktop shell's page API: the voice commands answer as the test says, the
// phonemiser worker is replaced by one that answers at once, and the samples
// play through the browser's real audio graph.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { answerCommands, callsOf, installFakeShell } from './support/fake-shell.mjs';
import { bookFrame, openHost, startReaderBrowser } from './support/reader-browser.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

let browser;
before(async () => {
  browser = await startReaderBrowser();
  await installFakeShell(browser.context, { hold: ['piper_load'] });
  await answerCommands(browser.context, (fake) => ({
    piper_load({ path }) {
      fake.voices.add(path);
      return { sampleRate: 8000, espeakVoice: 'en-us' };
    },
    // Loud samples, 1.2 seconds at 8 kHz.
    piper_speak() {
      const values = new Float32Array(9600);
      for (let i = 0; i < values.length; i += 1) values[i] = 0.3 * Math.sin(i / 3);
      return values.buffer;
    },
  }));
  await browser.context.addInitScript(() => {
    if (window.parent !== window) return;
    // The phonemiser answers at once; other workers (the PDF engine's) are real.
    const RealWorker = window.Worker;
    window.Worker = class extends RealWorker {
      constructor(url, options) {
        if (!String(url).includes('phonemizer')) return new RealWorker(url, options);
        super(URL.createObjectURL(new Blob(['onmessage = (e) => postMessage({ id: e.data.id, phonemes: "ˈfeɪk" });'], { type: 'text/javascript' })), options);
      }
    };
  });
});
after(async () => {
  await browser?.close();
});

const base64 = async (bytes) => Buffer.from(await bytes).toString('base64');
const line = (text, y = 700) => ({ text, x: 60, y, size: 20 });
const listenTitle = (page) => page.getAttribute('[data-action="listen"]', 'title');
const spinnerDelay = (page) =>
  page.evaluate(() => getComputedStyle(document.querySelector('[data-action="listen"] .spinner')).animationDelay);

async function openReader() {
  const page = await openHost(browser.context, browser.url, { width: 1180, height: 760, styles: true });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluate(() => localStorage.clear());
  const bytes = textPages([
    { lines: [line('The natural voice reads this first page aloud.'), line('Then it says a second sentence here.', 660)] },
    { lines: [line('The second page has words of its own.')] },
  ]);
  await page.evaluate((b) => window.startReader(b), await base64(bytes));
  await page.waitForSelector('.reader.ready');
  return { page, frame: bookFrame(page), errors };
}

test('a missing natural voice is offered, downloaded with progress, and read with the spoken word marked', async () => {
  const { page, frame, errors } = await openReader();
  await page.click('[data-action="listen"]');
  await page.waitForFunction(() => window.__fakeShell.heldCount('piper_load') === 1);
  const [question] = await callsOf(page, 'dialog.ask');
  assert.match(question.message, /^Download the voice “.+” \(about 60 MB\)\?\n\nIt sounds like a real person/);
  assert.equal(question.okLabel, 'Download');
  assert.equal(await listenTitle(page), 'Preparing the voice…');
  // A voice getting ready shows its spinner at once, turning after a moment.
  assert.equal(await spinnerDelay(page), '0.5s');

  await page.evaluate(() => window.__fakeShell.emit('model-progress', { file: 'en_GB-test-medium.onnx', loaded: 25, total: 100 }));
  await page.waitForFunction(() => document.querySelector('.tb-progress')?.textContent === '25%');
  assert.equal(await listenTitle(page), 'Downloading the natural voice…');
  // Every progress event draws the button anew, so a download's spinner turns at once.
  assert.equal(await spinnerDelay(page), '0s');

  await page.evaluate(() => window.__fakeShell.release('piper_load'));
  await page.waitForFunction(() => window.reader.readAloud.narrator.state === 'playing');
  assert.equal(await page.evaluate(() => localStorage.getItem('ttsNaturalUsed')), '1');
  const [speak] = await callsOf(page, 'piper_speak');
  assert.equal(speak.phonemes, 'ˈfeɪk');
  assert.equal(speak.speed, 1);
  await frame.waitForFunction(() => document.querySelectorAll('.mark.spoken').length === 1);
  // The audio clock moves the mark on to later words.
  const first = await frame.evaluate(() => document.querySelector('.mark.spoken').style.left);
  await frame.waitForFunction((left) => document.querySelector('.mark.spoken')?.style.left !== left, first, { timeout: limit(5000) });

  // Pausing suspends the audio; the mark stands still.
  await page.evaluate(() => window.reader.perform('toggleReadAloud'));
  assert.equal(await listenTitle(page), 'Resume Reading (Space)');
  const held = await frame.evaluate(() => document.querySelector('.mark.spoken')?.style.left);
  await page.waitForTimeout(600);
  assert.equal(await frame.evaluate(() => document.querySelector('.mark.spoken')?.style.left), held);
  await page.evaluate(() => window.reader.perform('toggleReadAloud'));
  assert.equal(await page.evaluate(() => window.reader.readAloud.narrator.state), 'playing');

  await page.click('[data-action="stopListening"]');
  await frame.waitForFunction(() => document.querySelectorAll('.mark.spoken').length === 0);
  assert.equal(await listenTitle(page), 'Listen: read this page aloud (Space)');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a refused download reads with the system voice without asking again; a network failure has its own message', async () => {
  const { page } = await openReader();
  await page.evaluate(() => {
    window.__fakeShell.asks = [false];
    window.speechSynthesis.cancel();
  });
  await page.click('[data-action="listen"]');
  await page.waitForFunction(() => window.reader.readAloud.narrator.state !== 'idle' || !window.reader.readAloud.listening);
  await page.evaluate(() => window.reader.readAloud.stop());
  assert.equal((await callsOf(page, 'dialog.ask')).length, 1);
  assert.equal((await callsOf(page, 'piper_load')).length, 0);
  await page.evaluate(() => window.reader.readAloud.start());
  await page.waitForFunction(() => window.reader.readAloud.language === 'en');
  await page.waitForTimeout(300);
  assert.equal((await callsOf(page, 'dialog.ask')).length, 1, 'not asked again');
  await page.evaluate(() => window.reader.readAloud.stop());

  // Clearing the refusal and failing the download.
  await page.evaluate(() => {
    document.getElementById('app-toast')?.remove();
    for (const key of Object.keys(localStorage)) if (key.startsWith('ttsDeclined-')) localStorage.setItem(key, '');
  });
  await page.evaluate(() => window.reader.readAloud.start());
  await page.waitForFunction(() => window.__fakeShell.heldCount('piper_load') === 1);
  await page.evaluate(() => window.__fakeShell.release('piper_load', 'error sending request for url (https://127.0.0.1/voice.onnx)'));
  await page.waitForFunction(() => document.querySelector('#app-toast')?.textContent?.length > 0);
  assert.equal(await page.textContent('#app-toast'), 'The voice could not be downloaded. Check your internet connection.');
  assert.equal(await page.evaluate(() => window.reader.readAloud.listening), false);
  await page.close();
});
