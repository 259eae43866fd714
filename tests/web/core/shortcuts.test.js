import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mock } from 'node:test';
import {
  ShortcutManager,
  keyLabel,
  shortcutLabel,
  shortcutFromEvent,
  withShortcut,
} from '../../../web/src/core/shortcuts.js';

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return {
    map,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    removeItem: (k) => map.delete(k),
  };
}

const press = (code, flags = {}) => ({ code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...flags });

describe('labels', () => {
  test('keyLabel by code on both platforms', () => {
    for (const [code, other, mac] of [
      ['ArrowRight', '→', '→'],
      ['Enter', 'Enter', '↩'],
      ['Tab', 'Tab', '⇥'],
      ['Backspace', 'Backspace', '⌫'],
      ['Delete', 'Del', '⌦'],
      ['Home', 'Home', '↖'],
      ['End', 'End', '↘'],
      ['PageUp', 'PgUp', '⇞'],
      ['PageDown', 'PgDn', '⇟'],
      ['Escape', 'Esc', 'Esc'],
      ['Space', 'Space', 'Space'],
      ['Backslash', '\\', '\\'],
      ['Backquote', '`', '`'],
      ['BracketLeft', '[', '['],
      ['KeyL', 'L', 'L'],
      ['Digit3', '3', '3'],
      ['Numpad7', 'Num 7', 'Num 7'],
      ['NumpadAdd', 'Num Add', 'Num Add'],
      ['IntlBackslash', 'IntlBackslash', 'IntlBackslash'],
      ['F4', 'F4', 'F4'],
    ]) {
      assert.equal(keyLabel(code, false), other, code);
      assert.equal(keyLabel(code, true), mac, `${code} on macOS`);
    }
  });

  test('the default labels of every action', () => {
    const expected = {
      nextPage: ['→', '→'],
      previousPage: ['←', '←'],
      firstPage: ['Ctrl+↑', '⌘↑'],
      lastPage: ['Ctrl+↓', '⌘↓'],
      goToPage: ['Ctrl+L', '⌘L'],
      toggleBookmark: ['Ctrl+D', '⌘D'],
      toggleHighlighter: ['Ctrl+Shift+H', '⇧⌘H'],
      toggleReadAloud: ['Space', 'Space'],
      toggleSidebar: ['Ctrl+Alt+S', '⌃⌘S'],
      toggleFullScreen: ['F', 'F'],
    };
    const other = new ShortcutManager({ mac: false, storage: memoryStorage() });
    const mac = new ShortcutManager({ mac: true, storage: memoryStorage() });
    assert.deepEqual(other.actions.map((a) => a.id), Object.keys(expected));
    for (const [id, [otherLabel, macLabel]] of Object.entries(expected)) {
      assert.equal(other.label(id), otherLabel, id);
      assert.equal(mac.label(id), macLabel, `${id} on macOS`);
    }
  });

  test('shortcutLabel orders the modifiers', () => {
    const all = { code: 'KeyK', mod: true, ctrl: true, alt: true, shift: true };
    assert.equal(shortcutLabel(all, true), '⌃⌥⇧⌘K');
    assert.equal(shortcutLabel({ ...all, ctrl: false }, false), 'Ctrl+Alt+Shift+K');
    assert.equal(shortcutLabel(null, false), 'None');
  });

  test('shortcutFromEvent reads the primary modifier by platform', () => {
    const event = press('KeyS', { ctrlKey: true, metaKey: true, altKey: true });
    assert.deepEqual(shortcutFromEvent(event, false), { code: 'KeyS', mod: true, ctrl: false, alt: true, shift: false });
    assert.deepEqual(shortcutFromEvent(press('KeyS', { ctrlKey: true }), true), { code: 'KeyS', mod: false, ctrl: true, alt: false, shift: false });
    assert.deepEqual(shortcutFromEvent(press('KeyS', { metaKey: true }), false).mod, false);
  });

  test('withShortcut adds the label in parentheses, or nothing without a shortcut', () => {
    const manager = new ShortcutManager({ mac: false, storage: memoryStorage({ customShortcuts: '{"goToPage":null}' }) });
    assert.equal(withShortcut('Next Page', 'nextPage', manager), 'Next Page (→)');
    assert.equal(withShortcut('Go to Page', 'goToPage', manager), 'Go to Page');
  });
});

describe('ShortcutManager', () => {
  let storage;
  let manager;
  beforeEach(() => {
    mock.timers.enable({ apis: ['setTimeout'] });
    storage = memoryStorage();
    manager = new ShortcutManager({ mac: false, storage });
  });
  afterEach(() => mock.timers.reset());

  const stored = () => JSON.parse(storage.map.get('customShortcuts'));

  test('actionFor matches exactly, in table order', () => {
    for (const [event, expected] of [
      [press('ArrowRight'), 'nextPage'],
      [press('ArrowRight', { shiftKey: true }), null],
      [press('KeyH', { ctrlKey: true, shiftKey: true }), 'toggleHighlighter'],
      [press('KeyH', { ctrlKey: true }), null],
      [press('KeyS', { ctrlKey: true, altKey: true }), 'toggleSidebar'],
      [press('KeyF'), 'toggleFullScreen'],
      [press('KeyL', { metaKey: true }), null],
    ]) {
      assert.equal(manager.actionFor(event), expected, JSON.stringify(event));
    }
  });

  test('a reserved combination is refused and recording goes on', () => {
    manager.startRecording('goToPage');
    for (const event of [press('KeyO', { ctrlKey: true }), press('F4', { altKey: true }), press('BracketLeft', { ctrlKey: true })]) {
      manager.record(event);
      assert.equal(manager.recording, 'goToPage');
    }
    assert.equal(manager.notice, 'Ctrl+[ is reserved. Choose another combination.');
    manager.record(press('KeyO', { ctrlKey: true }));
    assert.equal(manager.notice, 'Ctrl+O is reserved. Choose another combination.');
    assert.equal(storage.map.has('customShortcuts'), false);
    const mac = new ShortcutManager({ mac: true, storage: memoryStorage() });
    mac.startRecording('goToPage');
    mac.record(press('KeyM', { metaKey: true }));
    assert.equal(mac.notice, '⌘M is reserved. Choose another combination.');
    mac.record(press('F4', { altKey: true }));
    assert.equal(mac.recording, null, 'Alt+F4 is free on macOS');
  });

  test('taking another action\'s combination leaves that action without one', () => {
    manager.startRecording('previousPage');
    manager.record(press('ArrowRight'));
    assert.equal(manager.notice, '→ was used by “Next Page”, which no longer has a shortcut.');
    assert.equal(manager.label('nextPage'), 'None');
    assert.equal(manager.label('previousPage'), '→');
    assert.equal(manager.recording, null);
    assert.equal(
      storage.map.get('customShortcuts'),
      '{"nextPage":null,"previousPage":{"code":"ArrowRight","mod":false,"ctrl":false,"alt":false,"shift":false}}',
    );
  });

  test('recording rules for modifiers, Escape, Backspace and the default', () => {
    manager.startRecording('goToPage');
    manager.record(press('ShiftLeft', { shiftKey: true }));
    assert.equal(manager.recording, 'goToPage', 'a lone modifier waits for a key');
    manager.record(press('Escape'));
    assert.equal(manager.recording, null);
    assert.equal(manager.isDefault('goToPage'), true, 'bare Escape cancels');

    manager.startRecording('goToPage');
    manager.record(press('Escape', { shiftKey: true }));
    assert.equal(manager.label('goToPage'), 'Shift+Esc');

    manager.startRecording('goToPage');
    manager.record(press('KeyL', { ctrlKey: true }));
    assert.equal(manager.isDefault('goToPage'), true, 'the default again removes the override');
    assert.deepEqual(stored(), {});

    manager.startRecording('toggleBookmark');
    manager.record(press('Backspace'));
    assert.equal(manager.label('toggleBookmark'), 'None');
    assert.deepEqual(stored(), { toggleBookmark: null });
    manager.startRecording('nextPage');
    manager.record(press('Delete'));
    assert.deepEqual(stored(), { toggleBookmark: null, nextPage: null });
  });

  test('notices last 5 seconds after the last one; starting a recording clears them', () => {
    let changes = 0;
    manager.subscribe(() => changes++);
    manager.startRecording('goToPage');
    manager.record(press('KeyQ', { ctrlKey: true }));
    mock.timers.tick(4000);
    manager.record(press('KeyW', { ctrlKey: true }));
    mock.timers.tick(4000);
    assert.equal(manager.notice, 'Ctrl+W is reserved. Choose another combination.');
    mock.timers.tick(1000);
    assert.equal(manager.notice, null);
    assert.ok(changes >= 4);
    manager.show('x');
    manager.startRecording('nextPage');
    assert.equal(manager.notice, null);
  });

  test('resetAll restores the defaults and says so', () => {
    manager.startRecording('nextPage');
    manager.record(press('KeyJ'));
    manager.startRecording('firstPage');
    manager.resetAll();
    assert.equal(manager.recording, null);
    assert.equal(storage.map.get('customShortcuts'), '{}');
    assert.equal(manager.notice, 'Default shortcuts restored.');
    assert.equal(manager.hasOverrides(), false);
    mock.timers.tick(5000);
    assert.equal(manager.notice, null);
  });

  test('a damaged or foreign stored value counts as no overrides', () => {
    for (const text of ['{nope', '[1,2]', '"text"', 'null']) {
      const m = new ShortcutManager({ mac: false, storage: memoryStorage({ customShortcuts: text }) });
      assert.deepEqual(m.custom, {}, text);
    }
    const m = new ShortcutManager({
      mac: false,
      storage: memoryStorage({ customShortcuts: '{"nextPage":{"code":"KeyJ","shift":1},"unknown":{"code":"KeyK"}}' }),
    });
    assert.deepEqual(m.custom, { nextPage: { code: 'KeyJ', mod: false, ctrl: false, alt: false, shift: false } });
  });

  test('a failing storage keeps the overrides for the run', () => {
    storage.setItem = () => {
      throw new Error('full');
    };
    manager.startRecording('nextPage');
    manager.record(press('KeyJ'));
    assert.equal(manager.label('nextPage'), 'J');
  });
});
