// The Settings page, one section of the library window: the theme, the
// read-aloud engine, voices and speed, the translation languages, the
// keyboard shortcuts, support and credits. It keeps no state of its own: every
// control shows a stored value, and the page is drawn anew after each change.

import { openURL } from '../core/bridge.js';
import { escapeHTML, elementFrom } from '../core/html.js';
import { icon } from '../core/icons.js';
import { showToast } from '../core/toast.js';
import { shortcuts, shortcutLabel } from '../core/shortcuts.js';
import { supportEmail } from '../core/identity.js';
import { renderLanguages, showLanguagesSheet } from '../translate/language-packs.js';
import { ttsSettings } from '../tts/tts-settings.js';
import { renderVoices, showVoicesSheet } from '../tts/voices-sheet.js';
import { showCreditsSheet } from './credits-sheet.js';

export { supportEmail };

/** The toast of "Contact Support" when no mail app takes the address. */
export const supportUnavailableText = `The mail app could not be opened. Write to ${supportEmail}.`;

/** The theme choices, in the order of the Theme control. */
export const themeChoices = Object.freeze([
  Object.freeze({ id: 'system', title: 'System' }),
  Object.freeze({ id: 'light', title: 'Light' }),
  Object.freeze({ id: 'dark', title: 'Dark' }),
]);

const pending = '…';

/**
 * Draws the Settings form into the container, replacing its children. The
 * voice and language summaries fill in once their installed state is known.
 * @param {HTMLElement} container the library's content body
 * @param {{appearance: string, setAppearance: (value: string) => void}} app
 */
export function renderSettings(container, app) {
  const form = elementFrom(formHTML(app.appearance, ttsSettings.engine, ttsSettings.speed, shortcuts));
  form.addEventListener('click', (event) => formClicked(event, container, app));
  renderVoices(form).catch((error) => console.error('The voices summary could not be drawn:', error));
  renderLanguages(form).catch((error) => console.error('The languages summary could not be drawn:', error));
  const scroll = container.scrollTop;
  container.replaceChildren(form);
  container.classList.add('settings-body');
  container.scrollTop = scroll;
}

/**
 * The form's markup for the given settings.
 * @param {string} appearance "system", "light" or "dark"
 * @param {string} engine the read-aloud engine setting
 * @param {number} speed the reading speed
 * @param {import('../core/shortcuts.js').ShortcutManager} manager
 * @returns {string}
 */
export function formHTML(appearance, engine, speed, manager) {
  const natural = engine !== 'system';
  const reading = manager.actions.filter((action) => action.navigation);
  const view = manager.actions.filter((action) => !action.navigation);
  const allDefault = manager.actions.every((action) => manager.isDefault(action.id));
  const notice = manager.notice
    ? `<span class="notice">${icon('info', { size: 15 })}<span>${escapeHTML(manager.notice)}</span></span>`
    : '<span></span>';

  return (
    '<div class="form">' +
    section('Appearance', [
      row('Theme', segmented(themeChoices.map((choice) => [choice.title, 'data-theme-choice', choice.id, choice.id === appearance]))),
    ]) +
    section('Read Aloud', [
      row(
        'Voice type',
        segmented([
          ['Natural voice', 'data-engine', 'auto', natural],
          ['System voice', 'data-engine', 'system', !natural],
        ]),
      ),
      natural &&
        row(
          'Voices',
          `<span class="value voices-summary">${pending}</span>` +
            '<button type="button" class="button" data-voices>Manage…</button>',
          'form-control summary-control',
        ),
      row('Speed', segmented(ttsSettings.speeds.map((value) => [`${value}×`, 'data-speed', String(value), value === speed]))),
    ]) +
    section('Translation', [
      row(
        'Languages',
        `<span class="value translation-summary">${pending}</span>` +
          '<button type="button" class="button" data-translation-languages>Manage…</button>',
        'form-control summary-control',
      ),
    ]) +
    section('Keyboard Shortcuts: Reading', reading.map((action) => shortcutRow(action, manager))) +
    section('Keyboard Shortcuts: View', [
      ...view.map((action) => shortcutRow(action, manager)),
      '<div class="form-row shortcut-notice-row">' +
        notice +
        `<button type="button" class="button" data-reset-all${allDefault ? ' disabled' : ''}>Restore Default Shortcuts</button>` +
        '</div>',
    ]) +
    section('Help', [
      row('Support', '<button type="button" class="button" data-support>Contact Support</button>'),
      row('Credits', '<button type="button" class="button" data-credits>View</button>'),
    ]) +
    '</div>'
  );
}

function section(heading, rows) {
  return (
    `<section class="form-section"><h2 class="form-header">${escapeHTML(heading)}</h2>` +
    `<div class="form-card">${rows.filter(Boolean).join('')}</div></section>`
  );
}

function row(label, controlHTML, controlClass = 'form-control') {
  return (
    `<div class="form-row"><span class="form-label">${escapeHTML(label)}</span>` +
    `<span class="${controlClass}">${controlHTML}</span></div>`
  );
}

/** @param {Array<[string, string, string, boolean]>} buttons label, attribute, value, selected */
function segmented(buttons) {
  const markup = buttons.map(
    ([label, attribute, value, selected]) =>
      `<button type="button"${selected ? ' class="selected"' : ''} ${attribute}="${escapeHTML(value)}">${escapeHTML(label)}</button>`,
  );
  return `<span class="segmented" role="group">${markup.join('')}</span>`;
}

function shortcutRow(action, manager) {
  const recording = manager.recording === action.id;
  const shortcut = manager.shortcut(action.id);
  const isDefault = manager.isDefault(action.id);
  const recorderClass = recording ? 'recorder recording' : shortcut ? 'recorder' : 'recorder none';
  const text = recording ? 'Type shortcut…' : shortcutLabel(shortcut, manager.mac);
  const tooltip = recording ? 'Press Esc to cancel' : 'Click to change the shortcut';
  const id = escapeHTML(action.id);
  return row(
    action.title,
    '<span class="shortcut-cell">' +
      `<button type="button" class="${recorderClass}" data-record="${id}" title="${tooltip}">${escapeHTML(text)}</button>` +
      `<button type="button" class="icon-button${isDefault ? ' hidden' : ''}" data-reset="${id}" ` +
      `title="Restore default shortcut" aria-label="Restore default shortcut"${isDefault ? ' disabled' : ''}>` +
      `${icon('restore', { size: 16 })}</button>` +
      '</span>',
  );
}

function formClicked(event, container, app) {
  const button = /** @type {HTMLElement|null} */ (event.target).closest?.('button');
  if (!button || button.disabled) return;
  const data = button.dataset;
  if ('themeChoice' in data) {
    app.setAppearance(data.themeChoice);
  } else if ('record' in data) {
    if (shortcuts.recording === data.record) shortcuts.cancelRecording();
    else shortcuts.startRecording(data.record);
  } else if ('reset' in data) {
    shortcuts.reset(data.reset);
  } else if ('resetAll' in data) {
    shortcuts.resetAll();
  } else if ('support' in data) {
    openURL(`mailto:${supportEmail}`).catch((error) => {
      console.error('The mail program could not be opened:', error);
      showToast(supportUnavailableText);
    });
  } else if ('engine' in data) {
    ttsSettings.engine = data.engine;
    renderSettings(container, app);
  } else if ('speed' in data) {
    ttsSettings.speed = Number(data.speed);
    renderSettings(container, app);
  } else if ('voices' in data) {
    showVoicesSheet();
  } else if ('translationLanguages' in data) {
    showLanguagesSheet();
  } else if ('credits' in data) {
    showCreditsSheet();
  }
}
