import { describe, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { ReadAloud, chooseEngine, readingErrorText } from '../../../web/src/tts/read-aloud.js';
import { languageDisplayName, voiceMenuItems } from '../../../web/src/tts/voice-menu.js';
import { CommandError } from '../../../web/src/core/errors.js';
import { readAloudButtons } from '../../../web/src/tts/read-aloud-toolbar.js';
import { voicesFor } from '../../../web/src/tts/voice-catalogue.js';

const settle = () => new Promise((done) => setImmediate(done));
const firstEnglish = voicesFor('en')[0];

function memorySettings({ declined: refused = [], ...values } = {}) {
  const declined = new Set(refused);
  return {
    engine: 'auto',
    speed: 1,
    voices: [],
    stored: {},
    naturalVoice: (lang) => voicesFor(lang)[0]?.id,
    declined: (id) => declined.has(id),
    setDeclined(id, flag) {
      if (flag) declined.add(id);
      else declined.delete(id);
    },
    setNaturalVoice(lang, id) {
      this.stored[`voice-${lang}`] = id;
    },
    setSystemVoice(lang, uri) {
      this.stored[`system-${lang}`] = uri;
    },
    loadSystemVoices() {
      return Promise.resolve(this.voices);
    },
    bestSystemVoice(lang) {
      return this.voices.find((voice) => voice.lang.toLowerCase().startsWith(lang));
    },
    ...values,
  };
}

function platformWith({ desktop = true, installed = false, loaded = false, confirm = false, settings = memorySettings() } = {}) {
  const calls = { toasts: [], confirms: [], installedChecks: 0 };
  return {
    calls,
    settings,
    desktop,
    toast: (text) => calls.toasts.push(text),
    confirm: async (text, options) => {
      calls.confirms.push([text, options]);
      return confirm;
    },
    isVoiceLoaded: () => loaded,
    isVoiceInstalled: async () => {
      calls.installedChecks += 1;
      if (installed === 'fail') throw new Error('no data folder');
      return installed;
    },
    voicesInstalled: async (ids) => new Map(ids.map((id, at) => [id, installed === true || (Array.isArray(installed) && installed.includes(at))])),
    showMenu: () => {},
    language: () => 'de-AT',
  };
}

describe('chooseEngine', () => {
  test('the rules, in order', async () => {
    const cases = [
      ['a language without catalogue voices', 'ta', {}, 'system', 0],
      ['engine set to system', 'en', { settings: memorySettings({ engine: 'system' }), installed: true }, 'system', 0],
      ['outside the desktop application', 'en', { desktop: false, installed: true }, 'system', 0],
      ['the voice is downloaded', 'en', { installed: true }, 'natural', 0],
      ['the voice is loaded', 'en', { loaded: true }, 'natural', 0],
      ['the voice was refused before', 'en', { settings: memorySettings({ declined: [firstEnglish.id] }) }, 'system', 0],
      ['download agreed', 'en', { confirm: true }, 'natural', 1],
      ['download refused', 'en', { confirm: false }, 'system', 1],
      ['the installed check fails: asked as missing', 'en', { installed: 'fail', confirm: true }, 'natural', 1],
    ];
    for (const [name, lang, options, engine, asked] of cases) {
      const platform = platformWith(options);
      assert.equal(await chooseEngine(lang, platform), engine, name);
      assert.equal(platform.calls.confirms.length, asked, name);
    }
  });

  test('a voice loaded in the page is taken without asking the native side', async () => {
    const platform = platformWith({ loaded: true });
    assert.equal(await chooseEngine('en', platform), 'natural');
    assert.equal(platform.calls.installedChecks, 0);
  });

  test('the download question, and a refusal that is remembered', async () => {
    const platform = platformWith({ confirm: false });
    await chooseEngine('en', platform);
    const [[text, options]] = platform.calls.confirms;
    assert.equal(text, `Download the voice “${firstEnglish.name}” (about 60 MB)?`);
    assert.deepEqual(options, {
      detail: 'It sounds like a real person and works offline once downloaded. You can also manage voices in Settings › Read Aloud.',
      okLabel: 'Download',
    });
    assert.equal(platform.settings.declined(firstEnglish.id), true);
    assert.equal(await chooseEngine('en', platform), 'system');
    assert.equal(platform.calls.confirms.length, 1, 'not asked again');
  });
});

const words = (...texts) => texts.map((text, at) => [0.1 * at, 0.1, 0.05, 0.02, text, {}]);

/**
 * Reading aloud over a fake reader port and narrator. `calls` records the
 * narrator's calls and, once `spy` replaced them, the reading's own steps.
 */
function fakeReading({ pages = {}, visible = [0], canGoForward = true, translateTo = null, translations, isManga = false, platform = platformWith() } = {}) {
  const calls = [];
  const port = {
    book: {
      words: async (page) => {
        if (pages[page] === 'fail') throw new Error('cancelled');
        return pages[page] ?? [];
      },
    },
    currentPage: visible[0],
    visiblePages: visible,
    canGoForward,
    isManga,
    renders: 0,
    marks: [],
    turn: () => calls.push(['port turn']),
    withBookPage: (call) =>
      call({
        setSpoken: (range) => port.marks.push(['spoken', range]),
        setSpokenTranslation: (mark) => port.marks.push(['translation', mark]),
      }),
    renderToolbar: () => (port.renders += 1),
    toolbarButton: () => null,
    showSettings: () => calls.push(['settings']),
    onPageShown: (listener) => (port.showPage = listener),
  };
  const narrator = {
    state: 'idle',
    play: (chunks, options) => calls.push(['play', chunks.map((c) => [c.page, c.text]), options]),
    stop: () => calls.push(['stop']),
    pause: () => calls.push(['pause']),
    resume: () => calls.push(['resume']),
  };
  const translation = translations && { target: translateTo, pageTranslation: async (page, lang) => translations(page, lang) };
  const reading = new ReadAloud(port, {
    translation,
    platform,
    makeNarrator: (events) => Object.assign(narrator, events),
  });
  return { reading, port, narrator, calls, platform };
}

/** Starts listening without reading yet, then forgets what that recorded. */
function listen({ reading, port, calls }) {
  const held = mock.method(reading, 'readVisiblePages', () => {});
  reading.start();
  held.mock.restore();
  calls.length = 0;
  port.renders = 0;
}

/** Replaces the reading's own steps by records in `calls`. */
function spy({ reading, calls }, engine = 'system') {
  mock.method(reading, 'chooseEngine', async (lang) => {
    calls.push(['chooseEngine', lang]);
    return engine;
  });
  mock.method(reading, 'turnForReading', (skipped) => calls.push(['turn', skipped]));
  mock.method(reading, 'stop', () => calls.push(['stopReadAloud']));
  mock.method(reading, 'start', () => calls.push(['startReadAloud']));
}

/** A reading that is on, its steps recorded. */
function listeningReading(options, engine) {
  const fake = fakeReading(options);
  listen(fake);
  spy(fake, engine);
  return fake;
}

/** Where the narrator's next spoken word is marked: "spoken" (the page's own words) or "translation". */
function markedLayer({ narrator, port }) {
  port.marks.length = 0;
  narrator.onWord(0, 1);
  return port.marks[0][0];
}

describe('readVisiblePages', () => {
  test('reads the visible pages in their own language', async () => {
    const fake = listeningReading({ visible: [4, 5], pages: { 4: words('Guten', 'Tag.'), 5: words('Wie', 'geht', 'es', 'dir', 'und', 'der', 'Familie?') } });
    await fake.reading.readVisiblePages(0);
    assert.equal(fake.reading.language, 'de');
    assert.deepEqual(fake.calls, [
      ['chooseEngine', 'de'],
      ['play', [[4, 'Guten Tag.'], [5, 'Wie geht es dir und der Familie?']], { engine: 'system', lang: 'de' }],
    ]);
    assert.equal(markedLayer(fake), 'spoken');
  });

  test('empty views are passed up to three times, then the reading ends with a notice', async () => {
    const cases = [
      ['an empty view', { canGoForward: true }, 0, [['turn', 1]], []],
      ['the third empty view', { canGoForward: true }, 2, [['turn', 3]], []],
      ['the fourth empty view', { canGoForward: true }, 3, [['stopReadAloud']], ['There is no text to read on this page.']],
      ['the end of the book', { canGoForward: false }, 0, [['stopReadAloud']], ['There is no text to read on this page.']],
      ['words that fail to load count as none', { canGoForward: true, pages: { 0: 'fail' } }, 0, [['turn', 1]], []],
      ['blank words count as none', { canGoForward: true, pages: { 0: words(' ', '') } }, 1, [['turn', 2]], []],
    ];
    for (const [name, options, skipped, calls, toasts] of cases) {
      const fake = listeningReading(options);
      await fake.reading.readVisiblePages(skipped);
      assert.deepEqual(fake.calls, calls, name);
      assert.deepEqual(fake.platform.calls.toasts, toasts, name);
    }
  });

  test('with a translation shown the translated words are read in the target language', async () => {
    const items = { 0: [{ pending: true }, { text: 'Bonjour le monde.' }], 1: Promise.reject(new Error('Translation failed')) };
    items[1].catch(() => {});
    const fake = listeningReading({ visible: [0, 1], translateTo: 'fr', pages: { 0: words('Hello', 'world.') }, translations: (page) => items[page] });
    await fake.reading.readVisiblePages(0);
    assert.equal(markedLayer(fake), 'translation');
    assert.equal(fake.reading.language, 'fr');
    assert.deepEqual(fake.calls.at(-1), ['play', [[0, 'Bonjour le monde.']], { engine: 'system', lang: 'fr' }]);
  });

  test('a translation that is empty or fails everywhere reads the page itself', async () => {
    for (const translations of [() => [], () => Promise.reject(new Error('model not loaded')), undefined]) {
      const fake = listeningReading({ translateTo: 'fr', pages: { 0: words('Hello', 'world.') }, translations });
      await fake.reading.readVisiblePages(0);
      assert.equal(markedLayer(fake), 'spoken');
      assert.deepEqual(fake.calls.at(-1), ['play', [[0, 'Hello world.']], { engine: 'system', lang: 'en' }]);
    }
  });

  test('a reading that was stopped or replaced meanwhile gives up', async () => {
    const stopped = fakeReading({ pages: { 0: words('Hello.') } });
    listen(stopped);
    const reading = stopped.reading.readVisiblePages(0);
    stopped.reading.stop();
    await reading;
    assert.deepEqual(stopped.calls, [['stop']], 'stopped, nothing played');
    assert.equal(stopped.reading.listening, false);

    // A new reading starts while the engine is chosen: only the new one plays.
    const replaced = fakeReading({ pages: { 0: words('Hello.') } });
    listen(replaced);
    let choices = 0;
    mock.method(replaced.reading, 'chooseEngine', async () => {
      choices += 1;
      if (choices === 1) await replaced.reading.readVisiblePages(0);
      return choices === 1 ? 'natural' : 'system';
    });
    await replaced.reading.readVisiblePages(0);
    assert.deepEqual(replaced.calls, [['play', [[0, 'Hello.']], { engine: 'system', lang: 'en' }]]);
  });
});

describe('going on page after page', () => {
  test('the end of the visible pages turns the page, the end of the book stops quietly', () => {
    const middle = listeningReading({ canGoForward: true });
    middle.narrator.onEnd();
    const last = listeningReading({ canGoForward: false });
    last.narrator.onEnd();
    const stopped = fakeReading();
    spy(stopped);
    stopped.narrator.onEnd();
    assert.deepEqual([middle.calls, last.calls, stopped.calls], [[['turn', 0]], [['stopReadAloud']], []]);
  });

  test('turns: the reader’s own goes on with its count, the user’s stops the voice, quick turns read once', () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      const fake = fakeReading();
      listen(fake);
      const { reading, port, calls } = fake;
      reading.turnForReading(2);
      assert.deepEqual(calls, [['port turn']]);
      calls.length = 0;
      mock.method(reading, 'readVisiblePages', (skipped) => calls.push(['read', skipped]));
      port.showPage();
      mock.timers.tick(749);
      assert.deepEqual(calls, []);
      mock.timers.tick(1);
      assert.deepEqual(calls, [['read', 2]]);

      calls.length = 0;
      port.showPage();
      mock.timers.tick(400);
      port.showPage();
      mock.timers.tick(400);
      port.showPage();
      mock.timers.tick(750);
      assert.deepEqual(calls, [['stop'], ['stop'], ['stop'], ['read', 0]]);

      calls.length = 0;
      port.showPage();
      reading.stop();
      mock.timers.tick(750);
      assert.deepEqual(calls, [['stop'], ['stop']], 'the user’s turn and the stop; nothing read');

      calls.length = 0;
      port.showPage();
      assert.deepEqual(calls, [], 'a turn while not listening does nothing');
    } finally {
      mock.timers.reset();
    }
  });
});

describe('controls', () => {
  test('toggle by state', () => {
    const cases = [
      ['manga', { isManga: true, listening: false }, [], ['Reading aloud isn’t available for manga.']],
      ['not listening', { listening: false }, [['startReadAloud']], []],
      ['playing', { state: 'playing' }, [['pause']], []],
      ['paused', { state: 'paused' }, [['resume']], []],
      ['loading', { state: 'loading' }, [['stopReadAloud']], []],
      ['idle between pages', { state: 'idle' }, [], []],
    ];
    for (const [name, { isManga = false, listening = true, state = 'idle' }, calls, toasts] of cases) {
      const fake = fakeReading({ isManga });
      if (listening) listen(fake);
      spy(fake);
      fake.narrator.state = state;
      fake.reading.toggle();
      assert.deepEqual(fake.calls, calls, name);
      assert.deepEqual(fake.platform.calls.toasts, toasts, name);
    }
  });

  test('an error ends the reading with a toast; network failures get the connection message', () => {
    const cases = [
      [new Error('error sending request for url (https://hub/v.onnx)'), 'The voice could not be downloaded. Check your internet connection.'],
      [new Error('Network is unreachable'), 'The voice could not be downloaded. Check your internet connection.'],
      [new CommandError('piper_load', 'HTTP status 404'), 'The voice could not be downloaded. Check your internet connection.'],
      [new Error('synthesis-failed'), 'Reading aloud stopped: synthesis-failed'],
    ];
    for (const [error, text] of cases) assert.equal(readingErrorText(error), text);

    // The reading's own narrator, as the reader makes it.
    const platform = platformWith();
    const port = { renders: 0, renderToolbar: () => (port.renders += 1), withBookPage: () => {}, onPageShown: () => {} };
    const reading = new ReadAloud(port, { platform });
    listen({ reading, port, calls: [] });
    reading.narrator.onError(new Error('No voice is installed on this computer for reading aloud.'));
    assert.equal(reading.listening, false);
    assert.equal(port.renders, 1);
    assert.deepEqual(platform.calls.toasts, ['Reading aloud stopped: No voice is installed on this computer for reading aloud.']);
  });

  test('spoken words go to the page’s own words or the translation layer', async () => {
    const fake = listeningReading({ translateTo: 'fr', pages: { 3: words('Hello', 'world.') }, visible: [3], translations: () => [{ text: 'Bonjour.' }] });
    await fake.reading.readVisiblePages(0);
    const { narrator, port } = fake;
    narrator.onWord(3, 2);
    narrator.onWord(null, null);
    const own = listeningReading({ pages: { 3: words('Hello', 'world.') }, visible: [3] });
    await own.reading.readVisiblePages(0);
    own.narrator.onWord(3, 7);
    assert.deepEqual([...own.port.marks, ...port.marks], [
      ['spoken', { page: 3, start: 7, end: 7 }],
      ['translation', { page: 3, index: 2 }],
      ['spoken', null],
      ['translation', null],
    ]);
  });

  test('the listen button follows the reading', () => {
    const cases = [
      [{ listening: false, state: 'idle' }, 'Listen: read this page aloud (Space)', 'play', false],
      [{ listening: true, state: 'playing' }, 'Pause Reading (Space)', 'pause', true],
      [{ listening: true, state: 'paused' }, 'Resume Reading (Space)', 'play', true],
      [{ listening: true, state: 'idle' }, 'Listen: read this page aloud (Space)', 'play', true],
      [{ listening: true, state: 'loading' }, 'Preparing the voice…', null, true],
      [{ listening: true, state: 'loading', downloadProgress: 0.426 }, 'Downloading the natural voice…', null, true],
      [{ listening: true, state: 'loading', downloadProgress: 1 }, 'Preparing the voice…', null, true],
    ];
    for (const [{ listening, state, downloadProgress = null }, title, shape, stop] of cases) {
      const html = readAloudButtons({ listening, narrator: { state }, downloadProgress });
      const listen = html.match(/<button[^>]*data-action="listen"[^>]*>/)[0];
      assert.match(listen, new RegExp(`title="${title.replace(/[()]/g, '\\$&')}"`), title);
      assert.equal(listen.includes('active'), listening, title);
      assert.equal(html.includes('data-action="stopListening"'), stop, title);
      assert.equal(html.includes('title="Voice and Speed"'), true);
      if (shape) assert.equal(html.includes('<span class="listen-label">Listen</span>'), true, title);
      else assert.equal(html.includes('spinner tiny'), true, title);
    }
    assert.match(readAloudButtons({ listening: true, narrator: { state: 'loading' }, downloadProgress: 0.426 }), />42%</);

    // The reader's segment is the reading's own state.
    const fake = fakeReading();
    assert.doesNotMatch(fake.reading.buttonsHTML(null), /stopListening/);
    listen(fake);
    fake.narrator.state = 'loading';
    assert.match(fake.reading.buttonsHTML(0.426), /data-action="stopListening"/);
    assert.match(fake.reading.buttonsHTML(0.426), />42%</);
  });
});

describe('Voice and Speed menu', () => {
  /** A reading whose latest language is `lastLang` (none: nothing read yet), over a page of `pageWords`. */
  const view = (lastLang, pageWords = []) => ({ lastLang, pageWords, restarts: 0 });
  /** The menu of such a reading; before a reading, as the reading itself finds the language. */
  const menuOf = (reader, platform) => {
    const restart = () => (reader.restarts += 1);
    if (reader.lastLang) return voiceMenuItems({ language: async () => reader.lastLang, restart, showSettings: () => {} }, platform);
    const port = { currentPage: 0, book: { words: async () => reader.pageWords }, onPageShown: () => {}, showSettings: () => {} };
    const reading = new ReadAloud(port, { platform });
    mock.method(reading, 'restart', restart);
    return reading.voiceMenuItems();
  };
  const labels = (items) => items.map((item) => (item === 'separator' ? '—' : (item.header ?? `${item.checked ? '✓' : ''}${item.label}${item.disabled ? ' (off)' : ''}`)));
  const speedsPart = ['—', 'Speed', '0.75×', '✓1×', '1.25×', '1.5×', '2×'];

  test('natural mode lists the installed voices of the language', async () => {
    const german = voicesFor('de');
    const platform = platformWith({ installed: [0, 2] });
    const items = await menuOf(view('de'), platform);
    const name = (voice) => (voice.gender ? `${voice.name} (${voice.gender})` : voice.name);
    assert.deepEqual(labels(items), ['Voice · German', `✓${name(german[0])}`, name(german[2]), 'More Voices in Settings…', ...speedsPart]);
    const reader = view('de');
    platform.settings.setDeclined(german[2].id, true);
    (await menuOf(reader, platform))[2].action();
    assert.equal(platform.settings.stored['voice-de'], german[2].id);
    assert.equal(platform.settings.declined(german[2].id), false);
    assert.equal(reader.restarts, 1);

    const none = await menuOf(view('de'), platformWith({ installed: false }));
    assert.deepEqual(labels(none).slice(0, 3), ['Voice · German', 'No voice downloaded for this language (off)', 'Download Voices in Settings…']);
  });

  test('system mode lists the platform’s voices of the language; speeds restart the reading', async () => {
    const settings = memorySettings({
      engine: 'system',
      speed: 1.5,
      voices: [
        { name: 'Anna', lang: 'de-DE', voiceURI: 'anna' },
        { name: 'Daniel', lang: 'en-GB', voiceURI: 'daniel' },
        { name: 'Markus', lang: 'DE-at', voiceURI: 'markus' },
      ],
    });
    const platform = platformWith({ settings });
    // No reading yet: the language of the current page's words.
    const reader = view(undefined, words('Der', 'Hund', 'und', 'die', 'Katze', 'sind', 'nicht', 'hier'));
    const items = await menuOf(reader, platform);
    assert.deepEqual(labels(items), ['Voice · German', '✓Anna', 'Markus', '—', 'Speed', '0.75×', '1×', '1.25×', '✓1.5×', '2×']);
    items[2].action();
    assert.equal(settings.stored['system-de'], 'markus');
    items.at(-1).action();
    assert.equal(settings.speed, 2);
    assert.equal(reader.restarts, 2);

    const empty = await menuOf(view(undefined, []), platform);
    assert.deepEqual(labels(empty).slice(0, 3), ['Voice · German', '✓Anna', 'Markus'], 'no words: the web view’s language');
    const thai = await menuOf(view('th'), platform);
    assert.deepEqual(labels(thai).slice(0, 2), ['Voice · Thai', 'No voice installed for this language (off)']);
  });

  test('language names', () => {
    assert.deepEqual(['de', 'en', 'pt', 'xq'].map(languageDisplayName), ['German', 'English', 'Portuguese', 'Xq']);
  });
});
