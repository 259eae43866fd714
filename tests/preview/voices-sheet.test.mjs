// The Voices sheet in Chromium over a fake shell: the list and its search,
// samples, downloads with their progress, the voice in use, removal, the
// failure dialogs and Escape.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPreview } from './support/harness.mjs';
import { callsOf, dialogsShown, installFakeShell } from './support/fake-shell.mjs';
import { limit } from '../support/time-limits.mjs';

let preview;
before(async () => {
  preview = await startPreview();
});
after(() => preview?.close());

const contexts = [];
after(() => Promise.all(contexts.map((context) => context.close().catch(() => {}))));

const kerstin = 'de_DE-kerstin-low';
const ramona = 'de_DE-ramona-low';
const siwis = 'fr_FR-siwis-medium';
const serbski = 'sr_RS-serbski_institut-medium';

/** Settings over a fake shell, with the Voices sheet open. */
async function openVoices(fake = {}) {
  const context = await preview.browser.newContext({ viewport: { width: 1180, height: 760 } });
  contexts.push(context);
  await installFakeShell(context, fake);
  // Count the sounds started, to tell whether a late sample was played.
  await context.addInitScript(() => {
    const play = HTMLMediaElement.prototype.play;
    window.__samplesPlayed = 0;
    HTMLMediaElement.prototype.play = function playCounted() {
      window.__samplesPlayed += 1;
      return play.call(this);
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${preview.origin}/index.html`);
  await page.click('[data-section="settings"]');
  await page.click('[data-voices]');
  await page.waitForSelector('.voices-sheet .voice-row');
  return { page, errors };
}

const rowOf = (page, id) => page.locator(`.voices-sheet .voice-row:has([data-voice-sample="${id}"])`);
const actionText = (page, id) => rowOf(page, id).locator('.voice-actions').textContent();
const shownIds = (page) => page.$$eval('.voices-sheet [data-voice-sample]', (buttons) => buttons.map((b) => b.dataset.voiceSample));
const voicesSummary = (page) => page.evaluate(() => document.querySelector('.voices-summary').textContent);
const waitSummary = (page, text) => page.waitForFunction((text) => document.querySelector('.voices-summary')?.textContent === text, text);
const emit = (page, event) => page.evaluate((event) => __fakeShell.emit('model-progress', event), event);

test('the list groups the catalogue by language; the search matches names and language names', async () => {
  const { page, errors } = await openVoices();
  assert.equal(await page.textContent('.voices-sheet .sheet-title'), 'Voices');
  assert.equal(await page.getAttribute('.voices-sheet input', 'placeholder'), 'Search a voice or a language');
  assert.equal(await page.getAttribute('.voices-sheet input', 'spellcheck'), 'false');
  assert.equal((await shownIds(page)).length, 125);
  assert.equal(await page.locator('.voices-sheet .voice-group').count(), 50);
  assert.equal(await page.locator('.voices-sheet .voice-group').first().textContent(), 'English');
  assert.equal(await rowOf(page, siwis).locator('.voice-name').textContent(), 'Siwis · Female');
  assert.equal(await rowOf(page, serbski).locator('.voice-name').textContent(), 'Serbski');
  assert.equal(await actionText(page, siwis), 'Download (60 MB)');
  assert.equal(await rowOf(page, siwis).locator('.play-button').getAttribute('title'), 'Listen to a sample');
  await preview.screenshot(page, 'voices-sheet');

  await page.fill('.voices-sheet input', 'deutsch');
  assert.deepEqual(await page.$$eval('.voices-sheet .voice-group', (g) => g.map((x) => x.textContent)), ['Deutsch']);
  assert.equal((await shownIds(page)).length, 6);
  await page.fill('.voices-sheet input', 'Siwis');
  assert.deepEqual(await shownIds(page), [siwis]);
  await page.fill('.voices-sheet input', 'zzzz');
  assert.equal(await page.textContent('.voices-sheet .voices-list'), 'No voice found');

  await page.fill('.voices-sheet input', 'siwis');
  await page.click('.voices-sheet [data-close]');
  assert.equal(await page.locator('.sheet-backdrop').count(), 0);
  await page.click('[data-voices]');
  await page.waitForSelector('.voices-sheet .voice-row');
  assert.equal(await page.inputValue('.voices-sheet input'), 'siwis', 'the search is kept for the next opening');
  assert.deepEqual(await shownIds(page), [siwis]);
  assert.deepEqual(errors, []);
});

test('Escape closes the sheet and reaches nothing behind it', async () => {
  const { page } = await openVoices();
  await page.evaluate(() => {
    window.__escapes = 0;
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') window.__escapes += 1;
    });
  });
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.sheet-backdrop').count(), 0);
  assert.equal(await page.evaluate(() => window.__escapes), 0);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.__escapes), 1, 'the sheet’s key listener is gone');
});

test('samples: a second click stops, another voice takes over, the end clears the row', async () => {
  const { page, errors } = await openVoices({ sampleSeconds: 30 });
  await rowOf(page, siwis).locator('.play-button').click();
  await page.waitForFunction(() => window.__samplesPlayed === 1);
  const playing = rowOf(page, siwis).locator('.play-button');
  assert.match(await playing.getAttribute('class'), /\bplaying\b/);
  assert.equal(await playing.getAttribute('title'), 'Stop');
  assert.deepEqual(await callsOf(page, 'piper_sample'), [{ path: 'fr/fr_FR/siwis/medium/fr_FR-siwis-medium', speaker: null }]);

  await rowOf(page, serbski).locator('.play-button').click();
  await page.waitForFunction(() => window.__samplesPlayed === 2);
  assert.equal(await page.locator('.voices-sheet .play-button.playing').count(), 1);
  assert.match(await rowOf(page, serbski).locator('.play-button').getAttribute('class'), /playing/);
  assert.deepEqual((await callsOf(page, 'piper_sample'))[1], { path: 'sr/sr_RS/serbski_institut/medium/sr_RS-serbski_institut-medium', speaker: 0 });

  await rowOf(page, serbski).locator('.play-button').click();
  assert.equal(await page.locator('.voices-sheet .play-button.playing').count(), 0, 'a second click stops it');
  assert.equal((await callsOf(page, 'piper_sample')).length, 2);
  assert.deepEqual(errors, []);
});

test('a sample that ends by itself clears its row', async () => {
  const { page } = await openVoices({ sampleSeconds: 0.3 });
  await rowOf(page, siwis).locator('.play-button').click();
  await page.waitForFunction(() => window.__samplesPlayed === 1);
  await page.waitForFunction(() => !document.querySelector('.voices-sheet .play-button.playing'), null, { timeout: limit(5000) });
  assert.deepEqual(await dialogsShown(page), []);
});

test('a sample answer that comes after the sheet closed is not played', async () => {
  const { page } = await openVoices({ hold: ['piper_sample'] });
  await rowOf(page, siwis).locator('.play-button').click();
  await page.waitForFunction(() => __fakeShell.heldCount('piper_sample') === 1);
  await page.keyboard.press('Escape');
  await page.evaluate(() => __fakeShell.release('piper_sample'));
  await page.waitForTimeout(200);
  assert.equal(await page.evaluate(() => window.__samplesPlayed), 0);
  assert.deepEqual(await dialogsShown(page), []);
});

test('a failed sample says why', async () => {
  for (const [error, shown] of [
    ['network: timed out', 'The sample could not be loaded. Check your internet connection.'],
    ['server answered HtTp 503', 'The sample could not be loaded. Check your internet connection.'],
    ['voice path is not safe', 'voice path is not safe'],
  ]) {
    const { page } = await openVoices({ failures: { piper_sample: error } });
    await rowOf(page, siwis).locator('.play-button').click();
    await page.waitForFunction(() => __fakeShell.calls.some((call) => call.name === 'dialog.message'));
    assert.deepEqual(await dialogsShown(page), [['error', shown]], error);
    assert.equal(await page.locator('.voices-sheet .play-button.playing').count(), 0);
  }
});

test('downloads: progress, the first voice of a language in use, Use, and removal of the voice in use', async () => {
  const { page, errors } = await openVoices({
    hold: ['piper_load'],
    voices: [],
  });
  await page.evaluate((id) => localStorage.setItem(`ttsDeclined-${id}`, '1'), kerstin);
  await page.fill('.voices-sheet input', 'deutsch');
  await rowOf(page, kerstin).locator('[data-voice-download]').click();
  await page.waitForFunction(() => __fakeShell.heldCount('piper_load') === 1);
  assert.equal(await actionText(page, kerstin), '0%');
  assert.equal(await page.$$eval('.voices-sheet [data-voice-download]', (b) => b.every((x) => x.disabled)), true);
  assert.equal(await voicesSummary(page), 'Downloading Kerstin… 0%');
  assert.equal(await page.evaluate((id) => localStorage.getItem(`ttsDeclined-${id}`), kerstin), '', 'an earlier refusal is cleared');

  await emit(page, { file: `${kerstin}.onnx.json`, loaded: 5, total: 10 });
  await emit(page, { file: `${kerstin}.onnx`, loaded: 5, total: 0 });
  await emit(page, { file: `${kerstin}.onnx`, loaded: 30, total: 60 });
  await waitSummary(page, 'Downloading Kerstin… 50%');
  assert.equal(await actionText(page, kerstin), '50%', 'only the .onnx event with a length moved the bar');
  assert.equal(await page.getAttribute('.voices-sheet .progress-bar', 'style'), 'width: 50%');

  await page.evaluate(() => __fakeShell.release('piper_load'));
  await waitSummary(page, 'Kerstin (Deutsch)');
  assert.equal(await actionText(page, kerstin), 'In use', 'the chosen German voice was not installed');
  assert.equal(await page.evaluate(() => localStorage.getItem('ttsVoice-de')), kerstin);
  assert.deepEqual(await callsOf(page, 'piper_load'), [{ path: 'de/de_DE/kerstin/low/de_DE-kerstin-low' }]);
  assert.equal(await page.evaluate(() => __fakeShell.listening('model-progress')), 0);

  await rowOf(page, ramona).locator('[data-voice-download]').click();
  await page.evaluate(() => __fakeShell.release('piper_load'));
  await waitSummary(page, 'Kerstin (Deutsch), Ramona (Deutsch)');
  assert.equal(await actionText(page, kerstin), 'In use', 'a second voice keeps the first in use');
  assert.equal(await actionText(page, ramona), 'Use');

  await rowOf(page, ramona).locator('[data-voice-use]').click();
  await page.waitForFunction((id) => document.querySelector(`.voices-sheet .voice-row:has([data-voice-sample="${id}"]) .ok`), ramona);
  assert.equal(await actionText(page, kerstin), 'Use');
  assert.equal(await page.evaluate(() => localStorage.getItem('ttsVoice-de')), ramona);

  await rowOf(page, ramona).locator('[data-voice-remove]').click();
  await waitSummary(page, 'Kerstin (Deutsch)');
  assert.deepEqual(await callsOf(page, 'piper_delete'), [{ path: 'de/de_DE/ramona/low/de_DE-ramona-low' }]);
  assert.deepEqual(await dialogsShown(page), [['warning', 'Remove the voice “Ramona”?\n\nYou can download it again at any time.']]);
  assert.equal(await page.locator('.voices-sheet .voice-row .ok').count(), 0, 'no German voice is in use now');
  assert.equal(await actionText(page, ramona), 'Download (60 MB)');
  assert.equal(await page.evaluate(() => localStorage.getItem('ttsVoice-de')), ramona, 'the stored choice stays');
  assert.deepEqual(errors, []);
});

test('a download goes on while the sheet is closed; the Settings summary follows it', async () => {
  const { page } = await openVoices({ hold: ['piper_load'] });
  await rowOf(page, siwis).locator('[data-voice-download]').click();
  await page.waitForFunction(() => __fakeShell.heldCount('piper_load') === 1);
  await page.keyboard.press('Escape');
  await emit(page, { file: `${siwis}.onnx`, loaded: 1, total: 4 });
  await waitSummary(page, 'Downloading Siwis… 25%');
  await page.click('[data-voices]');
  await page.waitForSelector('.voices-sheet .voice-row');
  assert.equal(await actionText(page, siwis), '25%');
  await page.evaluate(() => __fakeShell.release('piper_load'));
  await waitSummary(page, 'Siwis (Français)');
  assert.equal(await actionText(page, siwis), 'In use');
});

test('a declined removal keeps the voice; a failed download says why and can be tried again', async () => {
  const { page } = await openVoices({ voices: ['fr/fr_FR/siwis/medium/fr_FR-siwis-medium'], asks: [false] });
  await waitSummary(page, 'Siwis (Français)');
  await rowOf(page, siwis).locator('[data-voice-remove]').click();
  await page.waitForFunction(() => __fakeShell.calls.some((call) => call.name === 'dialog.ask'));
  assert.deepEqual(await callsOf(page, 'piper_delete'), []);

  for (const [error, shown] of [
    ['network: connection reset', 'The voice could not be downloaded. Check your internet connection and try again.'],
    ['Unknown voice.', 'Unknown voice.'],
  ]) {
    await page.evaluate((error) => {
      __fakeShell.failures.piper_load = error;
      __fakeShell.calls.length = 0;
    }, error);
    await rowOf(page, 'fr_FR-tom-medium').locator('[data-voice-download]').click();
    await page.waitForFunction(() => __fakeShell.calls.some((call) => call.name === 'dialog.message'));
    assert.deepEqual(await dialogsShown(page), [['error', shown]]);
    await waitSummary(page, 'Siwis (Français)');
    assert.equal(await actionText(page, 'fr_FR-tom-medium'), 'Download (60 MB)');
    assert.equal(await rowOf(page, 'fr_FR-tom-medium').locator('[data-voice-download]').isDisabled(), false);
  }
});
