import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { CommandError } from '../../../web/src/core/errors.js';
import {
  installedModels,
  isPackInstalled,
  languageName,
  mangaLanguage,
  mangaModel,
  modelFromEnglish,
  modelPairs,
  modelToEnglish,
  packModels,
  translateChain,
  translationLanguages,
  translationRoute,
  translationTargets,
} from '../../../web/src/translate/language-routing.js';

describe('language tables', () => {
  test('26 languages, English first, Hebrew last; 72 direct pairs', () => {
    assert.equal(translationLanguages.length, 26);
    assert.deepEqual(translationLanguages[0], { id: 'en', name: 'English' });
    assert.deepEqual(translationLanguages.at(-1), { id: 'he', name: 'עברית' });
    assert.equal(modelPairs.size, 72);
    assert.equal(mangaLanguage, 'ja');
    assert.equal(mangaModel, 'opus-mt-ja-en');
  });

  test('languageName gives the own name, or the code when not offered', () => {
    assert.equal(languageName('de'), 'Deutsch');
    assert.equal(languageName('id'), 'Bahasa Indonesia');
    assert.equal(languageName('ka'), 'ka');
  });
});

describe('packs of the 25 languages', () => {
  const direct = ['fr', 'es', 'de', 'it', 'nl', 'ru', 'uk', 'ar', 'zh', 'hi', 'vi', 'id', 'sv', 'da', 'fi', 'cs', 'hu'];
  const cases = [
    ...direct.map((l) => [l, { model: `opus-mt-${l}-en` }, { model: `opus-mt-en-${l}` }]),
    ['pt', { model: 'opus-mt-ROMANCE-en' }, { model: 'opus-mt-en-ROMANCE', prefix: '>>pt<<' }],
    ['ro', { model: 'opus-mt-ROMANCE-en' }, { model: 'opus-mt-en-ro' }],
    ['pl', { model: 'opus-mt-pl-en' }, { model: 'opus-mt-en-mul', prefix: '>>pol<<' }],
    ['ko', { model: 'opus-mt-ko-en' }, { model: 'opus-mt-en-mul', prefix: '>>kor<<' }],
    ['tr', { model: 'opus-mt-tr-en' }, { model: 'opus-mt-en-mul', prefix: '>>tur<<' }],
    ['ja', { model: 'opus-mt-ja-en' }, { model: 'opus-mt-en-jap' }],
    ['el', { model: 'opus-mt-mul-en' }, { model: 'opus-mt-en-mul', prefix: '>>ell<<' }],
    ['he', { model: 'opus-mt-mul-en' }, { model: 'opus-mt-en-mul', prefix: '>>heb<<' }],
  ];

  test('every language but English is in the table', () => {
    assert.deepEqual(
      cases.map(([l]) => l).sort(),
      translationLanguages.map((l) => l.id).filter((id) => id !== 'en').sort(),
    );
  });

  for (const [language, to, from] of cases) {
    test(`${language}: ${to.model} / ${from.model}${from.prefix ? ' ' + from.prefix : ''}`, () => {
      assert.deepEqual(modelToEnglish(language), to);
      assert.deepEqual(modelFromEnglish(language), from);
      assert.deepEqual(packModels(language), [to.model, from.model]);
    });
  }

  test('English needs no pack and is always installed', () => {
    assert.deepEqual(packModels('en'), []);
    assert.equal(isPackInstalled('en', new Set()), true);
  });

  test('languages outside the offered ones', () => {
    assert.deepEqual(modelToEnglish('ca'), { model: 'opus-mt-ROMANCE-en' });
    assert.deepEqual(modelToEnglish('ka'), { model: 'opus-mt-mul-en' });
    assert.equal(modelFromEnglish('ka'), null);
    assert.deepEqual(packModels('ka'), ['opus-mt-mul-en']);
    assert.deepEqual(modelFromEnglish('no'), { model: 'opus-mt-en-mul', prefix: '>>nob<<' });
  });

  test('shared models make Greek installed with Hebrew', () => {
    const installed = new Set(packModels('he'));
    assert.equal(isPackInstalled('el', installed), true);
    assert.equal(isPackInstalled('pl', installed), false);
  });
});

describe('translationRoute', () => {
  const cases = [
    ['de', 'fr', [{ model: 'opus-mt-de-en' }, { model: 'opus-mt-en-fr' }]],
    ['en', 'pt', [{ model: 'opus-mt-en-ROMANCE', prefix: '>>pt<<' }]],
    ['ko', 'en', [{ model: 'opus-mt-ko-en' }]],
    ['ja', 'ko', [{ model: 'opus-mt-ja-en' }, { model: 'opus-mt-en-mul', prefix: '>>kor<<' }]],
    ['fr', 'fr', []],
    ['en', 'en', []],
    ['en', 'ka', null],
    ['de', 'ka', null],
    ['ka', 'en', [{ model: 'opus-mt-mul-en' }]],
  ];
  for (const [source, target, route] of cases) {
    test(`${source} → ${target}`, () => assert.deepEqual(translationRoute(source, target), route));
  }
});

describe('translationTargets', () => {
  const ids = (languages) => languages.map((l) => l.id);

  test('nothing installed: a German text reaches nothing, an English one nothing', () => {
    assert.deepEqual(ids(translationTargets('de', new Set())), []);
    assert.deepEqual(ids(translationTargets('en', new Set())), []);
  });

  test('German to English plus the French and Korean packs', () => {
    const installed = new Set(['opus-mt-de-en', ...packModels('fr'), ...packModels('ko')]);
    assert.deepEqual(ids(translationTargets('de', installed)), ['en', 'fr', 'pl', 'ko', 'tr', 'el', 'he']);
  });

  test('a text already in a target is never offered its own language', () => {
    const installed = new Set([...packModels('fr'), ...packModels('de')]);
    assert.deepEqual(ids(translationTargets('fr', installed)), ['en', 'de']);
  });

  test('scans read as Japanese with only the manga model added reach English and from-English packs', () => {
    const installed = new Set([mangaModel, 'opus-mt-en-es']);
    assert.deepEqual(ids(translationTargets('ja', installed)), ['en', 'es']);
  });
});

describe('installedModels', () => {
  test('asks once for every pack model and keeps the true ones', async () => {
    const asked = [];
    const bridge = {
      isDesktop: true,
      async translateInstalled(models) {
        asked.push(models);
        return models.map((m) => m === 'opus-mt-de-en' || m === 'opus-mt-en-mul');
      },
    };
    const installed = await installedModels(bridge);
    assert.equal(asked.length, 1);
    assert.equal(new Set(asked[0]).size, asked[0].length);
    assert.ok(asked[0].includes('opus-mt-mul-en') && asked[0].includes('opus-mt-en-jap'));
    assert.deepEqual([...installed].sort(), ['opus-mt-de-en', 'opus-mt-en-mul']);
  });

  test('a browser preview has none and asks nothing', async () => {
    let asked = false;
    const installed = await installedModels({ isDesktop: false, translateInstalled: async () => (asked = true) });
    assert.equal(installed.size, 0);
    assert.equal(asked, false);
  });
});

describe('translateChain', () => {
  function fakeBridge(failOn) {
    const calls = [];
    return {
      calls,
      async translateTexts(model, texts, prefix) {
        calls.push({ model, texts, prefix });
        if (model === failOn) throw new CommandError('translate_texts', 'model not loaded');
        return texts.map((t) => `${t}>${model}${prefix ?? ''}`);
      },
    };
  }

  test('each step takes the previous output, with its prefix or null', async () => {
    const bridge = fakeBridge();
    const out = await translateChain(translationRoute('ja', 'ko'), ['a', 'b'], bridge);
    assert.deepEqual(bridge.calls.map((c) => [c.model, c.prefix]), [
      ['opus-mt-ja-en', null],
      ['opus-mt-en-mul', '>>kor<<'],
    ]);
    assert.deepEqual(bridge.calls[1].texts, ['a>opus-mt-ja-en', 'b>opus-mt-ja-en']);
    assert.deepEqual(out, ['a>opus-mt-ja-en>opus-mt-en-mul>>kor<<', 'b>opus-mt-ja-en>opus-mt-en-mul>>kor<<']);
  });

  test('an empty route gives the texts back unchanged', async () => {
    const bridge = fakeBridge();
    assert.deepEqual(await translateChain([], ['x'], bridge), ['x']);
    assert.equal(bridge.calls.length, 0);
  });

  test('the first failure rejects with its text and stops the chain', async () => {
    const bridge = fakeBridge('opus-mt-de-en');
    await assert.rejects(translateChain(translationRoute('de', 'fr'), ['x'], bridge), { message: 'model not loaded' });
    assert.equal(bridge.calls.length, 1);
  });
});
