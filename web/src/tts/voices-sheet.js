// The Voices sheet, where the natural voices are listed by language, sampled,
// downloaded, chosen and removed, and the Settings page's one-line summary of
// the downloaded voices. The download, the sample and the search text belong
// to the page, not to the sheet: they outlive it.

import { alertDialog, confirmDialog, onModelProgress, piperSample } from '../core/bridge.js';
import { namesNetwork } from '../core/errors.js';
import { escapeHTML } from '../core/html.js';
import { icon } from '../core/icons.js';
import { openSheet } from '../core/sheet.js';
import { deleteVoice, naturalVoices, voicesInstalled } from './narrator.js';
import { ttsSettings } from './tts-settings.js';
import { voiceById, voiceDownloadSize, voiceLanguages, voices, voicesFor } from './voice-catalogue.js';

/** @type {{id: string, progress: number} | null} the one voice download running */
let voiceDownload = null;
/** @type {{id: string, audio: HTMLAudioElement, url: string} | null} the one sample playing or being fetched */
let samplePlayback = null;
/** The sheet's search text, kept from one opening to the next. */
let searchText = '';

/** Number of the latest drawing started, and the drawing each list or summary shows. */
let drawing = 0;
const shownDrawing = new WeakMap();

const downloadFailed = 'The voice could not be downloaded. Check your internet connection and try again.';
const sampleFailed = 'The sample could not be loaded. Check your internet connection.';

/**
 * A voice's label in the lists: "<name> · <gender>", or the name alone.
 * @param {{name: string, gender?: string}} voice
 */
export function voiceLabel(voice) {
  return voice.gender ? `${voice.name} · ${voice.gender}` : voice.name;
}

const languageNameOf = (code) => voiceLanguages.find((language) => language.id === code)?.name ?? code;

/**
 * The summary's text: the download running, or the installed voices in
 * catalogue order, or "None downloaded".
 * @param {(id: string) => boolean} isInstalled
 */
export function voicesSummary(isInstalled, download = voiceDownload) {
  if (download) {
    const name = voiceById(download.id)?.name ?? download.id;
    return `Downloading ${name}… ${Math.round(download.progress * 100)}%`;
  }
  const names = voices.filter((voice) => isInstalled(voice.id)).map((voice) => `${voice.name} (${languageNameOf(voice.lang)})`);
  return names.length ? names.join(', ') : 'None downloaded';
}

/**
 * The languages and their voices that match a search, in display order; a
 * voice matches when its name or its language's own name contains the query.
 * @param {string} search
 * @returns {Array<{language: {id: string, name: string}, voices: object[]}>}
 */
export function voiceGroups(search) {
  const query = search.trim().toLowerCase();
  const groups = [];
  for (const language of voiceLanguages) {
    const languageMatches = language.name.toLowerCase().includes(query);
    const shown = voicesFor(language.id).filter(
      (voice) => query === '' || languageMatches || voice.name.toLowerCase().includes(query),
    );
    if (shown.length) groups.push({ language, voices: shown });
  }
  return groups;
}

function voiceRowHTML(voice, isInstalled) {
  const id = escapeHTML(voice.id);
  const playing = samplePlayback?.id === voice.id;
  const play =
    `<button type="button" class="play-button${playing ? ' playing' : ''}" data-voice-sample="${id}" ` +
    `title="${playing ? 'Stop' : 'Listen to a sample'}" aria-label="${playing ? 'Stop' : 'Listen to a sample'}">` +
    `${icon(playing ? 'stop' : 'play', { size: 14 })}</button>`;
  let action;
  if (voiceDownload?.id === voice.id) {
    const percent = Math.round(voiceDownload.progress * 100);
    action =
      `<span class="progress"><span class="progress-bar" style="width: ${percent}%"></span></span>` +
      `<span class="value progress-label">${percent}%</span>`;
  } else if (isInstalled(voice.id)) {
    const inUse = ttsSettings.naturalVoice(voice.lang) === voice.id;
    action =
      (inUse
        ? `<span class="value ok">${icon('check', { size: 15 })}In use</span>`
        : `<button type="button" class="button" data-voice-use="${id}">Use</button>`) +
      `<button type="button" class="icon-button" data-voice-remove="${id}" title="Remove" aria-label="Remove">` +
      `${icon('trash', { size: 16 })}</button>`;
  } else {
    action =
      `<button type="button" class="button" data-voice-download="${id}"${voiceDownload ? ' disabled' : ''}>` +
      `${icon('plus', { size: 13 })}Download (${escapeHTML(voiceDownloadSize)})</button>`;
  }
  return (
    `<div class="form-row voice-row">${play}<span class="voice-name">${escapeHTML(voiceLabel(voice))}</span>` +
    `<span class="spacer"></span><span class="voice-actions">${action}</span></div>`
  );
}

function voiceListHTML(isInstalled) {
  const groups = voiceGroups(searchText);
  if (groups.length === 0) return '<div class="form-row"><span class="muted">No voice found</span></div>';
  return groups
    .map(
      ({ language, voices: shown }) =>
        `<div class="voice-group">${escapeHTML(language.name)}</div>` + shown.map((voice) => voiceRowHTML(voice, isInstalled)).join(''),
    )
    .join('');
}

/**
 * Fills every voices summary and voices list inside the root. Asks nothing of
 * the native side when the root holds neither.
 * @param {ParentNode} [root] the whole document when none is given
 * @returns {Promise<void>}
 */
export async function renderVoices(root = document) {
  const summaries = [...root.querySelectorAll('.voices-summary')];
  const lists = [...root.querySelectorAll('.voices-list')];
  if (summaries.length === 0 && lists.length === 0) return;
  const number = ++drawing;
  const installed = await voicesInstalled(voices.map((voice) => voice.id));
  const isInstalled = (id) => installed.get(id) === true;
  // A drawing whose answer came after a newer one's must not undo it.
  const current = (element) => {
    if ((shownDrawing.get(element) ?? 0) > number) return false;
    shownDrawing.set(element, number);
    return true;
  };
  const summary = voicesSummary(isInstalled);
  for (const element of summaries.filter(current)) element.textContent = summary;
  const listHTML = lists.length ? voiceListHTML(isInstalled) : '';
  for (const list of lists.filter(current)) list.innerHTML = listHTML;
}

function redraw(root = document) {
  renderVoices(root).catch((error) => console.error('The voices could not be listed:', error));
}

/** Opens the Voices sheet, replacing any sheet shown. */
export function showVoicesSheet() {
  const sheet = openSheet({
    title: 'Voices',
    className: 'voices-sheet',
    bodyHTML: '<div class="voices-list"><div class="form-row"><span class="muted">Loading…</span></div></div>',
    onClose: () => stopSample(),
  });
  const searchRow = document.createElement('div');
  searchRow.className = 'sheet-search-row';
  searchRow.innerHTML =
    `${icon('search', { size: 14 })}<input type="search" placeholder="Search a voice or a language" ` +
    `aria-label="Search a voice or a language" spellcheck="false" autocomplete="off">`;
  const field = searchRow.querySelector('input');
  field.value = searchText;
  sheet.body.before(searchRow);
  field.addEventListener('input', () => {
    searchText = field.value;
    redraw(sheet.body);
  });

  sheet.body.addEventListener('click', (event) => {
    const button = /** @type {HTMLElement} */ (event.target).closest?.('button');
    if (!button || button.disabled) return;
    const data = button.dataset;
    if (data.voiceSample) {
      playSample(data.voiceSample);
    } else if (data.voiceDownload) {
      downloadVoice(data.voiceDownload);
    } else if (data.voiceUse) {
      const voice = voiceById(data.voiceUse);
      if (voice) ttsSettings.setNaturalVoice(voice.lang, voice.id);
      redraw();
    } else if (data.voiceRemove) {
      removeVoice(data.voiceRemove);
    }
  });

  renderVoices(sheet.body)
    .catch((error) => console.error('The voices could not be listed:', error))
    .finally(() => {
      sheet.body.scrollTop = 0;
    });
  return sheet;
}

/**
 * Plays a voice's sample, or stops it when it is the one playing.
 * @param {string} id
 */
export async function playSample(id) {
  const wasCurrent = samplePlayback?.id === id;
  stopSample();
  const voice = voiceById(id);
  if (wasCurrent || !voice) {
    redraw();
    return;
  }
  const record = { id, audio: new Audio(), url: '' };
  samplePlayback = record;
  redraw();
  try {
    const bytes = await piperSample(voice.path, voice.speaker ?? null);
    if (samplePlayback !== record) return;
    record.url = URL.createObjectURL(new Blob([bytes], { type: 'audio/mpeg' }));
    record.audio.addEventListener('ended', () => {
      if (samplePlayback !== record) return;
      stopSample();
      redraw();
    });
    record.audio.src = record.url;
    await record.audio.play();
  } catch (error) {
    // A sample stopped meanwhile (its play() is then interrupted) is no failure.
    if (samplePlayback !== record) return;
    stopSample();
    redraw();
    const { message } = error;
    await alertDialog(namesNetwork(message) ? sampleFailed : message);
  }
}

/** Stops the sample playing or being fetched, if any. */
export function stopSample() {
  const record = samplePlayback;
  if (!record) return;
  samplePlayback = null;
  record.audio.pause();
  if (record.url) URL.revokeObjectURL(record.url);
}

/**
 * Downloads and loads a voice, showing the progress in every list and
 * summary; the first installed voice of a language becomes the one it uses.
 * Does nothing while another voice downloads.
 * @param {string} id
 */
export async function downloadVoice(id) {
  const voice = voiceById(id);
  if (voiceDownload || !voice) return;
  voiceDownload = { id, progress: 0 };
  ttsSettings.setDeclined(id, false);
  redraw();
  let stopListening = null;
  let failure = null;
  try {
    stopListening = await onModelProgress((event) => {
      const { file, loaded, total } = event ?? {};
      if (!voiceDownload || typeof file !== 'string' || !file.endsWith('.onnx') || !(total > 0)) return;
      voiceDownload.progress = loaded / total;
      redraw();
    });
    await naturalVoices.load(id);
    const installed = await voicesInstalled(voicesFor(voice.lang).map((each) => each.id));
    const chosen = ttsSettings.naturalVoice(voice.lang);
    if (installed.get(chosen) !== true) ttsSettings.setNaturalVoice(voice.lang, id);
  } catch (error) {
    failure = error.message;
  } finally {
    stopListening?.();
    voiceDownload = null;
    redraw();
  }
  if (failure !== null) await alertDialog(namesNetwork(failure) ? downloadFailed : failure);
}

/**
 * Asks, then removes a voice's files. The language's stored choice stays.
 * @param {string} id
 */
export async function removeVoice(id) {
  const voice = voiceById(id);
  if (!voice) return;
  const confirmed = await confirmDialog(`Remove the voice “${voice.name}”?`, {
    detail: 'You can download it again at any time.',
    okLabel: 'Remove',
  });
  if (!confirmed) return;
  try {
    await deleteVoice(id);
  } catch (error) {
    await alertDialog(error.message);
  } finally {
    redraw();
  }
}
