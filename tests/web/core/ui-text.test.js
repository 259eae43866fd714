import { test } from 'node:test';
import assert from 'node:assert/strict';
import { escapeHTML } from '../../../web/src/core/html.js';
import { icon, icons } from '../../../web/src/core/icons.js';
import { relativeTime } from '../../../web/src/core/relative-time.js';

test('escapeHTML', () => {
  for (const [value, expected] of [
    [null, ''],
    [undefined, ''],
    ["Salt & Pepper's", 'Salt &amp; Pepper&#39;s'],
    ['<b>x</b>.pdf', '&lt;b&gt;x&lt;/b&gt;.pdf'],
    ['"quoted"', '&quot;quoted&quot;'],
    [37, '37'],
  ]) {
    assert.equal(escapeHTML(value), expected, String(value));
  }
});

test('relativeTime picks the largest unit and rounds halves upwards', () => {
  const now = Date.parse('2026-06-15T12:00:00Z');
  const ago = (seconds) => new Date(now - seconds * 1000).toISOString();
  for (const [iso, expected] of [
    [ago(0), 'now'],
    [ago(86_400), 'yesterday'],
    [ago(90), '1 minute ago'],
    [ago(8 * 86_400), 'last week'],
    [ago(45 * 86_400), 'last month'],
    [ago(3 * 86_400), '3 days ago'],
    [ago(-7_200), 'in 2 hours'],
    [ago(30), '30 seconds ago'],
    [ago(2 * 31_536_000), '2 years ago'],
  ]) {
    assert.equal(relativeTime(iso, now), expected, iso);
  }
});

test('icon draws every icon of the look and an empty drawing for others', () => {
  const names = [
    'chevronLeft', 'chevronRight', 'books', 'star', 'starFill', 'bookmark', 'bookmarkFill', 'highlighter',
    'highlighterFill', 'eraser', 'eraserFill', 'plus', 'list', 'history', 'folder', 'ellipsis', 'search', 'sidebar',
    'x', 'check', 'doc', 'trash', 'restore', 'info', 'expand', 'play', 'pause', 'stop', 'speaker', 'translate', 'gear',
  ];
  assert.deepEqual(Object.keys(icons).sort(), [...names].sort());
  for (const name of names) assert.match(icon(name), /<(path|rect|circle)/, name);
  const svg = icon('star', { size: 16, className: 'fav' });
  assert.match(svg, /^<svg class="icon fav" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"/);
  assert.equal(icon('nothing').replace(/<svg[^>]*>/, ''), '</svg>');
  assert.match(icon('nothing'), /viewBox="0 0 24 24"/);
  assert.match(icon('doc'), /width="18"/);
});
