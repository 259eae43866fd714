// The reader's translation in Chromium, over a fake shell page API that
// answers translate_texts with the texts in capitals.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startPreview } from './support/harness.mjs';
import { callsOf, openBookOverFakeShell } from './support/fake-shell.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';

const germanPack = ['opus-mt-de-en', 'opus-mt-en-de'];
const frenchPack = ['opus-mt-fr-en', 'opus-mt-en-fr'];

/** Paragraphs of lines set at 12 points, 15 apart, 36 between paragraphs. */
function page(paragraphs, top = 720) {
  const lines = [];
  let y = top;
  for (const paragraph of paragraphs) {
    for (const text of paragraph) {
      lines.push({ text, x: 72, y, size: 12 });
      y -= 15;
    }
    y -= 21;
  }
  return { size: [612, 792], lines };
}

// Page 0: four German paragraphs of 3, 4, 2 and 1 sentences.
const german = page([
  ['Der Hund ist sehr alt und müde. Er schläft auf dem Sofa.', 'Wir lieben ihn sehr.'],
  ['Die Sonne scheint heute über der Stadt. Das Wetter ist schön.', 'Ich gehe mit dem Hund. Wir sind nicht müde.'],
  ['Das Haus ist groß und alt. Es steht auf einem Berg.'],
  ['Am Abend kommen die Freunde zu uns.'],
]);
const french = page([['Le chat est sur la table et il dort. Nous sommes dans la maison.']]);
const shortGerman = page([['Das ist die zweite deutsche Seite und sie ist nicht lang.']]);
const english = page([['This page is in English and it is not translated at all.']]);
// Fewer than 21 words: it does not decide the book's language.
const shortFrench = page([['Le chat est sur la table. Il dort.']]);

let preview;
let bookA;
let bookB;
let bookC;
before(async () => {
  preview = await startPreview();
  bookA = await textPages([german, french, shortGerman, english, shortGerman]);
  bookB = await textPages([shortFrench, german]);
  bookC = await textPages([german, page([['Kapitel Eins Das Ende']])]);
});
after(async () => {
  await preview?.close();
});

function openBook(bytes, options = {}, storage = {}) {
  return openBookOverFakeShell(preview, {
    path: '/books/Book.pdf',
    bytes,
    shell: options,
    prepare: (context) =>
      context.addInitScript((entries) => {
        if (window.top !== window || sessionStorage.getItem('__seeded')) return;
        sessionStorage.setItem('__seeded', '1');
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      }, storage),
  });
}

/** The Translate menu as text: "—" for separators, "# " for headers, "✓ " for the checked item, "  " for indented. */
async function openMenu(tab) {
  await tab.click('[data-action="translate"]');
  await tab.waitForSelector('.menu');
  return tab.evaluate(() =>
    [...document.querySelectorAll('.menu > *')].map((row) => {
      if (row.classList.contains('menu-separator')) return '—';
      if (row.classList.contains('menu-header')) return `# ${row.textContent}`;
      const checked = row.querySelector('.menu-check').textContent ? '✓ ' : '';
      return `${row.classList.contains('indent') ? '  ' : ''}${checked}${row.querySelector('.menu-label').textContent}`;
    }),
  );
}

const choose = (tab, label) => tab.click(`.menu .menu-item:has(.menu-label:text-is("${label}"))`);

/** The translation layer of a page in the book frame, as {pending, blocks: [text]}. */
function layer(frame, index) {
  return frame.evaluate((i) => {
    const pageElement = document.querySelector(`img[data-page="${i}"]`).parentElement;
    const trans = pageElement.querySelector('.trans');
    return {
      pending: trans.querySelectorAll('.trans-pending').length,
      blocks: [...trans.querySelectorAll('.trans-block')].map((b) => b.textContent),
    };
  }, index);
}

const waitLayer = (frame, index, test) =>
  frame.waitForFunction(
    ([i, source]) => {
      const trans = document.querySelector(`img[data-page="${i}"]`).parentElement.querySelector('.trans');
      const pending = trans.querySelectorAll('.trans-pending').length;
      const blocks = trans.querySelectorAll('.trans-block').length;
      return new Function('pending', 'blocks', `return ${source}`)(pending, blocks);
    },
    [index, test],
  );

const translateCalls = (tab) => callsOf(tab, 'translate_texts');

const toast = (tab) => tab.evaluate(() => document.querySelector('#app-toast.visible')?.textContent ?? null);

test('without installed packs the menu only offers to add languages, which opens Settings', async () => {
  const { context, tab, errors } = await openBook(bookA);
  assert.deepEqual(await openMenu(tab), ['Add Translation Languages…']);
  assert.equal(await tab.getAttribute('[data-action="translate"]', 'title'), 'Translate this book');
  await choose(tab, 'Add Translation Languages…');
  await tab.waitForSelector('.reader', { state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a text page is shown pending, then translated batch by batch; the menu follows the choice', async () => {
  const { context, tab, frame, errors } = await openBook(
    bookA,
    { models: [...germanPack, ...frenchPack], delays: { translate_texts: 500 } },
    { translateTo: 'fr' },
  );
  assert.deepEqual(await openMenu(tab), ['# Translate Into', '  Français', '  English', '—', 'More Languages…']);
  await choose(tab, 'English');

  // Pending boxes first, then the first batch (blocks of 3 + 4 + 2 sentences), then the last.
  await waitLayer(frame, 0, 'pending === 4 && blocks === 0');
  await waitLayer(frame, 0, 'pending === 1 && blocks === 3');
  await waitLayer(frame, 0, 'pending === 0 && blocks === 4');
  const drawn = await layer(frame, 0);
  assert.equal(drawn.blocks[0], 'DER HUND IST SEHR ALT UND MÜDE. ER SCHLÄFT AUF DEM SOFA. WIR LIEBEN IHN SEHR.');
  assert.equal(drawn.blocks[3], 'AM ABEND KOMMEN DIE FREUNDE ZU UNS.');
  const firstPage = (await translateCalls(tab)).slice(0, 2);
  assert.deepEqual(firstPage.map((c) => [c.model, c.texts.length, c.prefix]), [
    ['opus-mt-de-en', 9, null],
    ['opus-mt-de-en', 1, null],
  ]);
  assert.equal(firstPage[0].texts[0], 'Der Hund ist sehr alt und müde.');

  // Sized to the page: type in pixels, text that fits, the backdrop under the block.
  const fitted = await frame.evaluate(() =>
    [...document.querySelector('img[data-page="0"]').parentElement.querySelectorAll('.trans-block')].map((b) => ({
      font: b.style.fontSize,
      fits: b.scrollHeight <= b.clientHeight + 1,
      backdrop: b.style.backgroundImage.startsWith('url("blob:'),
      size: b.style.backgroundSize,
      color: b.style.color,
      lang: b.lang,
    })),
  );
  const layerSize = await frame.evaluate(() => {
    const trans = document.querySelector('img[data-page="0"]').parentElement.querySelector('.trans');
    return `${trans.clientWidth}px ${trans.clientHeight}px`;
  });
  for (const block of fitted) {
    assert.match(block.font, /^\d+(\.\d+)?px$/);
    assert.deepEqual([block.fits, block.backdrop, block.size, block.lang], [true, true, layerSize, 'en']);
    assert.ok(block.color.match(/\d+/g).every((value) => Number(value) < 40), `black type stays near-black: ${block.color}`);
  }

  // Each word is its own numbered span, counted across the page.
  const words = await frame.evaluate(() => [...document.querySelector('img[data-page="0"]').parentElement.querySelectorAll('.tw')].map((w) => w.dataset.i));
  assert.deepEqual(words.slice(0, 3), ['0', '1', '2']);
  assert.equal(new Set(words).size, words.length);

  assert.equal(await tab.getAttribute('[data-action="translate"]', 'title'), 'Translated into English');
  assert.equal(await tab.textContent('[data-action="translate"] .tb-progress'), 'EN');
  assert.equal(await tab.evaluate(() => localStorage.getItem('translateTo')), 'en');
  const shot = await preview.screenshot(tab, 'translated-page');
  assert.ok(shot.endsWith('.png'));

  assert.deepEqual(await openMenu(tab), ['Show Original', '—', '# Translate Into', '  ✓ English', '  Français', '—', 'More Languages…']);

  // Through English: two requests per batch. Page 1 (French) is translated
  // ahead while hidden; its request must be in before the record is cleared.
  await waitLayer(frame, 1, 'pending === 0 && blocks === 1');
  await tab.evaluate(() => {
    window.__fakeShell.calls.length = 0;
  });
  await choose(tab, 'Français');
  await waitLayer(frame, 0, 'pending === 0 && blocks === 4');
  const throughEnglish = (await translateCalls(tab)).slice(0, 4);
  assert.deepEqual(throughEnglish.map((c) => [c.model, c.texts.length]), [
    ['opus-mt-de-en', 9],
    ['opus-mt-en-fr', 9],
    ['opus-mt-de-en', 1],
    ['opus-mt-en-fr', 1],
  ]);
  assert.equal(throughEnglish[1].texts[0], 'DER HUND IST SEHR ALT UND MÜDE.');

  // Back to the original; choosing English again shows the cached pages at once.
  await openMenu(tab);
  await choose(tab, 'Show Original');
  await waitLayer(frame, 0, 'pending === 0 && blocks === 0');
  assert.equal(await tab.getAttribute('[data-action="translate"]', 'title'), 'Translate this book');
  await tab.evaluate(() => {
    window.__fakeShell.calls.length = 0;
  });
  await openMenu(tab);
  await choose(tab, 'English');
  await waitLayer(frame, 0, 'blocks === 4');
  assert.deepEqual(
    (await translateCalls(tab)).filter((c) => c.texts[0].startsWith('Der Hund')),
    [],
    'page 0 is not translated twice',
  );

  // Pages 3 (English) and 4 (German): the English page shows nothing and no toast.
  await tab.click('[data-action="next"]');
  await tab.waitForFunction(() => document.querySelector('[data-action="goto"]').textContent === '2–3 of 5');
  await waitLayer(frame, 2, 'blocks === 1');
  // Page 1 was translated ahead while hidden; it is sized once it shows.
  await frame.waitForTimeout(300);
  const ahead = await frame.evaluate(() => {
    const block = document.querySelector('img[data-page="1"]').parentElement.querySelector('.trans-block');
    return { text: block.textContent, font: block.style.fontSize, fits: block.scrollHeight <= block.clientHeight + 1 };
  });
  assert.equal(ahead.text, 'LE CHAT EST SUR LA TABLE ET IL DORT. NOUS SOMMES DANS LA MAISON.');
  assert.match(ahead.font, /px$/);
  assert.equal(ahead.fits, true);
  await tab.click('[data-action="next"]');
  await tab.waitForFunction(() => document.querySelector('[data-action="goto"]').textContent === '4–5 of 5');
  await waitLayer(frame, 4, 'blocks === 1');
  assert.deepEqual(await layer(frame, 3), { pending: 0, blocks: [] });
  assert.equal(await toast(tab), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a visible page whose language has no pack asks for it', async () => {
  const { context, tab, frame, errors } = await openBook(bookB, { models: germanPack });
  assert.deepEqual(await openMenu(tab), ['# Translate Into', '  English', '—', 'More Languages…']);
  await choose(tab, 'English');
  await tab.waitForFunction(() => document.querySelector('#app-toast.visible'));
  assert.equal(await toast(tab), 'Add Français in Settings › Translation to translate this page.');
  assert.deepEqual(await layer(frame, 0), { pending: 0, blocks: [] });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a failing translate_texts shows its text and keeps the pending boxes; a new choice tries again', async () => {
  const { context, tab, frame, errors } = await openBook(bookA, { models: germanPack, failures: { translate_texts: 'model not loaded' } });
  await openMenu(tab);
  await choose(tab, 'English');
  await tab.waitForFunction(() => document.querySelector('#app-toast.visible'));
  assert.equal(await toast(tab), 'Translation failed: model not loaded');
  assert.deepEqual(await layer(frame, 0), { pending: 4, blocks: [] });
  await tab.waitForFunction(() => !document.querySelector('[data-action="translate"] .spinner'));

  await tab.evaluate(() => {
    delete window.__fakeShell.failures.translate_texts;
  });
  await openMenu(tab);
  await choose(tab, 'Show Original');
  await openMenu(tab);
  await choose(tab, 'English');
  await waitLayer(frame, 0, 'pending === 0 && blocks === 4');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a chapter-title page of four words goes to the manga reading, not to the text pipeline', async () => {
  const { context, tab, frame, errors } = await openBook(bookC, { models: germanPack });
  await openMenu(tab);
  await choose(tab, 'English');
  await waitLayer(frame, 0, 'pending === 0 && blocks === 4');
  await tab.waitForFunction(() => window.__fakeShell.calls.some((c) => c.name === 'manga_detect'));
  const texts = (await translateCalls(tab)).flatMap((c) => c.texts);
  assert.equal(texts.some((text) => text.includes('Kapitel')), false);
  // Prepared ahead, the page fails silently and is forgotten.
  assert.equal(await toast(tab), null);
  assert.deepEqual(await layer(frame, 1), { pending: 0, blocks: [] });
  assert.deepEqual(errors, []);
  await context.close();
});
