// The native dialogs of the real window, answered with keys through xdotool.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { launchApp } from './support/app.mjs';
import { pause } from './support/window-actions.mjs';
import { limit } from '../support/time-limits.mjs';

describe('native dialogs', () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.quit();
  });

  // Starts the operation, waits for its dialog, presses the keys and answers the result.
  async function answerWith(operation, args, keys) {
    await app.driver.executeScript(
      `window.__answer = undefined;
       window.__PAGORA__.shell(arguments[0], arguments[1]).then((v) => { window.__answer = { v }; }, (e) => { window.__answer = { e }; });`,
      operation,
      args,
    );
    await pause(1000);
    for (const key of keys) {
      execFileSync('xdotool', ['key', key]);
      await pause(300);
    }
    await app.driver.wait(() => app.driver.executeScript('return window.__answer !== undefined'), limit(5000));
    return app.driver.executeScript('return window.__answer');
  }

  test('asks a question with OK as the default button', async () => {
    assert.deepEqual(await answerWith('dialog.ask', { message: 'Remove the book?', okLabel: 'Remove' }, ['Return']), {
      v: true,
    });
    assert.deepEqual(await answerWith('dialog.ask', { message: 'Remove the book?' }, ['Escape']), { v: false });
  });

  test('shows a message until it is closed', async () => {
    assert.deepEqual(await answerWith('dialog.message', { message: 'It failed.', kind: 'error' }, ['Return']), {
      v: null,
    });
  });

  test('answers no files when the open panel is cancelled', async () => {
    const filters = [{ name: 'Books', extensions: ['pdf'] }];
    assert.deepEqual(await answerWith('dialog.open', { title: 'Open a book', filters }, ['Escape']), { v: [] });
  });
});
