// What a person does to the real window in the end-to-end tests: dragging
// files onto it from another program, waiting for the book to show, and
// closing the window.
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import webdriver from 'selenium-webdriver';
import { limit } from '../../support/time-limits.mjs';

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pointer = (...args) => execFileSync('xdotool', args.map(String));

/** The way from the screen's corner to the middle of the app's window. */
export const towardsWindow = [[100, 100], [300, 250], [500, 350], [650, 420]];

/** Presses the pointer at the screen's corner, moves it along `way` and lets go. */
export async function dragFromCorner(way = towardsWindow) {
  pointer('mousemove', 20, 20);
  pointer('mousedown', 1);
  for (const [x, y] of way) {
    pointer('mousemove', x, y);
    await pause(60);
  }
  await pause(200);
  pointer('mouseup', 1);
  await pause(500);
}

/**
 * Starts the small drag-source window at the screen's corner offering `paths`
 * and answers it once it is ready; the caller ends it with `kill()`.
 * @param {string[]} paths
 */
export async function startDragSource(paths) {
  const source = spawn('/usr/bin/python3', [join(import.meta.dirname, 'drag_source.py'), ...paths], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((ready) => source.stdout.on('data', (d) => String(d).includes('ready') && ready()));
  return source;
}

/** Drags files from a small window at the screen's corner onto the middle of the app's window. */
export async function dragOntoWindow(paths) {
  const source = await startDragSource([paths].flat());
  try {
    await dragFromCorner();
  } finally {
    source.kill();
  }
}

/**
 * Drags files onto the library of `app` and waits until the book made of
 * them shows in the reader.
 * @param {string|string[]} paths
 * @param {number} [timeout] how long the making may take
 */
export async function dropToMakeBook(app, paths, timeout = limit(60000)) {
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.library .add-tile');"), 20000);
  await dragOntoWindow(paths);
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.reader iframe');"), timeout);
}

/** Waits until the book page of `app` has drawn the images of the given pages. */
export async function pagesDrawn(app, indices) {
  await app.driver.switchTo().frame(await app.driver.findElement(webdriver.By.css('.reader iframe')));
  try {
    const script = `return arguments[0].every((i) => {
      const image = document.querySelector('.page img[data-page="' + i + '"]');
      return Boolean(image?.complete && image.naturalWidth > 0);
    });`;
    await app.driver.wait(() => app.driver.executeScript(script, indices), limit(30000));
  } finally {
    await app.driver.switchTo().defaultContent();
  }
  await pause(1200);
}

/** The reader's page label ("2–3 of 9"), or null. */
export const readerLabel = (app) =>
  app.driver.executeScript("return document.querySelector('.reader')?.innerText.match(/\\d+(–\\d+)? of \\d+/)?.[0] ?? null;");

/**
 * Clicks the close button of the program's window: asks its windows to close
 * as the window manager does for that click.
 * @param {number} pid the program's process
 */
export function clickCloseButton(pid) {
  const windows = execFileSync('xdotool', ['search', '--pid', String(pid)], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'close_window.py'), ...windows]);
}

/**
 * Runs `script` in the app's page until `check` holds for what it returns,
 * and returns that; past `timeout` fails with `what` and the last state seen.
 * @param {import('./app.mjs').LaunchedApp} app
 * @param {string} script a function body that returns the state
 * @param {(state: any) => boolean} check
 * @param {string} what
 * @param {number} [timeout] in milliseconds
 * @param {number} [every] milliseconds between two looks
 */
export async function waitForState(app, script, check, what, timeout = limit(20000), every = 200) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await app.driver.executeScript(script);
    if (check(state)) return state;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(state)}`);
    await pause(every);
  }
}
