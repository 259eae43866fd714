import { test } from 'node:test';
import assert from 'node:assert/strict';
import { globalCommandFor } from '../../../web/src/app/global-keys.js';

const key = (code, mods = {}) => ({ code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

test('the global keys need the primary modifier, no Alt, and Shift only for New Book', () => {
  const cases = [
    [key('KeyO', { ctrlKey: true }), false, 'open'],
    [key('KeyO', { metaKey: true }), true, 'open'],
    [key('KeyO', { metaKey: true }), false, null],
    [key('KeyO', { ctrlKey: true }), true, null],
    [key('KeyO', { ctrlKey: true, shiftKey: true }), false, null],
    [key('KeyN', { ctrlKey: true }), false, 'newBook'],
    [key('KeyN', { ctrlKey: true, shiftKey: true }), false, 'newBook'],
    [key('KeyY', { ctrlKey: true }), false, 'history'],
    [key('Comma', { ctrlKey: true }), false, 'settings'],
    [key('BracketLeft', { ctrlKey: true }), false, 'library'],
    [key('KeyO', { ctrlKey: true, altKey: true }), false, null],
    [key('KeyO'), false, null],
    [key('KeyP', { ctrlKey: true }), false, null],
  ];
  for (const [event, mac, expected] of cases) {
    assert.equal(globalCommandFor(event, mac), expected, JSON.stringify({ ...event, mac }));
  }
});
