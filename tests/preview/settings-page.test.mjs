// The Settings page in Chromium, used as a person would: theme, voice type,
// speed, recording and restoring shortcuts, the notice's life, support and
// the Credits sheet.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPreview } from './support/harness.mjs';
import { callsOf, installFakeShell } from './support/fake-shell.mjs';

let preview;
before(async () => {
  preview = await startPreview();
});
after(() => preview?.close());

async function openSettings(options = {}) {
  const opened = await preview.openPage('/index.html', options);
  await opened.page.click('[data-section="settings"]');
  await opened.page.waitForSelector('.content-body.settings-body .form');
  return opened;
}

const stored = (page, key) => page.evaluate((key) => localStorage.getItem(key), key);
const selectedOf = (page, group) => page.$$eval(`${group} .selected`, (buttons) => buttons.map((b) => b.textContent));
const rowLabels = (page) =>
  page.$$eval('.form-section', (sections) =>
    sections.map((section) => [
      section.querySelector('.form-header').textContent,
      [...section.querySelectorAll('.form-row')].map((row) => row.querySelector('.form-label')?.textContent ?? ''),
    ]),
  );
const recorder = (page, id) => page.locator(`[data-record="${id}"]`);

test('the form holds its six sections in order, with the stored values selected', async () => {
  const { page, errors } = await openSettings();
  assert.equal(await page.textContent('.page-title'), 'Settings');
  assert.deepEqual(await rowLabels(page), [
    ['Appearance', ['Theme']],
    ['Read Aloud', ['Voice type', 'Voices', 'Speed']],
    ['Translation', ['Languages']],
    ['Keyboard Shortcuts: Reading', [
      'Next Page', 'Previous Page', 'First Page', 'Last Page', 'Go to Page…', 'Add / Remove Bookmark', 'Highlighter', 'Listen / Pause Reading',
    ]],
    ['Keyboard Shortcuts: View', ['Show / Hide Thumbnails', 'Maximize Window', '']],
    ['Help', ['Support', 'Credits']],
  ]);
  assert.deepEqual(await page.$$eval('[data-theme-choice]', (b) => b.map((x) => [x.dataset.themeChoice, x.textContent])), [
    ['system', 'System'], ['light', 'Light'], ['dark', 'Dark'],
  ]);
  assert.deepEqual(await selectedOf(page, '.form'), ['System', 'Natural voice', '1×']);
  assert.deepEqual(await page.$$eval('[data-speed]', (b) => b.map((x) => x.textContent)), ['0.75×', '1×', '1.25×', '1.5×', '2×']);
  // Preview mode: no voice and no language pack is installed.
  await page.waitForFunction(() => document.querySelector('.voices-summary')?.textContent === 'None downloaded');
  await page.waitForFunction(() => document.querySelector('.translation-summary')?.textContent === 'English');
  assert.equal(await recorder(page, 'toggleHighlighter').textContent(), 'Ctrl+Shift+H');
  assert.equal(await recorder(page, 'toggleHighlighter').getAttribute('title'), 'Click to change the shortcut');
  assert.equal(await page.locator('[data-reset]:not(.hidden)').count(), 0, 'every restore button hides at its default');
  assert.equal(await page.locator('[data-reset-all]').isDisabled(), true);
  await preview.screenshot(page, 'settings-light');
  assert.deepEqual(errors, []);
});

test('the System voice hides the Voices row, the Natural voice brings it back; the speed is stored', async () => {
  const { page } = await openSettings({ storage: { ttsSpeed: '2' } });
  assert.deepEqual(await selectedOf(page, '.form'), ['System', 'Natural voice', '2×']);
  await page.click('[data-engine="system"]');
  assert.equal(await stored(page, 'ttsEngine'), 'system');
  assert.equal(await page.locator('.voices-summary').count(), 0);
  assert.equal(await page.locator('[data-voices]').count(), 0);
  assert.deepEqual(await selectedOf(page, '.form'), ['System', 'System voice', '2×']);

  await page.click('[data-engine="auto"]');
  assert.equal(await stored(page, 'ttsEngine'), 'auto');
  await page.waitForFunction(() => document.querySelector('.voices-summary')?.textContent === 'None downloaded');
  assert.equal(await page.locator('[data-voices]').textContent(), 'Manage…');

  await page.click('[data-speed="1.25"]');
  assert.equal(await stored(page, 'ttsSpeed'), '1.25');
  assert.deepEqual(await selectedOf(page, '.segmented:has([data-speed])'), ['1.25×']);
  await page.reload();
  await page.click('[data-section="settings"]');
  assert.deepEqual(await selectedOf(page, '.segmented:has([data-speed])'), ['1.25×'], 'the page shows what is stored');
});

test('recording: a second click cancels, another recorder takes the recording over, a key is kept', async () => {
  const { page } = await openSettings();
  await recorder(page, 'nextPage').click();
  assert.equal(await recorder(page, 'nextPage').textContent(), 'Type shortcut…');
  assert.equal(await recorder(page, 'nextPage').getAttribute('title'), 'Press Esc to cancel');
  assert.match(await recorder(page, 'nextPage').getAttribute('class'), /\brecording\b/);
  await recorder(page, 'nextPage').click();
  assert.equal(await recorder(page, 'nextPage').textContent(), '→', 'the old label again');
  assert.doesNotMatch(await recorder(page, 'nextPage').getAttribute('class'), /recording/);

  await recorder(page, 'nextPage').click();
  await recorder(page, 'goToPage').click();
  assert.equal(await page.locator('.recorder.recording').count(), 1);
  assert.equal(await recorder(page, 'goToPage').textContent(), 'Type shortcut…');
  assert.equal(await recorder(page, 'nextPage').textContent(), '→');
  assert.equal(await page.locator('[data-reset-all]').isDisabled(), true, 'nothing is changed by starting a recording');

  await page.keyboard.press('Control+KeyG');
  assert.equal(await recorder(page, 'goToPage').textContent(), 'Ctrl+G');
  assert.deepEqual(JSON.parse(await stored(page, 'customShortcuts')), {
    goToPage: { code: 'KeyG', mod: true, ctrl: false, alt: false, shift: false },
  });
  assert.equal(await page.locator('[data-reset-all]').isDisabled(), false, 'enabled once a shortcut is recorded');
  const restore = page.locator('[data-reset="goToPage"]');
  assert.doesNotMatch(await restore.getAttribute('class'), /hidden/);
  assert.equal(await restore.getAttribute('title'), 'Restore default shortcut');
  await restore.click();
  assert.equal(await recorder(page, 'goToPage').textContent(), 'Ctrl+L');
  assert.equal(await page.locator('[data-reset-all]').isDisabled(), true);

  // Escape while recording cancels and goes no further.
  await recorder(page, 'lastPage').click();
  await page.keyboard.press('Escape');
  assert.equal(await recorder(page, 'lastPage').textContent(), 'Ctrl+↓');
  assert.equal(await page.textContent('.page-title'), 'Settings');

  // Backspace removes the shortcut.
  await recorder(page, 'toggleFullScreen').click();
  await page.keyboard.press('Backspace');
  assert.equal(await recorder(page, 'toggleFullScreen').textContent(), 'None');
  assert.match(await recorder(page, 'toggleFullScreen').getAttribute('class'), /\bnone\b/);
  assert.equal(await page.locator('[data-reset-all]').isDisabled(), false, 'enabled once a shortcut is removed');
});

test('a notice shows in the last row of View and goes 5 seconds later without a click', async () => {
  const { page } = await openSettings({ clock: true });
  await recorder(page, 'previousPage').click();
  await page.keyboard.press('ArrowRight');
  const notice = () => page.evaluate(() => document.querySelector('.form-section:nth-child(5) .form-row:last-child .notice')?.textContent ?? null);
  assert.equal(await notice(), '→ was used by “Next Page”, which no longer has a shortcut.');
  assert.equal(await page.locator('.notice .icon').count(), 1);
  assert.equal(await recorder(page, 'nextPage').textContent(), 'None');
  assert.equal(await recorder(page, 'previousPage').textContent(), '→');
  // The fake clock also moves with real time, so leave a margin on each side.
  await page.clock.runFor(4000);
  assert.notEqual(await notice(), null);
  await page.clock.runFor(1200);
  assert.equal(await notice(), null);

  await page.click('[data-reset-all]');
  assert.equal(await notice(), 'Default shortcuts restored.');
  assert.equal(await recorder(page, 'nextPage').textContent(), '→');
  assert.equal(await page.evaluate(() => document.querySelector('[data-reset-all]').disabled), true);
  assert.equal(await stored(page, 'customShortcuts'), '{}');
  await page.clock.runFor(5100);
  assert.equal(await notice(), null);
});

test('Dark changes the window at once and keeps Settings shown with Dark selected', async () => {
  const { page } = await openSettings({ viewport: { width: 1180, height: 1200 } });
  await page.click('[data-theme-choice="dark"]');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await stored(page, 'appearance'), 'dark');
  assert.equal(await page.textContent('.page-title'), 'Settings');
  assert.deepEqual(await selectedOf(page, '.segmented:has([data-theme-choice])'), ['Dark']);
  const background = await page.$eval('.content', (element) => getComputedStyle(element).backgroundColor);
  assert.equal(background, 'rgb(30, 30, 32)');
  await page.click('[data-record="firstPage"]');
  await preview.screenshot(page, 'settings-dark');
  await page.click('[data-theme-choice="light"]');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
});

test('Credits lists the voices, models and font, and closes on Escape', async () => {
  const { page, errors } = await openSettings();
  await page.click('[data-credits]');
  assert.equal(await page.textContent('.sheet .sheet-title'), 'Credits');
  assert.equal(await page.getAttribute('.sheet', 'aria-labelledby').then((id) => page.textContent(`#${id}`)), 'Credits');
  assert.equal(await page.getAttribute('.sheet .sheet-body', 'class'), 'sheet-body credits-list');
  const paragraphs = await page.$$eval('.credits-list p', (ps) => ps.map((p) => [p.querySelector('b').textContent, p.textContent]));
  assert.deepEqual(paragraphs.map(([lead]) => lead), ['Natural voices', 'Translation', 'Manga text reading', 'Manga lettering']);
  assert.match(paragraphs[0][1], /^Natural voices from the Piper project\. Voices under CC BY: [^<>]+\.$/);
  assert.equal(paragraphs[1][1], 'Translation with the Opus-MT models by Helsinki-NLP (CC BY 4.0).');
  assert.match(paragraphs[2][1], /PP-OCRv4.*PaddleOCR.*manga-ocr.*\(Apache 2\.0\)\.$/);
  assert.equal(paragraphs[3][1], 'Manga lettering in the Comic Neue font (SIL Open Font License 1.1).');
  await preview.screenshot(page, 'settings-credits');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.sheet-backdrop').count(), 0);
  assert.equal(await page.textContent('.page-title'), 'Settings', 'Escape went no further than the sheet');
  await page.click('[data-credits]');
  await page.mouse.click(10, 10);
  assert.equal(await page.locator('.sheet-backdrop').count(), 0, 'a click on the backdrop closes it');
  assert.deepEqual(errors, []);
});

test('Contact Support hands a mailto address to the shell', async () => {
  const context = await preview.browser.newContext({ viewport: { width: 1180, height: 760 } });
  try {
    await installFakeShell(context);
    const page = await context.newPage();
    await page.goto(`${preview.origin}/index.html`);
    await page.click('[data-section="settings"]');
    await page.click('[data-support]');
    assert.deepEqual(await callsOf(page, 'opener.open_url'), [{ url: 'mailto:support@pagora.app' }]);
    assert.equal(await page.locator('#app-toast.visible').count(), 0);
  } finally {
    await context.close();
  }
});

test('Contact Support without a mail app says where to write instead', async () => {
  const context = await preview.browser.newContext({ viewport: { width: 1180, height: 760 } });
  try {
    await installFakeShell(context, {
      failures: { 'opener.open_url': 'cannot open mailto:support@pagora.app: No application is registered as handling this file' },
    });
    const page = await context.newPage();
    page.on('console', () => {});
    await page.goto(`${preview.origin}/index.html`);
    await page.click('[data-section="settings"]');
    await page.click('[data-support]');
    await page.waitForSelector('#app-toast.visible');
    assert.equal(await page.textContent('#app-toast'), 'The mail app could not be opened. Write to support@pagora.app.');
  } finally {
    await context.close();
  }
});
