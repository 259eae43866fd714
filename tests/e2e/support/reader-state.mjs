// What the reader shows of the open book, read from the real window: the
// toolbar's page label, whether the reader is ready, the window's title, and
// on the book page which page images are drawn and how many word spans each
// page holds.
import { waitForState } from './window-actions.mjs';
import { limit } from '../../support/time-limits.mjs';

export const readerState = `
  const doc = document.querySelector('.book-frame')?.contentDocument;
  const images = doc ? [...doc.querySelectorAll('.page img')] : [];
  return {
    label: document.querySelector('[data-action="goto"]')?.textContent ?? null,
    ready: !!document.querySelector('.reader.ready'),
    title: document.title,
    loaded: images.filter((image) => image.complete && image.naturalWidth > 0).map((image) => Number(image.dataset.page)),
    words: doc ? [...doc.querySelectorAll('.page')].map((page) => page.querySelectorAll('.word').length) : [],
  };`;

/**
 * Waits until the reader's state passes `check` and answers it; fails naming
 * `what` and the last state seen.
 * @param {import('./app.mjs').LaunchedApp} app
 * @param {(state: object) => boolean} check
 * @param {string} what
 * @param {number} [timeout]
 * @param {number} [every] milliseconds between looks
 */
export const waitForReader = (app, check, what, timeout = limit(20000), every) =>
  waitForState(app, readerState, check, what, timeout, every);
