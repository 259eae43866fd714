// The Settings page in the real window: its theme applied by the shell's web
// view, and a translation language pack downloaded from a loopback model hub
// with its progress shown, then removed through the native question dialog.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp } from './support/app.mjs';
import { startTranslationHub } from './support/translation-hub.mjs';
import { pause } from './support/window-actions.mjs';
import { limit } from '../support/time-limits.mjs';

let hub;
let app;


before(async () => {
  hub = await startTranslationHub();
  app = await launchApp({ env: { PAGORA_MODEL_HUB: hub.base } });
  await app.waitForPage();
});
after(async () => {
  await app?.quit();
  hub?.close();
});

const script = (body, ...args) => app.driver.executeScript(body, ...args);
const waitFor = (body, timeout = limit(10000), ...args) => app.driver.wait(() => script(body, ...args), timeout);
const click = (selector) => script('document.querySelector(arguments[0]).click()', selector);
const modelFolder = (model) => join(app.home.data, 'app.pagora.desktop', 'Models', 'Translation', model);

test('Settings opens from the sidebar, and Dark applies at once', async () => {
  await waitFor('return !!document.querySelector(".sidebar-footer [data-section=settings]")');
  await click('.sidebar-footer [data-section=settings]');
  await waitFor('return !!document.querySelector(".settings-body .form")');
  assert.deepEqual(
    await script('return [...document.querySelectorAll(".form-header")].map((h) => h.textContent)'),
    ['Appearance', 'Read Aloud', 'Translation', 'Keyboard Shortcuts: Reading', 'Keyboard Shortcuts: View', 'Help'],
  );
  await waitFor('return document.querySelector(".voices-summary")?.textContent === "None downloaded"');
  await waitFor('return document.querySelector(".translation-summary")?.textContent === "English"');
  await click('[data-theme-choice="dark"]');
  assert.equal(await script('return document.documentElement.dataset.theme'), 'dark');
  assert.equal(await script('return document.querySelector("[data-theme-choice].selected").textContent'), 'Dark');
  await app.screenshot('settings-dark');
  await click('[data-theme-choice="system"]');
});

test('a pack downloads with its progress shown, and Remove deletes its models', async () => {
  await click('[data-translation-languages]');
  await waitFor('return !!document.querySelector(".sheet [data-pack-download=de]")');
  assert.equal(await script('return document.querySelector(".sheet [data-pack-download=de]").textContent'), 'Download (220 MB)');
  // Note every progress label and summary text the page shows on the way.
  await script(`
    window.__seen = new Set();
    const note = () => {
      for (const element of document.querySelectorAll('.progress-label, .translation-summary')) window.__seen.add(element.textContent);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  await click('.sheet [data-pack-download=de]');
  await waitFor('return !!document.querySelector(".sheet [data-pack-remove=de]")', limit(60000));
  assert.deepEqual([...new Set(hub.models)].sort(), ['opus-mt-de-en', 'opus-mt-en-de']);
  // Each drawing shows the progress of its moment, so close events may share one.
  const seen = await script('return [...window.__seen]');
  const labels = seen.filter((text) => /^\d\/2 · \d+%$/.test(text));
  const percents = labels.map((text) => Number(text.match(/(\d+)%$/)[1]));
  // On a busy machine the page may first draw the first model already on its way.
  assert.match(labels[0] ?? '', /^1\/2 · /, JSON.stringify(seen));
  assert.ok(labels.some((text) => text.startsWith('2/2 · ')), JSON.stringify(seen));
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the bar only moves forward');
  assert.ok(seen.some((text) => /^Downloading Deutsch… [1-9]\d*%$/.test(text)), JSON.stringify(seen));
  await waitFor('return document.querySelector(".translation-summary").textContent === "English, Deutsch"');
  assert.ok(existsSync(modelFolder('opus-mt-de-en')) && existsSync(modelFolder('opus-mt-en-de')));

  await click('.sheet [data-pack-remove=de]');
  await pause(1000);
  execFileSync('xdotool', ['key', 'Return']);
  await waitFor('return !!document.querySelector(".sheet [data-pack-download=de]")', limit(10000));
  assert.equal(await script('return document.querySelector(".translation-summary").textContent'), 'English');
  assert.equal(existsSync(modelFolder('opus-mt-de-en')) || existsSync(modelFolder('opus-mt-en-de')), false);
});
