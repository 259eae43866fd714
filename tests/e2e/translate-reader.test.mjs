// Translating a book in the real window, as a reader does it: the German
// language pack is downloaded from Settings (the model hub played by a
// loopback server whose tiny models answer a text's words in reverse order),
// then the Translate menu puts the German text over the page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import webdriver from 'selenium-webdriver';
import { freshHome, launchApp } from './support/app.mjs';
import { startTranslationHub } from './support/translation-hub.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

const folder = mkdtempSync(join(tmpdir(), 'pagora-translate-road-'));
const book = join(folder, 'Plain Words.pdf');
let hub;
let app;

before(async () => {
  hub = await startTranslationHub();
  const lines = [
    'the day is long and the road is wide and it is a good day for a walk',
    'we go to the sea and then we go back to the town for the night',
    'it is not far and the way is easy for all of us',
  ];
  const pages = Array.from({ length: 4 }, () => ({ lines: lines.map((text, i) => ({ text, x: 60, y: 700 - i * 20, size: 12 })) }));
  writeFileSync(book, await textPages(pages));
  app = await launchApp({ args: [book], home: freshHome(), env: { PAGORA_MODEL_HUB: hub.base } });
});
after(async () => {
  await app?.quit().catch(() => {});
  hub?.close();
  rmSync(folder, { recursive: true, force: true });
});

const script = (body, ...args) => app.driver.executeScript(body, ...args);
const click = (selector) => script(`document.querySelector(${JSON.stringify(selector)}).click()`);
async function waitFor(body, what, timeout = limit(30000)) {
  try {
    await app.driver.wait(() => script(body), timeout);
  } catch {
    throw new Error(`${what}: gave up after ${timeout} ms`);
  }
}
const frameQuery = (selector) =>
  `return [...(document.querySelector('.book-frame')?.contentDocument?.querySelectorAll(${JSON.stringify(selector)}) ?? [])]`;

test('a language pack downloaded in Settings translates the open book', async () => {
  await waitFor('return !!document.querySelector(".reader.ready")', 'the book opens');
  await click('[data-action="translate"]');
  await waitFor('return !!document.querySelector(".menu .menu-item")', 'the Translate menu');
  const empty = await script('return [...document.querySelectorAll(".menu .menu-item")].map((item) => item.textContent.trim())');
  assert.deepEqual(empty, ['Add Translation Languages…']);
  await script('[...document.querySelectorAll(".menu .menu-item")][0].click()');
  await waitFor('return document.querySelector(".page-title")?.textContent === "Settings"', 'Settings');

  await click('[data-translation-languages]');
  await waitFor('return !!document.querySelector(".sheet [data-pack-download=\\"de\\"]")', 'the Languages sheet');
  await click('.sheet [data-pack-download="de"]');
  await waitFor('return !!document.querySelector(".sheet [data-pack-remove=\\"de\\"]")', 'the German pack downloaded', limit(60000));
  assert.deepEqual([...new Set(hub.models)].sort(), ['opus-mt-de-en', 'opus-mt-en-de']);
  await app.screenshot('translate-languages-sheet');
  await app.driver.actions().sendKeys(webdriver.Key.ESCAPE).perform();
  await waitFor('return !document.querySelector(".sheet")', 'the sheet closes');
  assert.match(await script('return document.querySelector(".translation-summary")?.textContent'), /^English, Deutsch$/);

  await click('[data-section="history"]');
  await waitFor('return !!document.querySelector(".book-card:not(.add-tile) .book-cover")', "the library shelf");
  await click('.book-card:not(.add-tile) .book-cover');
  await waitFor('return !!document.querySelector(".reader.ready")', 'the book opens again');
  await click('[data-action="translate"]');
  await waitFor('return [...document.querySelectorAll(".menu .menu-item")].some((item) => item.textContent.includes("Deutsch"))', 'Deutsch offered');
  await script('[...document.querySelectorAll(".menu .menu-item")].find((item) => item.textContent.includes("Deutsch")).click()');
  await waitFor(`${frameQuery('.trans-block')}.some((block) => block.textContent.trim().length > 0)`, 'translated blocks on the page', limit(60000));
  const blocks = await script(`${frameQuery('.trans-block')}.map((block) => block.textContent.trim())`);
  assert.ok(blocks.every((text) => /^[a-z ]+$/.test(text)), blocks.join(' | '));
  assert.match(await script('return document.querySelector("[data-action=\\"translate\\"]").textContent'), /DE/);
  await new Promise((resolve) => setTimeout(resolve, 800));
  await app.screenshot('translate-page-german');
});
