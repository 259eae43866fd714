// The browser-preview back end: what the bridge does when the page runs in an
// ordinary browser without the desktop shell. Picked and created files live in
// a map for the life of the page under pseudo paths; the document store and the
// covers live in local storage under keys prefixed "pg:".

import { fileName } from './paths.js';
import { CommandError } from './errors.js';

const storePrefix = 'pg:';
const voicesText = 'Natural voices are available in the Pagora app.';
const translationText = 'Translation is available in the Pagora app.';
const mangaText = 'Manga translation is available in the Pagora app.';
const linkSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/** The rejection texts of the preview back end, for callers and tests. */
export const previewTexts = Object.freeze({
  voices: voicesText,
  translation: translationText,
  manga: mangaText,
  unreadable: (path) => `“${fileName(path)}” could not be read.`,
  link: 'Only web, mail and telephone addresses can be opened.',
});

function toBase64(bytes) {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function asBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return new Uint8Array(0);
}

/**
 * Builds the preview back end over the page's facilities.
 * @param {object} env
 * @param {Storage|null} env.storage local storage (null when unavailable)
 * @param {Function} env.fetch the page's fetch
 * @param {Document|undefined} env.document
 * @param {Window|undefined} env.window
 * @param {() => string} env.uuid a random UUID maker
 */
export function createPreviewBackend({ storage, fetch, document, window, uuid }) {
  /** pseudo path -> File */
  const files = new Map();

  function keep(file) {
    const path = `/browser/${uuid()}/${file.name}`;
    files.set(path, file);
    return path;
  }

  function getItem(key) {
    try {
      const value = storage?.getItem(storePrefix + key);
      return value === undefined ? null : value;
    } catch {
      return null;
    }
  }

  function setItem(key, value) {
    storage?.setItem(storePrefix + key, value);
  }

  function removeItem(key) {
    storage?.removeItem(storePrefix + key);
  }

  // Failures name the command the desktop shell would have run.
  const rejectWith = (command, text) => () => Promise.reject(new CommandError(command, text));

  async function readFile(path) {
    const file = files.get(path);
    if (file) return file.arrayBuffer();
    let answer;
    try {
      answer = await fetch(path);
    } catch {
      throw new CommandError('read_file', previewTexts.unreadable(path));
    }
    if (!answer.ok) throw new CommandError('read_file', previewTexts.unreadable(path));
    return answer.arrayBuffer();
  }

  function chooseFiles({ multiple = false, extensions } = {}) {
    return new Promise((resolve) => {
      const input = document.createElement('input');
      input.type = 'file';
      input.multiple = Boolean(multiple);
      if (extensions?.length) input.accept = extensions.map((ext) => `.${ext}`).join(',');
      input.style.display = 'none';
      let settled = false;
      const finish = (paths) => {
        if (settled) return;
        settled = true;
        input.remove();
        resolve(paths);
      };
      input.addEventListener('change', () => finish([...(input.files ?? [])].map(keep)));
      input.addEventListener('cancel', () => finish([]));
      document.body.append(input);
      input.click();
    });
  }

  return {
    readFile,
    async filesExist(paths) {
      return paths.map((path) => files.has(path) || String(path).startsWith('/samples/'));
    },
    async writeBook(name, bytes) {
      const file = new File([asBytes(bytes)], `${name}.pdf`, { type: 'application/pdf' });
      return keep(file);
    },
    async storeRead(name) {
      return getItem(name);
    },
    async storeWrite(name, contents) {
      setItem(name, contents);
    },
    async storeDelete(name) {
      removeItem(name);
    },
    async storeCopy(name, copy) {
      const contents = getItem(name);
      if (contents === null) throw new CommandError('store_copy', 'No such file or directory');
      setItem(copy, contents);
    },
    async coverRead(id) {
      const text = getItem(`cover-${id}`);
      if (text === null) return null;
      try {
        const bytes = fromBase64(text);
        return bytes.buffer;
      } catch {
        return null;
      }
    },
    async coverWrite(id, bytes) {
      try {
        setItem(`cover-${id}`, toBase64(asBytes(bytes)));
      } catch {
        // Storage full: the preview simply has no cover then.
      }
    },
    async coverDelete(ids) {
      for (const id of ids) removeItem(`cover-${id}`);
    },
    piperLoad: rejectWith('piper_load', voicesText),
    piperSpeak: rejectWith('piper_speak', voicesText),
    async piperInstalled(paths) {
      return paths.map(() => false);
    },
    piperSample: rejectWith('piper_sample', voicesText),
    async piperDelete() {},
    translateTexts: rejectWith('translate_texts', translationText),
    translateDownload: rejectWith('translate_download', translationText),
    async translateInstalled(models) {
      return models.map(() => false);
    },
    async translateDelete() {},
    mangaDetect: rejectWith('manga_detect', mangaText),
    mangaRead: rejectWith('manga_read', mangaText),
    async mangaInstalled() {
      return false;
    },
    chooseFiles,
    async confirmDialog(message) {
      return Boolean(window.confirm(message));
    },
    async alertDialog(message) {
      window.alert(message);
    },
    async revealInFolder() {},
    async openURL(url) {
      // Like the desktop shell, hand on only web, mail and telephone addresses.
      const parsed = URL.parse ? URL.parse(url) : safeURL(url);
      if (!parsed || !linkSchemes.has(parsed.protocol)) throw new CommandError('opener.open_url', previewTexts.link);
      window.open(parsed.href, '_blank', 'noopener');
    },
    async toggleMaximize() {},
    async setWindowTitle(title) {
      if (document) document.title = title;
    },
    async setWindowTheme() {},
    async onOpenFiles() {},
    async onFileDrop() {
      return () => {};
    },
    async onModelProgress() {
      return () => {};
    },
    releaseMemory() {},
    pageTurned() {},
  };
}

function safeURL(text) {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}
