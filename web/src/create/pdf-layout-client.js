// The page's side of the layout workers. pdfmake takes seconds over a long
// table or a long book, so in the page it runs in workers and the window stays
// responsive; a worker asks back for the font files, which the page reads.
// A book laid out in parts has its parts laid out side by side, one to a
// worker, up to a few workers, each reached through a worker channel. Where
// there are no workers, or a worker cannot start, or a definition cannot be
// handed over, the layout runs here instead.

import { filesExist, platform, readFile } from '../core/bridge.js';
import { Transferred, WorkerChannel } from '../core/worker-channel.js';
import { ConversionError } from './file-kinds.js';

/**
 * The most workers that lay out at once, each a part of a long book: one for
 * every two logical processors, up to four. A long book's layout is work of
 * minutes that parts share well; the processors left over are for the
 * window's own thread, which reads the next chapters meanwhile, and the rest
 * of the machine. Each worker holds one part in memory while it lays it out.
 */
export const maxLayoutWorkers = Math.max(1, Math.min(4, Math.floor((globalThis.navigator?.hardwareConcurrency ?? 2) / 2)));

/**
 * How long the layout workers have had nothing to do before they end. A
 * worker's heap keeps what its last layout left until its engine collects,
 * which an idle worker hardly ever does: after a long book that is gigabytes,
 * for as long as the window is open. An ended worker gives all of it back at
 * once, and the web process's allocator returns those pages to the system
 * piece by piece, splitting its mappings around every piece still in use,
 * the other workers' heaps among them. So no worker ends while another still
 * lays out (a long book's last parts, and the joining of its parts) or while
 * a book is made (`keepingLayoutWorkers`: its workers wait while the page
 * reads the next chapters, and one ended then is only started again), and
 * the idle ones end together, their heaps given back side by side: a made
 * book's as soon as it is made, before the reader opens it.
 */
export const idleWorkerEnd = 5000;

/** @typedef {{worker: Worker, channel: WorkerChannel, busy: number, ready: boolean, stopped: boolean}} LayoutSlot */
/** @type {LayoutSlot[]} */
const workers = [];
let workerUsable = typeof Worker === 'function';
let lastId = 0;
/** Requests being laid out or joined in the workers, all of them together. */
let running = 0;
/** Makings under way that keep the workers until they are done. */
let keeping = 0;
/** The timer that ends the next idle worker, while none is busy. */
let nextEnd = null;
/** The font files of each request that is laid out, by its number: the worker asks for them. */
const fontFilesOf = new Map();

/** How many layouts may run side by side here: 1 where they run in the page itself. */
export function layoutSlots() {
  return workerUsable ? maxLayoutWorkers : 1;
}

function layOutHere(definition, fontFiles) {
  return import('./pdf-layout.js').then(({ layoutPdf }) => layoutPdf(definition, fontFiles));
}

function joinHere(pdfs) {
  return import('./pdf-layout.js').then(({ joinPdfs: join }) => join(pdfs)).then((pdf) => ({ pdf, missing: [] }));
}

/** One of the font operations a worker asks for on behalf of a request. */
function fontCall(name) {
  return async ({ request, args }) => {
    const fontFiles = fontFilesOf.get(request);
    if (!fontFiles) throw new Error('The layout asked for fonts after it ended.');
    const value = await fontFiles[name](...args);
    return value instanceof ArrayBuffer ? new Transferred(value, [value]) : value;
  };
}

function startWorker() {
  const started = new Worker(new URL('./pdf-layout-worker.js', import.meta.url), { type: 'module' });
  /** @type {LayoutSlot} */
  const slot = { worker: started, channel: null, busy: 0, ready: false, stopped: false };
  // Heard before the channel fails its requests, so that they know whether the worker ever started.
  started.addEventListener('error', (event) => {
    console.error('The layout worker stopped:', event.message ?? event);
    slot.stopped = true;
    const at = workers.indexOf(slot);
    if (at >= 0) workers.splice(at, 1);
    // A worker that never started is not tried again: the layout runs here.
    if (!slot.ready) workerUsable = false;
  });
  slot.channel = new WorkerChannel(started, { name: 'layout', errors: [ConversionError] });
  slot.channel.handle('ready', () => {
    slot.ready = true;
  });
  slot.channel.handle('filesExist', fontCall('filesExist'));
  slot.channel.handle('readFile', fontCall('readFile'));
  workers.push(slot);
  return slot;
}

/** Ends the idle workers, all together, once none has worked for the spell. */
function endIdleWorkers() {
  nextEnd = null;
  if (running > 0 || keeping > 0) return;
  for (const slot of workers.splice(0)) {
    slot.stopped = true;
    slot.worker.terminate();
  }
}

function planEnd() {
  clearTimeout(nextEnd);
  nextEnd = running === 0 && keeping === 0 && workers.length > 0 ? setTimeout(endIdleWorkers, idleWorkerEnd) : null;
}

/**
 * Runs `task`, the making of a book that lays out part after part, with the
 * layout workers kept until it is done; then they end at once, unless other
 * layout is under way.
 * @template T
 * @param {() => Promise<T>} task
 * @returns {Promise<T>}
 */
export async function keepingLayoutWorkers(task) {
  keeping += 1;
  clearTimeout(nextEnd);
  nextEnd = null;
  try {
    return await task();
  } finally {
    keeping -= 1;
    if (keeping === 0 && running === 0) endIdleWorkers();
    else planEnd();
  }
}

/** The least busy worker, a new one while there are fewer than the most and all are busy. */
function freeWorker() {
  const idle = workers.reduce((best, slot) => (best === null || slot.busy < best.busy ? slot : best), null);
  if (idle && (idle.busy === 0 || workers.length >= maxLayoutWorkers)) return idle;
  return startWorker();
}

/**
 * Sends one request to a layout worker, or runs it here (`here`) where
 * there is no worker or the request cannot be handed over.
 */
async function request(action, data, transfer, fontFiles, here) {
  if (!workerUsable) return here();
  let slot;
  try {
    slot = freeWorker();
  } catch (error) {
    console.error('The layout worker could not be made:', error);
    if (workers.length === 0) workerUsable = false;
    return here();
  }
  lastId += 1;
  const id = lastId;
  if (fontFiles) fontFilesOf.set(id, fontFiles);
  slot.busy += 1;
  running += 1;
  clearTimeout(nextEnd);
  nextEnd = null;
  try {
    return await slot.channel.ask(action, { ...data, request: id }, transfer);
  } catch (error) {
    // A worker that stopped before it started leaves the layout to the page.
    if (slot.stopped && !slot.ready) return here();
    // A request that cannot be copied to the worker is run here.
    if (typeof DOMException === 'function' && error instanceof DOMException && error.name === 'DataCloneError') {
      console.warn('Laying out in the page:', error);
      return here();
    }
    throw error;
  } finally {
    slot.busy -= 1;
    running -= 1;
    fontFilesOf.delete(id);
    planEnd();
  }
}

/**
 * Lays a pdfmake definition out as PDF bytes, in the layout worker when there is one.
 * @param {object} definition pdfmake document definition (plain data)
 * @param {import('./book-fonts.js').FontFiles} fontFiles
 * @returns {Promise<{pdf: Uint8Array, missing: string[]}>}
 */
export function layOutPdf(definition, fontFiles) {
  return request('layout', { definition, platform: fontFiles.platform }, [], fontFiles, () => layOutHere(definition, fontFiles));
}

/**
 * Joins PDFs into one, their pages in order, in the layout worker when there
 * is one: a long book's parts hold thousands of pages. The PDFs' bytes are
 * handed over to the worker and cannot be used here afterwards.
 * @param {Uint8Array[]} pdfs
 * @returns {Promise<Uint8Array>}
 */
export async function joinPdfs(pdfs) {
  const copies = pdfs.map((pdf) => (pdf.byteOffset === 0 && pdf.byteLength === pdf.buffer.byteLength ? pdf : pdf.slice()));
  const { pdf } = await request('join', { pdfs: copies }, copies.map((pdf) => pdf.buffer), null, () => joinHere(copies));
  return pdf;
}

/**
 * @typedef {object} LayoutSetting
 * @property {import('./book-fonts.js').FontFiles} [fontFiles] where fonts are
 *   looked up: the platform's own by default
 * @property {{missingCharacters?: string[]}} [notes] gathers the characters
 *   that no font has, which the book shows as empty glyphs
 */

/** The platform's fonts, reached through the shell's file commands. */
const platformFontFiles = Object.freeze({ platform, filesExist, readFile });

/**
 * Lays out a pdfmake document definition as PDF bytes, with fonts for every
 * script its text holds.
 * @param {object} definition
 * @param {LayoutSetting} [setting]
 * @returns {Promise<Uint8Array>}
 */
export async function renderPdf(definition, setting = {}) {
  const { pdf, missing } = await layOutPdf(definition, setting.fontFiles ?? platformFontFiles);
  if (missing.length && setting.notes) {
    setting.notes.missingCharacters = [...new Set([...(setting.notes.missingCharacters ?? []), ...missing])];
  }
  return pdf;
}
