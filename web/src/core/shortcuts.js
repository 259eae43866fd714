// The reader's keyboard shortcuts: the ten actions with their defaults, the
// user's overrides in local storage, recording a new combination from the next
// key press, and the labels shown in Settings and in tooltips.

import { isMac as platformIsMac } from './bridge.js';
import { pageStorage } from './stored-settings.js';

/**
 * @typedef {{code: string, mod: boolean, ctrl: boolean, alt: boolean, shift: boolean} | null} Shortcut
 * `mod` is ⌘ on macOS and Ctrl elsewhere; `ctrl` is Control as a second
 * modifier on macOS only.
 */

/**
 * @typedef {object} ShortcutAction
 * @property {string} id
 * @property {string} title
 * @property {boolean} navigation listed under "Keyboard Shortcuts: Reading"
 * @property {Shortcut} default
 */

export const storageKey = 'customShortcuts';
export const noticeDuration = 5000;

/** Key codes that only modify: recording waits past them for a real key. */
export const modifierCodes = Object.freeze([
  'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight',
  'CapsLock', 'Fn',
]);

/**
 * A shortcut in normal form: the four flags as booleans; null stays null.
 * @returns {Shortcut}
 */
export function normalShortcut(value) {
  if (!value || typeof value !== 'object' || typeof value.code !== 'string' || value.code === '') return null;
  return {
    code: value.code,
    mod: value.mod === true,
    ctrl: value.ctrl === true,
    alt: value.alt === true,
    shift: value.shift === true,
  };
}

/** Whether two shortcuts are the same key combination (never for null). */
export function sameShortcut(a, b) {
  if (!a || !b) return false;
  return (
    a.code === b.code &&
    Boolean(a.mod) === Boolean(b.mod) &&
    Boolean(a.ctrl) === Boolean(b.ctrl) &&
    Boolean(a.alt) === Boolean(b.alt) &&
    Boolean(a.shift) === Boolean(b.shift)
  );
}

/** Whether a shortcut has a modifier; Shift alone does not count. */
export function hasModifier(shortcut) {
  return Boolean(shortcut && (shortcut.mod || shortcut.ctrl || shortcut.alt));
}

const key = (code, flags = {}) => normalShortcut({ code, ...flags });

/**
 * The ten actions in the order of Settings and of the key look-up.
 * @param {boolean} mac
 * @returns {ShortcutAction[]}
 */
export function shortcutActionsFor(mac) {
  return [
    { id: 'nextPage', title: 'Next Page', navigation: true, default: key('ArrowRight') },
    { id: 'previousPage', title: 'Previous Page', navigation: true, default: key('ArrowLeft') },
    { id: 'firstPage', title: 'First Page', navigation: true, default: key('ArrowUp', { mod: true }) },
    { id: 'lastPage', title: 'Last Page', navigation: true, default: key('ArrowDown', { mod: true }) },
    { id: 'goToPage', title: 'Go to Page…', navigation: true, default: key('KeyL', { mod: true }) },
    { id: 'toggleBookmark', title: 'Add / Remove Bookmark', navigation: true, default: key('KeyD', { mod: true }) },
    { id: 'toggleHighlighter', title: 'Highlighter', navigation: true, default: key('KeyH', { mod: true, shift: true }) },
    { id: 'toggleReadAloud', title: 'Listen / Pause Reading', navigation: true, default: key('Space') },
    {
      id: 'toggleSidebar',
      title: 'Show / Hide Thumbnails',
      navigation: false,
      default: mac ? key('KeyS', { mod: true, ctrl: true }) : key('KeyS', { mod: true, alt: true }),
    },
    { id: 'toggleFullScreen', title: 'Maximize Window', navigation: false, default: key('KeyF') },
  ].map((action) => Object.freeze(action));
}

/**
 * The combinations no action may take.
 * @param {boolean} mac
 * @returns {Shortcut[]}
 */
export function reservedShortcutsFor(mac) {
  const reserved = ['KeyQ', 'KeyW', 'KeyO', 'Comma', 'KeyN', 'KeyY', 'BracketLeft'].map((code) => key(code, { mod: true }));
  if (mac) reserved.push(key('KeyH', { mod: true }), key('KeyM', { mod: true }));
  else reserved.push(key('F4', { alt: true }));
  return reserved;
}

const glyphs = {
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  ArrowDown: '↓',
  Space: 'Space',
  Enter: ['↩', 'Enter'],
  Tab: ['⇥', 'Tab'],
  Backspace: ['⌫', 'Backspace'],
  Delete: ['⌦', 'Del'],
  Escape: 'Esc',
  Home: ['↖', 'Home'],
  End: ['↘', 'End'],
  PageUp: ['⇞', 'PgUp'],
  PageDown: ['⇟', 'PgDn'],
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  BracketLeft: '[',
  BracketRight: ']',
  Minus: '-',
  Equal: '=',
  Backquote: '`',
};

/**
 * The label of a key code: the glyph table, then KeyX -> X, Digit3 -> 3,
 * Numpad7 -> Num 7; any other code is its own label.
 * @param {string} code
 * @param {boolean} [mac]
 */
export function keyLabel(code, mac = platformIsMac) {
  if (Object.hasOwn(glyphs, code)) {
    const glyph = glyphs[code];
    return Array.isArray(glyph) ? glyph[mac ? 0 : 1] : glyph;
  }
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1];
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1];
  if (code.startsWith('Numpad')) return `Num ${code.slice('Numpad'.length)}`;
  return code;
}

/**
 * The label of a shortcut: "None" for null; ⌃⌥⇧⌘ and the key on macOS,
 * "Ctrl+Alt+Shift+key" elsewhere.
 * @param {Shortcut} shortcut
 * @param {boolean} [mac]
 */
export function shortcutLabel(shortcut, mac = platformIsMac) {
  if (!shortcut) return 'None';
  const label = keyLabel(shortcut.code, mac);
  if (mac) {
    return (shortcut.ctrl ? '⌃' : '') + (shortcut.alt ? '⌥' : '') + (shortcut.shift ? '⇧' : '') + (shortcut.mod ? '⌘' : '') + label;
  }
  const parts = [];
  if (shortcut.mod) parts.push('Ctrl');
  if (shortcut.alt) parts.push('Alt');
  if (shortcut.shift) parts.push('Shift');
  parts.push(label);
  return parts.join('+');
}

/**
 * The shortcut of a key event.
 * @param {{code: string, ctrlKey?: boolean, metaKey?: boolean, altKey?: boolean, shiftKey?: boolean}} event
 * @param {boolean} [mac]
 * @returns {Shortcut}
 */
export function shortcutFromEvent(event, mac = platformIsMac) {
  return {
    code: event.code,
    mod: Boolean(mac ? event.metaKey : event.ctrlKey),
    ctrl: Boolean(mac && event.ctrlKey),
    alt: Boolean(event.altKey),
    shift: Boolean(event.shiftKey),
  };
}

function readOverrides(storage, actions) {
  let parsed;
  try {
    parsed = JSON.parse(storage?.getItem(storageKey) ?? '{}');
  } catch {
    return {};
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
  const custom = {};
  for (const action of actions) {
    if (Object.hasOwn(parsed, action.id)) custom[action.id] = normalShortcut(parsed[action.id]);
  }
  return custom;
}

/**
 * Holds the overrides, answers which action a key means, and records new
 * combinations. `shortcuts` is the page's one instance.
 */
export class ShortcutManager {
  /**
   * @param {object} [options]
   * @param {boolean} [options.mac]
   * @param {Storage|null} [options.storage]
   */
  constructor({ mac = platformIsMac, storage = pageStorage() } = {}) {
    this.mac = mac;
    this.storage = storage;
    /** @type {ShortcutAction[]} */
    this.actions = shortcutActionsFor(mac);
    this.reserved = reservedShortcutsFor(mac);
    /** @type {Record<string, Shortcut>} */
    this.custom = readOverrides(storage, this.actions);
    /** @type {string|null} */
    this.recording = null;
    /** @type {string|null} */
    this.notice = null;
    this.listeners = new Set();
    this.noticeTimer = null;
  }

  /** Adds a listener called after every change; returns its remover. */
  subscribe(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  notify() {
    for (const listener of [...this.listeners]) listener();
  }

  action(id) {
    return this.actions.find((action) => action.id === id) ?? null;
  }

  /** The current shortcut of an action: its override (null included), else its default. */
  shortcut(id) {
    const action = this.action(id);
    if (!action) return null;
    return Object.hasOwn(this.custom, id) ? this.custom[id] : action.default;
  }

  /** Whether the action has no override. */
  isDefault(id) {
    return !Object.hasOwn(this.custom, id);
  }

  /** Whether any action has an override. */
  hasOverrides() {
    return Object.keys(this.custom).length > 0;
  }

  /** The first action, in table order, whose shortcut the key event presses. */
  actionFor(event) {
    const pressed = shortcutFromEvent(event, this.mac);
    return this.actions.find((action) => sameShortcut(this.shortcut(action.id), pressed))?.id ?? null;
  }

  /** The label of an action's current shortcut. */
  label(id) {
    return shortcutLabel(this.shortcut(id), this.mac);
  }

  reset(id) {
    delete this.custom[id];
    this.save();
  }

  resetAll() {
    this.custom = {};
    this.recording = null;
    this.save();
    this.show('Default shortcuts restored.');
  }

  startRecording(id) {
    this.recording = id;
    this.clearNotice();
    this.notify();
  }

  cancelRecording() {
    if (this.recording === null) return;
    this.recording = null;
    this.notify();
  }

  /** Handles a key press while recording. */
  record(event) {
    if (this.recording === null) return;
    if (modifierCodes.includes(event.code)) return;
    const pressed = shortcutFromEvent(event, this.mac);
    const bare = !pressed.mod && !pressed.ctrl && !pressed.alt && !pressed.shift;
    if (bare && pressed.code === 'Escape') {
      this.cancelRecording();
      return;
    }
    const id = this.recording;
    if (bare && (pressed.code === 'Backspace' || pressed.code === 'Delete')) {
      this.assign(id, null);
      this.recording = null;
      this.save();
      return;
    }
    const label = shortcutLabel(pressed, this.mac);
    if (this.reserved.some((reserved) => sameShortcut(reserved, pressed))) {
      this.show(`${label} is reserved. Choose another combination.`);
      return;
    }
    const holder = this.actions.find((action) => action.id !== id && sameShortcut(this.shortcut(action.id), pressed));
    if (holder) {
      this.assign(holder.id, null);
      this.show(`${label} was used by “${holder.title}”, which no longer has a shortcut.`);
    }
    this.assign(id, pressed);
    this.recording = null;
    this.save();
  }

  /** Shows a notice for 5 seconds after the last call. */
  show(text) {
    clearTimeout(this.noticeTimer);
    this.notice = text;
    this.notify();
    this.noticeTimer = setTimeout(() => {
      this.noticeTimer = null;
      this.notice = null;
      this.notify();
    }, noticeDuration);
  }

  clearNotice() {
    clearTimeout(this.noticeTimer);
    this.noticeTimer = null;
    this.notice = null;
  }

  assign(id, value) {
    const action = this.action(id);
    if (!action) return;
    if (value && sameShortcut(value, action.default)) delete this.custom[id];
    else this.custom[id] = normalShortcut(value);
  }

  save() {
    try {
      this.storage?.setItem(storageKey, JSON.stringify(this.custom));
    } catch {
      // The overrides stay in memory for this run.
    }
    this.notify();
  }
}


/** The page's shortcut manager. */
export const shortcuts = new ShortcutManager();

/** The action table of this platform. */
export const shortcutActions = shortcuts.actions;

/** The reserved combinations of this platform. */
export const reservedShortcuts = shortcuts.reserved;

/**
 * A label followed by the action's shortcut in parentheses ("Next Page (→)"),
 * or the label alone when the action has no shortcut.
 * @param {string} label
 * @param {string} id
 * @param {ShortcutManager} [manager]
 */
export function withShortcut(label, id, manager = shortcuts) {
  const shortcut = manager.shortcut(id);
  return shortcut ? `${label} (${shortcutLabel(shortcut, manager.mac)})` : label;
}
