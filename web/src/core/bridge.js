// The one module that talks to the desktop shell. Every other module reaches
// the native commands, the shell's dialogs, the file manager, links, the window
// and the shell's events through these exports, and takes the platform flags
// and path functions from here.
//
// In the desktop shell a start-up script (page-api.js) puts the frozen page
// API `window[pageGlobals.api]` on the app's own pages: `invoke(command, args, headers)`
// for the native commands, `shell(operation, args)` for dialogs, opener and
// window, `listen(event, handler)` for the shell's events, `releaseMemory()`
// to say that a book closed, so that the web view's process gives back what
// it freed, and `pageTurned()` to say that a page turned, so that it gives
// back what reading freed once the reader keeps still (a program without
// them simply keeps its memory). When the web view's process ends, the shell
// loads the start page again with `#view-restarted` after its address
// (`takeViewRestart`). A failing call
// rejects with the error text itself (not an Error); the bridge turns it into
// a `CommandError` carrying that text unchanged and the command's name.
// Without the page API (an ordinary browser previewing the interface) every
// export falls back to the preview back end.

import { baseName, detectPlatform, extension, fileManagerNameFor, fileName, samePathOn } from './paths.js';
import { createPreviewBackend } from './bridge-preview.js';
import { CommandError } from './errors.js';
import { randomUUID } from './random-id.js';
import { pageStorage } from './stored-settings.js';
import { pageGlobals } from './page-names.js';

export { previewTexts } from './bridge-preview.js';

/**
 * @typedef {object} DropEvent
 * @property {'over'|'drop'|'leave'} type
 * @property {string[]} paths empty for "leave"
 */

/**
 * Brings every number of a box to one decimal place, halves upwards, as the
 * `x-frames` header carries them.
 * @param {number} value
 */
export function oneDecimal(value) {
  return Math.round(value * 10) / 10;
}

/**
 * The `x-frames` header text of a list of [x, y, w, h] boxes in pixels.
 * @param {number[][]} boxes
 */
export function framesHeader(boxes) {
  return JSON.stringify(boxes.map((box) => Array.from(box, oneDecimal)));
}

/**
 * The `x-name` header text of a book name: UTF-8 percent-encoding of every
 * character but ASCII letters, digits and - _ . ! ~ * ' ( ). A lone surrogate
 * (a title cut in the middle of a character) has no UTF-8 form and becomes
 * U+FFFD first, so that the book is still saved.
 * @param {string} name
 */
export function nameHeader(name) {
  return encodeURIComponent(String(name).toWellFormed());
}

/**
 * Maps the shell's "file-drop" payload to a `DropEvent`.
 * @returns {DropEvent}
 */
export function dropEventFrom(payload) {
  const type = payload?.type;
  const paths = Array.isArray(payload?.paths) ? payload.paths.map(String) : [];
  if (type === 'over' || type === 'enter') return { type: 'over', paths };
  if (type === 'drop') return { type: 'drop', paths };
  return { type: 'leave', paths: [] };
}

function dialogText(text, detail) {
  return detail ? `${text}\n\n${detail}` : text;
}

/**
 * Runs one call of the page API, turning its failure into a `CommandError`.
 * The page API rejects with the native text; anything else (a broken answer)
 * gives its own message.
 */
async function answerOf(name, call) {
  try {
    return await call();
  } catch (failure) {
    throw new CommandError(name, typeof failure === 'string' ? failure : String(failure?.message ?? failure));
  }
}

function desktopBackend(api, document) {
  const invoke = (command, args, headers) => answerOf(command, () => api.invoke(command, args, headers));
  const shell = (operation, args) => answerOf(operation, () => api.shell(operation, args));

  return {
    readFile: (path) => invoke('read_file', { path }),
    async filesExist(paths) {
      if (paths.length === 0) return [];
      return invoke('files_exist', { paths: [...paths] });
    },
    writeBook: (name, bytes) => invoke('write_book', bytes, { 'x-name': nameHeader(name) }),
    storeRead: (name) => invoke('store_read', { name }),
    async storeWrite(name, contents) {
      await invoke('store_write', { name, contents });
    },
    async storeDelete(name) {
      await invoke('store_delete', { name });
    },
    // The document's bytes kept under another name as they are, whether or
    // not they are text.
    async storeCopy(name, copy) {
      await invoke('store_copy', { name, copy });
    },
    async coverRead(id) {
      try {
        const bytes = await invoke('cover_read', { id });
        return bytes instanceof ArrayBuffer ? bytes : null;
      } catch {
        return null;
      }
    },
    async coverWrite(id, bytes) {
      await invoke('cover_write', bytes, { 'x-id': String(id) });
    },
    async coverDelete(ids) {
      if (ids.length === 0) return;
      await invoke('cover_delete', { ids: [...ids] });
    },
    piperLoad: (path) => invoke('piper_load', { path }),
    piperSpeak: (path, phonemes, speed, speaker) => invoke('piper_speak', { path, phonemes, speed, speaker }),
    piperInstalled: (paths) => invoke('piper_installed', { paths: [...paths] }),
    piperSample: (path, speaker) => invoke('piper_sample', { path, speaker: speaker ?? null }),
    async piperDelete(path) {
      await invoke('piper_delete', { path });
    },
    translateTexts: (model, texts, prefix) => invoke('translate_texts', { model, texts: [...texts], prefix: prefix ?? null }),
    async translateDownload(model) {
      await invoke('translate_download', { model });
    },
    translateInstalled: (models) => invoke('translate_installed', { models: [...models] }),
    async translateDelete(model) {
      await invoke('translate_delete', { model });
    },
    mangaDetect: (gray, width, height) =>
      invoke('manga_detect', gray, { 'x-width': String(width), 'x-height': String(height) }),
    mangaRead: (gray, width, height, boxes) =>
      invoke('manga_read', gray, {
        'x-width': String(width),
        'x-height': String(height),
        'x-frames': framesHeader(boxes),
      }),
    mangaInstalled: () => invoke('manga_installed'),

    async chooseFiles({ multiple = false, extensions, title, filterName = 'Files' } = {}) {
      const filters = extensions ? [{ name: filterName, extensions: [...extensions] }] : [];
      const chosen = await shell('dialog.open', { multiple: Boolean(multiple), title, filters });
      if (chosen == null) return [];
      return Array.isArray(chosen) ? chosen : [chosen];
    },
    async confirmDialog(message, { title = 'Pagora', okLabel = 'OK' } = {}) {
      const answer = await shell('dialog.ask', { message, title, kind: 'warning', okLabel, cancelLabel: 'Cancel' });
      return answer === true;
    },
    async alertDialog(message, { title = 'Pagora' } = {}) {
      await shell('dialog.message', { message, title, kind: 'error' });
    },
    async revealInFolder(path) {
      await shell('opener.reveal', { path });
    },
    async openURL(url) {
      await shell('opener.open_url', { url });
    },
    async toggleMaximize() {
      await shell('window.toggle_maximize');
    },
    async setWindowTitle(title) {
      if (document) document.title = title;
      try {
        await shell('window.set_title', { title });
      } catch {
        // The page's title is set; the window keeps its old one.
      }
    },
    async setWindowTheme(theme) {
      try {
        await shell('window.set_theme', { theme: theme ?? null });
      } catch {
        // The window keeps its theme; the page still follows the setting.
      }
    },

    async onOpenFiles(callback) {
      // Subscribe first, then take the queue: files queued before the page was
      // ready come in the answer, later ones as events, each exactly once.
      await api.listen('open-files', (paths) => callback(Array.isArray(paths) ? paths : []));
      const queued = await invoke('take_opened_files');
      if (Array.isArray(queued) && queued.length > 0) callback(queued);
    },
    async onFileDrop(callback) {
      return api.listen('file-drop', (payload) => callback(dropEventFrom(payload)));
    },
    async onModelProgress(callback) {
      return api.listen('model-progress', (payload) => callback(payload));
    },
    releaseMemory() {
      api.releaseMemory?.();
    },
    pageTurned() {
      api.pageTurned?.();
    },
  };
}

// The fragment the shell puts after the start address when it loads the page
// again after the web view's process ended.
const viewRestartedMark = '#view-restarted';

/**
 * Builds a bridge over the given page facilities. The module's own exports
 * are one such bridge over the real page; tests build others over fakes.
 * @param {object} env
 * @param {object|undefined} env.pageAPI the shell's page API, absent in a browser
 * @param {{platform?: string, userAgent?: string}} [env.navigator]
 * @param {Storage|null} [env.storage]
 * @param {Function} [env.fetch]
 * @param {Document} [env.document]
 * @param {Window} [env.window]
 * @param {Location|URL} [env.location]
 */
export function createBridge({ pageAPI, navigator, storage = null, fetch, document, window, location } = {}) {
  const isDesktop = Boolean(pageAPI);
  const platform = detectPlatform(navigator);
  const isMac = platform === 'macos';
  const backend = isDesktop
    ? desktopBackend(pageAPI, document)
    : createPreviewBackend({ storage, fetch, document, window, uuid: randomUUID });

  const samePath = (a, b) => samePathOn(a, b, platform);

  /** The path that a preview page was asked to open at start (`?open=`). */
  function startupOpenPath() {
    if (isDesktop || !location) return null;
    try {
      return new URL(location.href).searchParams.get('open');
    } catch {
      return null;
    }
  }

  /**
   * True, once, when the shell loaded this page again because the web view's
   * process had ended (it marks the start address with `#view-restarted`).
   * The mark is taken off the address, so a later reload of the page does
   * not count as a restart.
   */
  function takeViewRestart() {
    if (!isDesktop || !location || location.hash !== viewRestartedMark) return false;
    try {
      window?.history?.replaceState(window.history.state, '', `${location.pathname}${location.search}`);
    } catch {
      // The address keeps its mark; the page still knows.
    }
    return true;
  }

  const confirmDialog = (text, { title = 'Pagora', okLabel = 'OK', detail } = {}) =>
    backend.confirmDialog(dialogText(text, detail), { title, okLabel });

  return Object.freeze({
    isDesktop,
    platform,
    isMac,
    fileManagerName: fileManagerNameFor(platform),
    fileName,
    baseName,
    extension,
    samePath,
    startupOpenPath,
    takeViewRestart,
    ...backend,
    confirmDialog,
  });
}


/** The page's bridge: all exports gathered in one frozen object. */
export const bridge = createBridge({
  pageAPI: globalThis.window?.[pageGlobals.api],
  navigator: globalThis.navigator,
  storage: pageStorage(),
  fetch: globalThis.fetch?.bind(globalThis),
  document: globalThis.document,
  window: globalThis.window,
  location: globalThis.location,
});

export { fileName, baseName, extension };

export const {
  isDesktop,
  platform,
  isMac,
  fileManagerName,
  samePath,
  startupOpenPath,
  takeViewRestart,
  readFile,
  filesExist,
  writeBook,
  storeRead,
  storeWrite,
  storeDelete,
  storeCopy,
  coverRead,
  coverWrite,
  coverDelete,
  piperLoad,
  piperSpeak,
  piperInstalled,
  piperSample,
  piperDelete,
  translateTexts,
  translateDownload,
  translateInstalled,
  translateDelete,
  mangaDetect,
  mangaRead,
  mangaInstalled,
  chooseFiles,
  confirmDialog,
  alertDialog,
  revealInFolder,
  openURL,
  toggleMaximize,
  setWindowTitle,
  setWindowTheme,
  onOpenFiles,
  onFileDrop,
  onModelProgress,
  releaseMemory,
  pageTurned,
} = bridge;
