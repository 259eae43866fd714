// The reader toolbar's read-aloud segment for a book that is not a manga:
// the listen button (with the voice's download progress while it loads),
// the stop button while listening, and the Voice and Speed button.

import { escapeHTML, icon } from '../core/ui.js';
import { withShortcut } from '../core/shortcuts.js';

function button(action, className, title, content) {
  return `<button type="button" class="tb-button${className ? ` ${className}` : ''}" data-action="${action}" title="${escapeHTML(title)}">${content}</button>`;
}

/**
 * The segment's markup for a reader view's state.
 * @param {{listening: boolean, narrator: {state: string}, downloadProgress: number | null}} view
 * @returns {string}
 */
export function readAloudButtons(view) {
  const { listening } = view;
  const state = view.narrator?.state ?? 'idle';
  const loading = listening && state === 'loading';
  const progress = view.downloadProgress;
  const downloading = loading && typeof progress === 'number' && progress < 1;
  let content;
  let title;
  if (loading) {
    const percent = downloading ? `<span class="tb-progress download-percent">${Math.floor(Math.max(0, progress) * 100)}%</span>` : '';
    content = `<span class="spinner tiny"></span>${percent}`;
    title = downloading ? 'Downloading the natural voice…' : 'Preparing the voice…';
  } else {
    content = `${icon(listening && state === 'playing' ? 'pause' : 'play', { size: 16 })}<span class="listen-label">Listen</span>`;
    if (listening && state === 'playing') title = withShortcut('Pause Reading', 'toggleReadAloud');
    else if (listening && state === 'paused') title = withShortcut('Resume Reading', 'toggleReadAloud');
    else title = withShortcut('Listen: read this page aloud', 'toggleReadAloud');
  }
  const listen = button('listen', `listen listen-button${listening ? ' active' : ''}`, title, content);
  const stop = listening ? button('stopListening', '', 'Stop Reading', icon('stop')) : '';
  const voice = button('voice', '', 'Voice and Speed', icon('speaker'));
  return `<div class="toolbar-segment">${listen}${stop}${voice}</div>`;
}
