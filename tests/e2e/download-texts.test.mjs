// What the reader is told when a language pack's download fails although the
// network answered, in the real window with its native dialog, and a retry
// that fetches only what had not arrived whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { serveLocal } from '../support/local-server.mjs';
import { limit } from '../support/time-limits.mjs';
import { launchApp, screenshotDir } from './support/app.mjs';
import { programPidOf } from './support/processes.mjs';
import { modelFiles, startTranslationHub } from './support/translation-hub.mjs';
import { pause } from './support/window-actions.mjs';

/** The windows of a process. */
function windowsOf(pid) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' }).trim().split(/\s+/);
  } catch {
    return [];
  }
}

test('an HTTP 500 for a language pack says the server failed, not the connection, and the retry keeps what arrived', async (t) => {
  // The generated models, served by a hub whose tokenizer answers 500 until it recovers.
  const models = await startTranslationHub();
  let failing = true;
  const requests = [];
  const hub = await serveLocal(async (request, response) => {
    requests.push(request.url);
    if (failing && request.url.endsWith('/tokenizer.json')) {
      response.writeHead(500).end('Internal Server Error');
      return;
    }
    const answer = await fetch(models.base + request.url.slice(1));
    response.writeHead(answer.status, { 'content-length': answer.headers.get('content-length') ?? 0 });
    response.end(Buffer.from(await answer.arrayBuffer()));
  });
  const app = await launchApp({ env: { PAGORA_MODEL_HUB: hub.base } });
  const script = (body, ...args) => app.driver.executeScript(body, ...args);
  const waitFor = (body, timeout = limit(10000)) => app.driver.wait(() => script(body), timeout);
  const click = (selector) => script('document.querySelector(arguments[0]).click()', selector);
  try {
    const pid = programPidOf(app.driverProcess.pid);
    await waitFor('return !!document.querySelector(".sidebar-footer [data-section=settings]")');
    await click('.sidebar-footer [data-section=settings]');
    await waitFor('return !!document.querySelector("[data-translation-languages]")');
    await click('[data-translation-languages]');
    await waitFor('return !!document.querySelector(".sheet [data-pack-download=de]")');
    const before = windowsOf(pid).length;
    await click('.sheet [data-pack-download=de]');
    // The error dialog comes up over the window.
    const deadline = Date.now() + limit(30000);
    while (windowsOf(pid).length <= before && Date.now() < deadline) await pause(100);
    assert.ok(windowsOf(pid).length > before, 'an error dialog is shown');
    await pause(500);
    mkdirSync(screenshotDir, { recursive: true });
    const shot = join(screenshotDir, 'download-texts-500.png');
    execFileSync('import', ['-window', 'root', shot]);
    t.diagnostic(`the dialog: ${shot}`);
    execFileSync('xdotool', ['key', 'Return']);

    const encoder = `/Xenova/opus-mt-de-en/resolve/main/${modelFiles[0]}`;
    const decoder = `/Xenova/opus-mt-de-en/resolve/main/${modelFiles[1]}`;
    assert.deepEqual(requests.filter((url) => url === encoder || url === decoder), [encoder, decoder]);

    // The server recovers; the retry asks only for what is not whole on disk.
    failing = false;
    await waitFor('return !!document.querySelector(".sheet [data-pack-download=de]:not([disabled])")');
    await click('.sheet [data-pack-download=de]');
    await waitFor('return !!document.querySelector(".sheet [data-pack-remove=de]")', limit(60000));
    assert.equal(requests.filter((url) => url === encoder).length, 1, 'the encoder that arrived is kept');
    assert.equal(requests.filter((url) => url === decoder).length, 1, 'the decoder that arrived is kept');
    assert.equal(requests.filter((url) => url === '/Xenova/opus-mt-de-en/resolve/main/tokenizer.json').length, 2);
  } finally {
    await app.quit();
    await hub.close();
    await models.close();
  }
});
