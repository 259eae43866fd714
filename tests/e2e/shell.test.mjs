// The real window under Xvfb: the page, its page API, the request gate and
// the security policy.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp } from './support/app.mjs';

describe('the window "main"', () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.quit();
  });

  test('shows the start page of the app scheme at its size', async () => {
    assert.equal(await app.driver.getCurrentUrl(), 'pagora://localhost/index.html');
    const rect = await app.driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1180, 760]);
    await app.screenshot('start-page');
  });

  test('defines the frozen page API', async () => {
    const api = await app.driver.executeScript(`
      const api = window.__PAGORA__;
      let replaced = true;
      try { window.__PAGORA__ = {}; } catch { }
      replaced = window.__PAGORA__ !== api;
      return { keys: Object.keys(api), frozen: Object.isFrozen(api), replaced,
               platform: api.platform, version: api.version };`);
    assert.deepEqual(api, {
      keys: ['invoke', 'shell', 'listen', 'releaseMemory', 'pageTurned', 'platform', 'version'],
      frozen: true,
      replaced: false,
      platform: 'linux',
      version: '1.0.0',
    });
  });

  test('keeps the page API out of inner frames', async () => {
    const seen = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const frame = document.createElement('iframe');
      frame.src = '/reader.html';
      frame.onload = () => { done(typeof frame.contentWindow.__PAGORA__); frame.remove(); };
      document.body.append(frame);`);
    assert.equal(seen, 'undefined');
  });

  test('passes an unknown command\'s error text to the page unchanged', async () => {
    assert.deepEqual(await app.invoke('Store_read', { name: 'a.json' }), {
      ok: false,
      error: 'Command Store_read not found',
      type: 'string',
    });
    assert.deepEqual(await app.invoke('no such command ', undefined), {
      ok: false,
      error: 'Command no such command  not found',
      type: 'string',
    });
    assert.deepEqual(await app.invoke('cover_writer', [1, 2, 3], { 'x-id': 'abc' }, { raw: true }), {
      ok: false,
      error: 'Command cover_writer not found',
      type: 'string',
    });
  });

  test('refuses requests without the launch key', async () => {
    const answers = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const ask = (init) => fetch('ipc://localhost/take_opened_files', init)
        .then((r) => r.text().then((t) => [r.status, t]), (e) => ['failed', String(e)]);
      Promise.all([
        ask({ method: 'POST' }),
        ask({ method: 'POST', headers: { 'Pagora-Key': 'HelloWorldHelloWorld' } }),
        ask({ method: 'GET' }),
        fetch('ipc://shell/app.version', { method: 'POST' }).then((r) => r.status),
      ]).then(done);`);
    assert.deepEqual(answers, [
      [403, 'the request does not carry the launch key'],
      [403, 'the request does not carry the launch key'],
      [403, 'only POST requests are accepted'],
      403,
    ]);
  });

  test('runs the allowed shell operations and refuses the rest', async () => {
    assert.deepEqual(await app.shell('app.version'), { ok: true, value: '1.0.0' });
    assert.deepEqual(await app.shell('window.close'), {
      ok: false,
      error: 'operation window.close is not allowed',
      type: 'string',
    });
    assert.deepEqual(await app.shell('opener.open_url', { url: 'file:///etc/passwd' }), {
      ok: false,
      error: 'opening file:///etc/passwd is not allowed',
      type: 'string',
    });
    assert.deepEqual(await app.shell('window.set_title', { title: 'A book' }), { ok: true, value: null });
  });

  test('switches the window theme that the page\'s colour scheme follows', async () => {
    const prefersDark = () => app.driver.executeScript('return matchMedia("(prefers-color-scheme: dark)").matches');
    const system = await prefersDark();
    for (const [theme, dark] of [['dark', true], ['light', false], [null, system]]) {
      assert.deepEqual(await app.shell('window.set_theme', { theme }), { ok: true, value: null });
      await app.driver.wait(async () => (await prefersDark()) === dark, 3000, `theme ${theme}`);
      if (theme === 'dark') await app.screenshot('start-page-dark');
    }
  });

  test('blocks inline scripts under the security policy', async () => {
    const ran = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      window.__inlineRan = false;
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.head.append(script);
      let evaluated = false;
      try { evaluated = eval('true'); } catch { }
      setTimeout(() => done({ inline: window.__inlineRan, evaluated }), 200);`);
    assert.deepEqual(ran, { inline: false, evaluated: false });
  });

  test('never leaves the app\'s pages', async () => {
    for (const target of ['file:///etc/hostname', 'https://example.org/', 'about:blank#x']) {
      await app.driver.executeScript('location.href = arguments[0]', target);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await app.driver.getCurrentUrl(), 'pagora://localhost/index.html', target);
    }
    const opened = await app.driver.executeScript('return window.open("https://example.org/") === null');
    assert.equal(opened, true);
    await app.driver.executeScript('location.href = "/reader"');
    await app.driver.wait(async () => (await app.driver.getCurrentUrl()) === 'pagora://localhost/reader', 5000);
    await app.waitForPage();
  });
});
