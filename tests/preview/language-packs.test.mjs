// The Translation Languages sheet and the Settings summary in Chromium over a
// fake shell: pack sizes, download progress from model-progress events, the
// failure dialogs, and removal that keeps the models other packs share.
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

/** Settings with the Languages sheet open, over a fake shell. */
async function openLanguages(fake = {}) {
  const context = await preview.browser.newContext({ viewport: { width: 1180, height: 760 } });
  contexts.push(context);
  await installFakeShell(context, fake);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${preview.origin}/index.html`);
  await page.click('[data-section="settings"]');
  await page.click('[data-translation-languages]');
  await page.waitForSelector('.sheet .translation-list .model-cell');
  return { page, errors };
}

const cell = (page, name) =>
  page.evaluate((name) => {
    const row = [...document.querySelectorAll('.sheet .translation-list .form-row')].find(
      (r) => r.querySelector('.language-name')?.textContent === name,
    );
    return row?.querySelector('.model-cell').textContent ?? null;
  }, name);
const summary = (page) => page.evaluate(() => document.querySelector('.translation-summary').textContent);
const progress = (event) => (page) => page.evaluate((event) => __fakeShell.emit('model-progress', event), event);
const modelIds = async (page, command) => (await callsOf(page, command)).map((args) => args.model);

test('the sheet lists the 26 languages with what each pack still needs', async () => {
  const { page, errors } = await openLanguages({
    // Korean's pack: its own model into English and the shared English-to-many model.
    models: ['opus-mt-ko-en', 'opus-mt-en-mul', 'opus-mt-fr-en'],
  });
  assert.equal(await page.textContent('.sheet .sheet-title'), 'Translation Languages');
  const rows = await page.$$eval('.sheet .translation-list .form-row', (rs) => rs.map((r) => r.querySelector('.language-name').textContent));
  assert.equal(rows.length, 26);
  assert.deepEqual(rows.slice(0, 3), ['English', 'Français', 'Español']);
  assert.equal(await cell(page, 'English'), 'Included');
  assert.equal(await cell(page, '한국어'), 'DownloadedRemove');
  assert.equal(await cell(page, 'Polski'), 'Download (110 MB)', 'the English-to-many model is already there');
  assert.equal(await cell(page, 'Ελληνικά'), 'Download (110 MB)');
  assert.equal(await cell(page, 'Français'), 'Download (110 MB)', 'one of its two models is there');
  assert.equal(await cell(page, 'Deutsch'), 'Download (220 MB)');
  assert.equal(await summary(page), 'English, 한국어');
  assert.deepEqual(await callsOf(page, 'translate_installed').then((calls) => calls.length > 0), true);
  await preview.screenshot(page, 'translation-languages');
  assert.deepEqual(errors, []);
});

test('Greek needs both mul models; once Hebrew is there Greek shows as downloaded too', async () => {
  const { page } = await openLanguages();
  assert.equal(await cell(page, 'Ελληνικά'), 'Download (220 MB)');
  await page.evaluate(() => ['opus-mt-mul-en', 'opus-mt-en-mul'].forEach((m) => __fakeShell.models.add(m)));
  await page.keyboard.press('Escape');
  await page.click('[data-translation-languages]');
  await page.waitForFunction(() => document.querySelector('.sheet [data-pack-remove="el"]'));
  assert.equal(await cell(page, 'Ελληνικά'), 'DownloadedRemove');
  assert.equal(await cell(page, 'עברית'), 'DownloadedRemove');
});

test('a download shows each model’s share: encoder first half, decoder second; the summary follows', async () => {
  const { page, errors } = await openLanguages({ hold: ['translate_download'] });
  await page.click('[data-pack-download="fr"]');
  await page.waitForFunction(() => __fakeShell.heldCount('translate_download') === 1);
  assert.equal(await cell(page, 'Français'), '1/2 · 0%');
  assert.equal(await summary(page), 'Downloading Français… 0%');
  assert.equal(
    await page.$$eval('.sheet [data-pack-download]', (buttons) => buttons.every((b) => b.disabled)),
    true,
    'every Download button waits',
  );
  // A second start while one runs does nothing.
  await page.evaluate(() => document.querySelector('.sheet [data-pack-download="de"]').removeAttribute('disabled'));
  await page.click('.sheet [data-pack-download="de"]');

  const steps = [
    [{ file: 'encoder_model_quantized.onnx', loaded: 100, total: 100 }, '1/2 · 25%', 'Downloading Français… 25%'],
    [{ file: 'tokenizer.json', loaded: 5, total: 10 }, '1/2 · 25%', 'Downloading Français… 25%'],
    [{ file: 'decoder_model_merged_quantized.onnx', loaded: 50, total: 0 }, '1/2 · 25%', 'Downloading Français… 25%'],
    [{ file: 'decoder_model_merged_quantized.onnx', loaded: 50, total: 100 }, '1/2 · 38%', 'Downloading Français… 38%'],
    [{ file: 'decoder_model_merged_quantized.onnx', loaded: 100, total: 100 }, '1/2 · 50%', 'Downloading Français… 50%'],
  ];
  for (const [event, label, text] of steps) {
    await progress(event)(page);
    await page.waitForFunction((text) => document.querySelector('.translation-summary').textContent === text, text);
    assert.equal(await cell(page, 'Français'), label, JSON.stringify(event));
  }
  assert.equal(await page.getAttribute('.sheet .progress-bar', 'style'), 'width: 50%');
  await page.waitForFunction(() => document.querySelector('.sheet .progress-bar').getBoundingClientRect().width === 70, null, {
    timeout: limit(2000),
  });

  await page.evaluate(() => __fakeShell.release('translate_download'));
  await page.waitForFunction(() => __fakeShell.heldCount('translate_download') === 1);
  await progress({ file: 'encoder_model_quantized.onnx', loaded: 1, total: 2 })(page);
  await page.waitForFunction(() => document.querySelector('.translation-summary').textContent === 'Downloading Français… 63%');
  assert.equal(await cell(page, 'Français'), '2/2 · 63%');
  await page.evaluate(() => __fakeShell.release('translate_download'));
  await page.waitForFunction(() => document.querySelector('.translation-summary').textContent === 'English, Français');
  assert.equal(await cell(page, 'Français'), 'DownloadedRemove');
  assert.deepEqual(await modelIds(page, 'translate_download'), ['opus-mt-fr-en', 'opus-mt-en-fr']);
  assert.equal(await page.evaluate(() => __fakeShell.listening('model-progress')), 0, 'the progress listener ends');
  assert.equal(await page.locator('.sheet [data-pack-download="de"]').isDisabled(), false);
  assert.deepEqual(errors, []);
});

test('a pack with one missing model shows no model count', async () => {
  const { page } = await openLanguages({ models: ['opus-mt-ROMANCE-en'], hold: ['translate_download'] });
  assert.equal(await cell(page, 'Português'), 'Download (110 MB)');
  await page.click('[data-pack-download="pt"]');
  await page.waitForFunction(() => __fakeShell.heldCount('translate_download') === 1);
  await progress({ file: 'decoder_model_merged_quantized.onnx', loaded: 1, total: 2 })(page);
  await page.waitForFunction(() => document.querySelector('.translation-summary').textContent === 'Downloading Português… 75%');
  assert.equal(await cell(page, 'Português'), '75%');
  assert.deepEqual(await modelIds(page, 'translate_download'), ['opus-mt-en-ROMANCE']);
});

test('a failed download says why, keeps what was fetched and offers the rest again', async () => {
  const cases = [
    ['network: connection refused', 'The language could not be downloaded. Check your internet connection and try again.'],
    ['HTTP 404 for opus-mt-en-de', 'The language could not be downloaded. Check your internet connection and try again.'],
    ['No space left on device', 'No space left on device'],
  ];
  for (const [error, shown] of cases) {
    const { page } = await openLanguages({ hold: ['translate_download'] });
    await page.click('[data-pack-download="de"]');
    await page.waitForFunction(() => __fakeShell.heldCount('translate_download') === 1);
    await page.evaluate(() => __fakeShell.release('translate_download'));
    await page.waitForFunction(() => __fakeShell.heldCount('translate_download') === 1);
    await page.evaluate((error) => __fakeShell.release('translate_download', error), error);
    await page.waitForFunction(() => document.querySelector('.translation-summary').textContent === 'English');
    assert.deepEqual(await dialogsShown(page), [['error', shown]], error);
    assert.equal(await cell(page, 'Deutsch'), 'Download (110 MB)', 'the first model stays installed');
    assert.equal(await page.locator('.sheet [data-pack-download="de"]').isDisabled(), false);
  }
});

test('removing Romanian keeps the model Portuguese shares; a declined question removes nothing', async () => {
  const { page } = await openLanguages({
    models: ['opus-mt-ROMANCE-en', 'opus-mt-en-ROMANCE', 'opus-mt-en-ro'],
    asks: [false, true],
  });
  assert.equal(await summary(page), 'English, Português, Română');
  await page.click('[data-pack-remove="ro"]');
  await page.waitForFunction(() => __fakeShell.calls.some((call) => call.name === 'dialog.ask'));
  assert.deepEqual(await modelIds(page, 'translate_delete'), [], 'declined');

  await page.click('[data-pack-remove="ro"]');
  await page.waitForFunction(() => document.querySelector('.translation-summary').textContent === 'English, Português');
  assert.deepEqual(await modelIds(page, 'translate_delete'), ['opus-mt-en-ro']);
  const asked = await callsOf(page, 'dialog.ask');
  assert.deepEqual(asked[1], {
    message: 'Remove Română?\n\nYou can download it again at any time.',
    title: 'Pagora',
    kind: 'warning',
    okLabel: 'Remove',
    cancelLabel: 'Cancel',
  });
  assert.equal(await cell(page, 'Português'), 'DownloadedRemove');
  assert.equal(await cell(page, 'Română'), 'Download (110 MB)');
});

test('a failed delete leaves the lists as they were', async () => {
  const { page } = await openLanguages({ models: ['opus-mt-it-en', 'opus-mt-en-it'], failures: { translate_delete: 'busy' } });
  await page.click('[data-pack-remove="it"]');
  await page.waitForFunction(() => __fakeShell.calls.some((call) => call.name === 'translate_delete'));
  assert.equal(await cell(page, 'Italiano'), 'DownloadedRemove');
  assert.deepEqual(await dialogsShown(page), [['warning', 'Remove Italiano?\n\nYou can download it again at any time.']]);
});
