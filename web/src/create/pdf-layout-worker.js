// The layout worker: pdfmake lays documents out here, away from the window's
// thread. The font files it needs are read by the page (only the page reaches
// the platform) and kept here for the rest of the run.
import { joinPdfs, layoutPdf } from './pdf-layout.js';
import { CommandError } from '../core/errors.js';

const fontCache = new Map();
let lastCall = 0;
/** @type {Map<number, {resolve: Function, reject: Function}>} */
const calls = new Map();

/** Asks the page to run one of its file operations for a layout. */
function ask(id, name, args) {
  lastCall += 1;
  const call = lastCall;
  return new Promise((resolve, reject) => {
    calls.set(call, { resolve, reject });
    globalThis.postMessage({ type: 'call', id, call, name, args });
  });
}

async function layOut({ id, definition, platform }) {
  const fontFiles = {
    platform,
    filesExist: (paths) => ask(id, 'filesExist', [paths]),
    readFile: (path) => ask(id, 'readFile', [path]),
  };
  try {
    const { pdf, missing } = await layoutPdf(definition, fontFiles, fontCache);
    globalThis.postMessage({ type: 'done', id, pdf, missing }, [pdf.buffer]);
  } catch (error) {
    console.error('Layout failed:', error);
    globalThis.postMessage({ type: 'failed', id, message: error?.message || String(error) });
  }
}

async function join({ id, pdfs }) {
  try {
    const pdf = await joinPdfs(pdfs);
    globalThis.postMessage({ type: 'done', id, pdf }, [pdf.buffer]);
  } catch (error) {
    console.error('Joining failed:', error);
    globalThis.postMessage({ type: 'failed', id, message: error?.message || String(error) });
  }
}

globalThis.addEventListener('message', ({ data }) => {
  if (data?.type === 'layout') {
    layOut(data);
  } else if (data?.type === 'join') {
    join(data);
  } else if (data?.type === 'answer') {
    const entry = calls.get(data.call);
    calls.delete(data.call);
    if (!entry) return;
    if ('error' in data) entry.reject(new CommandError(data.command, data.error));
    else entry.resolve(data.value);
  }
});
globalThis.postMessage({ type: 'ready' });
