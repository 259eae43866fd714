import { describe, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { Narrator } from '../../../web/src/tts/narrator.js';
import { amy, deferred, fakeSettings } from '../support/tts-fakes.js';

const settle = () => new Promise((done) => setImmediate(done));

/** The web view's speech synthesis, driven by the test. */
function fakeSpeech() {
  const speech = {
    spoken: [],
    calls: [],
    synthesis: {
      speak: (utterance) => speech.spoken.push(utterance),
      cancel: () => {
        speech.calls.push('cancel');
        const pending = speech.spoken.filter((u) => !u.done);
        for (const utterance of pending) {
          utterance.done = true;
          utterance.onerror?.({ error: 'interrupted' });
        }
      },
      pause: () => speech.calls.push('pause'),
      resume: () => speech.calls.push('resume'),
    },
    Utterance: class {
      constructor(text) {
        this.text = text;
      }
    },
    current: () => speech.spoken.findLast((u) => !u.done),
    finish() {
      const utterance = speech.current();
      utterance.done = true;
      utterance.onend?.();
    },
  };
  return speech;
}

function chunk(page, text, firstIndex = 0) {
  let offset = 0;
  const words = text.split(' ').map((word, at) => {
    const item = { index: firstIndex + at, start: offset, end: offset + word.length, text: word };
    offset += word.length + 1;
    return item;
  });
  return { page, text, words };
}

function narratorWith(platform) {
  const events = [];
  const narrator = new Narrator(
    {
      onWord: (page, index) => events.push(['word', page, index]),
      onEnd: () => events.push(['end']),
      onState: (state) => events.push(['state', state]),
      onError: (error) => events.push(['error', error.message]),
    },
    { log: { error() {} }, ...platform },
  );
  return { narrator, events };
}

const voiceEN = { name: 'English', lang: 'en-US', voiceURI: 'en' };
const voiceFR = { name: 'Français', lang: 'fr-FR', voiceURI: 'fr' };

describe('narrator: system engine', () => {
  test('reads each chunk as an utterance and follows its word boundaries', async () => {
    const speech = fakeSpeech();
    const settings = fakeSettings({ voices: [voiceFR, voiceEN], speed: 1.5 });
    const { narrator, events } = narratorWith({ speech, settings });
    const done = narrator.play([chunk(3, 'The example'), chunk(4, 'Next one.', 5)], { engine: 'system', lang: 'en' });
    await settle();
    assert.equal(narrator.state, 'playing');
    const first = speech.current();
    assert.deepEqual([first.text, first.voice, first.lang, first.rate], ['The example', voiceEN, 'en-US', 1.5]);
    first.onboundary({ name: 'word', charIndex: 0 });
    first.onboundary({ name: 'sentence', charIndex: 4 });
    first.onboundary({ charIndex: 4 });
    speech.finish();
    await settle();
    speech.current().onboundary({ name: 'word', charIndex: 5 });
    speech.finish();
    await done;
    assert.deepEqual(events, [
      ['state', 'playing'],
      ['word', 3, 0],
      ['word', 3, 1],
      ['word', 4, 6],
      ['word', null, null],
      ['state', 'idle'],
      ['end'],
    ]);
  });

  test('without boundary events the first word is marked 150 ms after the utterance starts', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      const speech = fakeSpeech();
      const { narrator, events } = narratorWith({ speech, settings: fakeSettings({ voices: [voiceFR] }) });
      narrator.play([chunk(0, 'Bonjour tout'), chunk(0, 'le monde', 2)], { engine: 'system', lang: 'en' });
      await settle();
      assert.equal(speech.current().voice, voiceFR, 'no voice for the language: the first listed');
      speech.current().onstart();
      mock.timers.tick(149);
      assert.deepEqual(events.filter((e) => e[0] === 'word'), []);
      mock.timers.tick(1);
      assert.deepEqual(events.filter((e) => e[0] === 'word'), [['word', 0, 0]]);
      speech.finish();
      await settle();
      const second = speech.current();
      second.onstart();
      second.onboundary({ name: 'word', charIndex: 3 });
      mock.timers.tick(200);
      assert.deepEqual(events.filter((e) => e[0] === 'word'), [
        ['word', 0, 0],
        ['word', 0, 3],
      ]);
      narrator.stop();
    } finally {
      mock.timers.reset();
    }
  });

  test('an utterance that ends within 150 ms gets no late first-word mark', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      const speech = fakeSpeech();
      const { narrator, events } = narratorWith({ speech, settings: fakeSettings({ voices: [voiceEN] }) });
      const done = narrator.play([chunk(0, 'Hi'), chunk(1, 'there')], { engine: 'system', lang: 'en' });
      await settle();
      speech.current().onstart();
      mock.timers.tick(100);
      speech.finish();
      await settle();
      mock.timers.tick(50);
      assert.deepEqual(events.filter((e) => e[0] === 'word'), []);
      speech.current().onstart();
      mock.timers.tick(150);
      assert.deepEqual(events.filter((e) => e[0] === 'word'), [['word', 1, 0]]);
      speech.finish();
      await done;
    } finally {
      mock.timers.reset();
    }
  });

  test('no voice at all, a platform error, and stop', async () => {
    const none = narratorWith({ speech: fakeSpeech(), settings: fakeSettings() });
    await none.narrator.play([chunk(0, 'Hello')], { engine: 'system', lang: 'en' });
    assert.deepEqual(none.events, [['error', 'No voice is installed on this computer for reading aloud.']]);
    assert.equal(none.narrator.state, 'idle');

    const speech = fakeSpeech();
    const failing = narratorWith({ speech, settings: fakeSettings({ voices: [voiceEN] }) });
    const done = failing.narrator.play([chunk(0, 'Hello')], { engine: 'system', lang: 'en' });
    await settle();
    speech.current().onerror({ error: 'synthesis-failed' });
    await done;
    assert.deepEqual(failing.events.slice(-3), [
      ['word', null, null],
      ['state', 'idle'],
      ['error', 'synthesis-failed'],
    ]);

    // Pause and resume go to the platform; stop cancels quietly.
    const quiet = narratorWith({ speech, settings: fakeSettings({ voices: [voiceEN] }) });
    const reading = quiet.narrator.play([chunk(0, 'Hello there'), chunk(0, 'Again')], { engine: 'system', lang: 'en' });
    await settle();
    quiet.narrator.resume();
    quiet.narrator.pause();
    quiet.narrator.pause();
    assert.equal(quiet.narrator.state, 'paused');
    quiet.narrator.resume();
    quiet.narrator.stop();
    await reading;
    assert.deepEqual(speech.calls.filter((c) => c !== 'cancel'), ['pause', 'resume']);
    assert.deepEqual(quiet.events, [
      ['state', 'playing'],
      ['state', 'paused'],
      ['state', 'playing'],
      ['word', null, null],
      ['state', 'idle'],
    ]);
    assert.equal(speech.spoken.filter((u) => u.text === 'Again').length, 0);
  });
});

/** An audio context with a clock the test moves. */
function fakeAudio() {
  const audio = {
    sources: [],
    contexts: [],
    make() {
      const context = {
        state: 'running',
        currentTime: 0,
        destination: {},
        async suspend() {
          context.state = 'suspended';
        },
        async resume() {
          context.state = 'running';
        },
        createBuffer(channels, length, rate) {
          const data = new Float32Array(length);
          return { channels, length, rate, getChannelData: () => data };
        },
        createBufferSource() {
          const source = {
            connect() {},
            start(when) {
              source.startedAt = when;
            },
            stop() {
              source.stopped = true;
              source.end();
            },
            end() {
              if (source.ended) return;
              source.ended = true;
              source.onended?.();
            },
          };
          audio.sources.push(source);
          return source;
        },
      };
      audio.contexts.push(context);
      return context;
    },
  };
  audio.context = audio.make();
  audio.audioContext = () => audio.context;
  return audio;
}

function fakeFrames() {
  let next = 1;
  const pending = new Map();
  return {
    request(callback) {
      pending.set(next, callback);
      return next++;
    },
    cancel(handle) {
      pending.delete(handle);
    },
    run() {
      const callbacks = [...pending.values()];
      pending.clear();
      for (const callback of callbacks) callback();
    },
    get count() {
      return pending.size;
    },
  };
}

/** A natural engine whose syntheses the test answers. */
function fakeEngine() {
  const engine = {
    loads: [],
    syntheses: [],
    cancels: 0,
    load(id) {
      const answer = deferred();
      engine.loads.push({ id, ...answer });
      return answer.promise;
    },
    synthesize(text, id, speed) {
      const answer = deferred();
      engine.syntheses.push({ text, id, speed, ...answer });
      return answer.promise;
    },
    cancelPending() {
      engine.cancels += 1;
      for (const synthesis of engine.syntheses) synthesis.reject(new Error('cancelled'));
    },
  };
  return engine;
}

// Samples loud from 0.1 s to 1.3 s at 100 Hz: two words of weights 10.5 and 13.5 start at 0.1 s and 0.625 s.
function loudSamples() {
  const samples = new Float32Array(140);
  samples.fill(0.5, 10, 131);
  return { samples, rate: 100 };
}

describe('narrator: natural engine', () => {
  function natural(settings = fakeSettings({ speed: 1.25 })) {
    const audio = fakeAudio();
    const frames = fakeFrames();
    const engine = fakeEngine();
    const speech = fakeSpeech();
    const { narrator, events } = narratorWith({ engine, audioContext: audio.audioContext, frames, speech, settings });
    return { narrator, events, audio, frames, engine, settings, speech };
  }

  test('loads the voice, synthesises two chunks ahead and marks words on the playback clock', async () => {
    const { narrator, events, audio, frames, engine, settings } = natural();
    const chunks = [chunk(2, 'Hello, world.'), chunk(2, 'Two', 2), chunk(3, 'Three', 0), chunk(3, 'Four', 1)];
    const done = narrator.play(chunks, { engine: 'natural', lang: 'en' });
    assert.equal(narrator.state, 'loading');
    assert.deepEqual(engine.loads.map((l) => l.id), [amy]);
    engine.loads[0].resolve({ sampleRate: 100, espeakVoice: 'en-us' });
    await settle();
    assert.equal(settings.used, true);
    assert.deepEqual(
      engine.syntheses.map((s) => [s.text, s.id, s.speed]),
      [
        ['Hello, world.', amy, 1.25],
        ['Two', amy, 1.25],
        ['Three', amy, 1.25],
      ],
    );
    assert.equal(narrator.state, 'loading');
    engine.syntheses[0].resolve(loudSamples());
    await settle();
    assert.equal(narrator.state, 'playing');
    const [source] = audio.sources;
    assert.equal(source.startedAt, 0.02);
    assert.deepEqual(events.at(-1), ['word', 2, 0], 'the first word as soon as the chunk is scheduled');
    audio.context.currentTime = 0.02 + 0.6;
    frames.run();
    assert.deepEqual(events.at(-1), ['word', 2, 0]);
    audio.context.currentTime = 0.02 + 0.63;
    frames.run();
    frames.run();
    assert.deepEqual(events.filter((e) => e[0] === 'word'), [
      ['word', 2, 0],
      ['word', 2, 1],
    ]);
    source.end();
    await settle();
    assert.equal(frames.count, 0, 'the frame of an ended chunk is cancelled');
    assert.equal(engine.syntheses.length, 4, 'the next chunk ahead is asked for once the first has played');
    for (const synthesis of engine.syntheses.slice(1)) synthesis.resolve({ samples: new Float32Array(10), rate: 100 });
    for (let at = 1; at < 4; at += 1) {
      await settle();
      audio.sources[at].end();
    }
    await done;
    assert.deepEqual(events.slice(-5), [
      ['word', 3, 0],
      ['word', 3, 1],
      ['word', null, null],
      ['state', 'idle'],
      ['end'],
    ]);
  });

  test('a reading paused between chunks stays paused and silent until resumed; stop while paused resumes the context', async () => {
    const { narrator, events, audio, engine } = natural();
    const done = narrator.play([chunk(0, 'One'), chunk(0, 'Two', 1)], { engine: 'natural', lang: 'en' });
    narrator.pause();
    assert.equal(narrator.state, 'loading', 'pause while loading does nothing');
    engine.loads[0].resolve({ sampleRate: 100, espeakVoice: 'en-us' });
    await settle();
    engine.syntheses[0].resolve(loudSamples());
    await settle();
    narrator.pause();
    assert.equal(narrator.state, 'paused');
    assert.equal(audio.context.state, 'suspended');
    audio.sources[0].end();
    engine.syntheses[1].resolve(loudSamples());
    await settle();
    assert.equal(audio.sources.length, 2, 'the next chunk is scheduled on the suspended context');
    assert.equal(narrator.state, 'paused');
    narrator.resume();
    assert.equal(audio.context.state, 'running');
    narrator.pause();
    narrator.stop();
    await done;
    assert.equal(audio.context.state, 'running');
    assert.equal(audio.sources[1].stopped, true);
    assert.deepEqual(events.filter((e) => e[0] === 'state').map((e) => e[1]), ['loading', 'playing', 'paused', 'playing', 'paused', 'idle']);
    assert.equal(events.filter((e) => e[0] === 'end').length, 0);
  });

  test('a new play stops the earlier reading, which then reports nothing more', async () => {
    const { narrator, events, engine, audio } = natural();
    const first = narrator.play([chunk(0, 'One'), chunk(0, 'Two', 1)], { engine: 'natural', lang: 'en' });
    engine.loads[0].resolve({ sampleRate: 100, espeakVoice: 'en-us' });
    await settle();
    engine.syntheses[0].resolve(loudSamples());
    await settle();
    const before = events.length;
    const second = narrator.play([chunk(5, 'Other')], { engine: 'natural', lang: 'en' });
    assert.deepEqual(events.slice(before, before + 2), [
      ['word', null, null],
      ['state', 'idle'],
    ]);
    await first;
    assert.equal(engine.cancels, 2, 'each play stops first');
    engine.loads[1].reject(new Error('The voice failed'));
    await second;
    assert.deepEqual(events.slice(before + 2), [
      ['state', 'loading'],
      ['word', null, null],
      ['state', 'idle'],
      ['error', 'The voice failed'],
    ]);
    assert.equal(audio.sources[0].stopped, true);
  });

  test('no chunks ends at once; a synthesis failure stops the reading and reports it', async () => {
    const { narrator, events, engine } = natural();
    await narrator.play([], { engine: 'natural', lang: 'en' });
    assert.deepEqual(events, [['end']]);
    assert.equal(narrator.state, 'idle');

    const done = narrator.play([chunk(0, 'One')], { engine: 'natural', lang: 'en' });
    engine.loads[0].resolve({ sampleRate: 100, espeakVoice: 'en-us' });
    await settle();
    engine.syntheses[0].reject(new Error('espeak-ng failed'));
    await done;
    assert.deepEqual(events.slice(-3), [
      ['word', null, null],
      ['state', 'idle'],
      ['error', 'espeak-ng failed'],
    ]);
  });
});
