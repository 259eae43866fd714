import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { CommandError } from '../../../web/src/core/errors.js';
import { PageTranslation, keptTranslationDistance, translationBadge, translateButton } from '../../../web/src/translate/page-translation.js';
import { sentenceBatches, translateBatches } from '../../../web/src/translate/translation-batches.js';
import { orderTargets, translateMenuItems } from '../../../web/src/translate/translate-menu.js';
import { translateChain, translationRoute } from '../../../web/src/translate/language-routing.js';

/** A block whose text holds `count` sentences, named by `name`. */
const block = (name, count) => ({ name, text: Array.from({ length: count }, (_, i) => `${name}${i + 1}.`).join(' ') });

describe('batches of whole blocks', () => {
  const blocks = [block('a', 3), block('b', 4), block('c', 2), block('d', 1)];

  test('3, 4, 2 and 1 sentences make two batches: 9 sentences, then 1', () => {
    assert.deepEqual(sentenceBatches(blocks).map((batch) => batch.map((b) => b.name)), [['a', 'b', 'c'], ['d']]);
  });

  test('exactly 8 sentences close a batch; a lone long block is its own batch', () => {
    assert.deepEqual(sentenceBatches([block('a', 8), block('b', 1)]).map((batch) => batch.length), [1, 1]);
    assert.deepEqual(sentenceBatches([block('a', 12)]).map((batch) => batch.length), [1]);
    assert.deepEqual(sentenceBatches([]), []);
  });

  test('through English each batch is two translate_texts requests; items are updated per batch', async () => {
    const calls = [];
    const bridge = {
      async translateTexts(model, texts, prefix) {
        calls.push([model, texts.length, prefix]);
        return texts.map((t) => `${t}|${model.slice(-2)}`);
      },
    };
    const updates = [];
    const route = translationRoute('de', 'pt');
    const done = await translateBatches(blocks, route, 'pt', (items) => updates.push(items), (r, texts) => translateChain(r, texts, bridge));
    assert.deepEqual(calls, [
      ['opus-mt-de-en', 9, null],
      ['opus-mt-en-ROMANCE', 9, '>>pt<<'],
      ['opus-mt-de-en', 1, null],
      ['opus-mt-en-ROMANCE', 1, '>>pt<<'],
    ]);
    assert.deepEqual(done[0], { name: 'a', lang: 'pt', text: 'a1.|en|CE a2.|en|CE a3.|en|CE' });
    assert.equal(done[3].text, 'd1.|en|CE');
    assert.deepEqual(
      updates.map((items) => items.map((item) => (item.pending ? `${item.name}…` : item.name))),
      [['a', 'b', 'c', 'd…'], ['a', 'b', 'c', 'd']],
    );
    assert.equal(updates[0][3].text, 'd1.', 'a pending block keeps its own text');
  });

  test('a failing batch rejects with its error; earlier batches were shown', async () => {
    const updates = [];
    let call = 0;
    const translate = async (route, texts) => {
      call += 1;
      if (call === 2) throw new CommandError('translate_texts', 'model not loaded');
      return texts;
    };
    await assert.rejects(translateBatches(blocks, [], 'en', (items) => updates.push(items), translate), { message: 'model not loaded' });
    assert.equal(updates.length, 1);
  });
});

describe('the translate button', () => {
  const view = (overrides) => ({ translating: 0, downloadProgress: null, translateTo: null, ...overrides });
  const cases = [
    ['nothing chosen', view({}), ''],
    ['a language chosen', view({ translateTo: 'de' }), '<span class="tb-progress">DE</span>'],
    ['a model downloading while translating', view({ translateTo: 'de', translating: 1, downloadProgress: 0.426 }), '<span class="tb-progress">43%</span>'],
    ['a finished download', view({ translateTo: 'de', translating: 1, downloadProgress: 1 }), '<span class="tb-progress">DE</span>'],
    ['progress without a running translation', view({ downloadProgress: 0.5 }), ''],
  ];
  for (const [name, state, badge] of cases) {
    test(`badge: ${name}`, () => assert.equal(translationBadge(state), badge));
  }

  test('title, active state and spinner', () => {
    const idle = translateButton(view({}));
    assert.match(idle, /title="Translate this book"/);
    assert.doesNotMatch(idle, /active|spinner/);
    const running = translateButton(view({ translateTo: 'fr', translating: 2 }));
    assert.match(running, /class="tb-button translate-button active"/);
    assert.match(running, /title="Translated into Français"/);
    assert.match(running, /class="spinner small light"/);
  });
});

describe('the Translate menu', () => {
  const targets = [{ id: 'en', name: 'English' }, { id: 'fr', name: 'Français' }, { id: 'pl', name: 'Polski' }];
  const actions = { original: () => 'original', translate: (id) => `to ${id}`, more: () => 'more' };
  const shown = (items) =>
    items.map((item) => {
      if (item === 'separator') return '—';
      if (item.header) return `# ${item.header}`;
      return `${item.indent ? '  ' : ''}${item.checked ? '✓ ' : ''}${item.label}`;
    });

  test('the stored language comes first; the others keep their order', () => {
    assert.deepEqual(orderTargets(targets, 'pl').map((t) => t.id), ['pl', 'en', 'fr']);
    assert.deepEqual(orderTargets(targets, 'de').map((t) => t.id), ['en', 'fr', 'pl']);
    assert.deepEqual(orderTargets(targets, null).map((t) => t.id), ['en', 'fr', 'pl']);
  });

  test('with targets and no choice', () => {
    assert.deepEqual(shown(translateMenuItems(targets, null, actions)), ['# Translate Into', '  English', '  Français', '  Polski', '—', 'More Languages…']);
  });

  test('with a choice: Show Original first and the chosen language checked', () => {
    const items = translateMenuItems(targets, 'fr', actions);
    assert.deepEqual(shown(items), ['Show Original', '—', '# Translate Into', '  English', '  ✓ Français', '  Polski', '—', 'More Languages…']);
    assert.equal(items[0].action(), 'original');
    assert.equal(items[5].action(), 'to pl');
    assert.equal(items.at(-1).action(), 'more');
  });

  test('without targets only the way to add languages', () => {
    assert.deepEqual(shown(translateMenuItems([], null, actions)), ['Add Translation Languages…']);
    assert.deepEqual(shown(translateMenuItems([], 'de', actions)), ['Show Original', '—', 'Add Translation Languages…']);
  });
});

describe('the cache of page translations', () => {
  test('finished translations of far pages are forgotten, their layers emptied and their images released', async () => {
    const cleared = [];
    const port = {
      currentPage: 0,
      visiblePages: [0],
      book: { pageCount: 1, words: async () => [] },
      withBookPage: (call) => call({ setTranslation: (page, items) => items === null && cleared.push(page) }),
      renderToolbar: () => {},
      onPageShown: () => {},
    };
    // Every page reads as a manga page with a lettered image of its own.
    const translated = [];
    const manga = {
      translatePage: async (page, language) => {
        translated.push(`${page}|${language}`);
        return [{ kind: 'page', image: `blob:page-${page}` }, { kind: 'bubble', text: 'hi' }];
      },
    };
    const translation = new PageTranslation(port, { manga });
    const revoked = [];
    const revoke = URL.revokeObjectURL;
    URL.revokeObjectURL = (url) => revoked.push(url);
    try {
      // Choosing English translates the one visible page.
      await translation.translateInto('en');
      await translation.pageTranslation(0, 'en');
      await translation.pageTranslation(1, 'de');
      port.currentPage = keptTranslationDistance + 1;
      await translation.pageTranslation(port.currentPage, 'en');
      assert.deepEqual(translated, ['0|en', '1|de', `${keptTranslationDistance + 1}|en`], 'each page once');
      assert.deepEqual(cleared, [0], 'only the layer showing the chosen language is emptied');
      assert.deepEqual(revoked, ['blob:page-0']);
      // The near ones are answered from the cache.
      await translation.pageTranslation(1, 'de');
      await translation.pageTranslation(keptTranslationDistance + 1, 'en');
      assert.equal(translated.length, 3);
      port.currentPage = 100;
      await translation.pageTranslation(100, 'en');
      assert.deepEqual(revoked, ['blob:page-0', 'blob:page-1', `blob:page-${keptTranslationDistance + 1}`], 'the rest go once they are far');
      // Forgotten pages are translated afresh when asked for again.
      await translation.pageTranslation(100, 'en');
      await translation.pageTranslation(1, 'de');
      assert.deepEqual(translated.slice(3), ['100|en', '1|de']);
    } finally {
      URL.revokeObjectURL = revoke;
    }
  });
});

describe('choosing the language shown', () => {
  /** A page translation over a fake reader of six text-free pages; `shown` records the book page's layers. */
  function fakeTranslation(visiblePages = [2, 3]) {
    const shown = [];
    const events = [];
    const port = {
      currentPage: visiblePages[0],
      visiblePages,
      book: { pageCount: 6, words: async () => [] },
      withBookPage: (call) => call({ setTranslation: (page, items) => shown.push([page, items && items.map((item) => item.text)]) }),
      renderToolbar: () => events.push('toolbar'),
      onPageShown: (listener) => (port.showPage = listener),
    };
    const made = [];
    const manga = {
      translatePage: async (page, language) => {
        made.push(`${page}|${language}`);
        return [{ text: `${page} in ${language}` }];
      },
    };
    const translation = new PageTranslation(port, { manga, onChoice: () => events.push('choice') });
    return { translation, port, shown, events, made };
  }

  test('a language translates the visible pages and the next; another one empties the layers first', async () => {
    const { translation, shown, events } = fakeTranslation();
    await translation.translateInto('fr');
    assert.equal(translation.target, 'fr');
    assert.deepEqual(shown, [[2, ['2 in fr']], [3, ['3 in fr']], [4, ['4 in fr']]]);
    assert.deepEqual(events, ['toolbar', 'choice']);
    assert.match(translation.buttonHTML(null), /<span class="tb-progress">FR<\/span>/);

    shown.length = 0;
    await translation.translateInto('de');
    assert.deepEqual(shown.slice(0, 6), [0, 1, 2, 3, 4, 5].map((page) => [page, null]));
    assert.deepEqual(shown.slice(6), [[2, ['2 in de']], [3, ['3 in de']], [4, ['4 in de']]]);
  });

  test('the original empties the layers and keeps the cache; a page shown later is translated only with a language chosen', async () => {
    const { translation, port, shown, events, made } = fakeTranslation([2]);
    await translation.translateInto('fr');
    events.length = 0;
    shown.length = 0;
    translation.showOriginal();
    assert.equal(translation.target, null);
    assert.deepEqual(shown, [0, 1, 2, 3, 4, 5].map((page) => [page, null]));
    assert.deepEqual(events, ['toolbar', 'choice']);

    shown.length = 0;
    port.showPage();
    await new Promise((done) => setImmediate(done));
    assert.deepEqual(shown, [], 'nothing chosen, nothing translated');

    await translation.translateInto('fr');
    assert.deepEqual(made, ['2|fr', '3|fr'], 'the pages come from the cache the second time');
    shown.length = 0;
    port.visiblePages = [4];
    port.showPage();
    await new Promise((done) => setImmediate(done));
    assert.deepEqual(shown, [[4, ['4 in fr']], [5, ['5 in fr']]]);
  });
});
