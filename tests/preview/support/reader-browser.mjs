// Test support for the book page in Chromium: the interface served from its
// sources by Vite's development server, a host page that plays the reader
// view's side of the frame protocol, and Debian's Chromium driven headless.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { chromiumFlags, chromiumPath } from './harness.mjs';

const root = resolve(import.meta.dirname, '../../..');

function freePort() {
  return new Promise((resolvePort, reject) => {
    const probe = createNetServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolvePort(port));
    });
  });
}

/** Starts the development server on a free loopback port. */
export async function startServer() {
  if (!existsSync(join(root, 'web/public/page-flip.browser.js'))) {
    spawnSync(process.execPath, [join(root, 'scripts/copy-public.mjs')], { stdio: 'inherit' });
  }
  const server = await createServer({
    configFile: join(root, 'vite.config.mjs'),
    logLevel: 'error',
    server: { host: '127.0.0.1', port: await freePort(), strictPort: true, hmr: false, ws: false },
    optimizeDeps: { noDiscovery: true, include: [] },
  });
  await server.listen();
  const { port } = server.httpServer.address();
  return { url: `http://127.0.0.1:${port}`, close: () => server.close() };
}

/** Debian's Chromium, headless, with a fresh profile. */
export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'pagora-reader-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumFlags,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Starts the development server and the browser before the file's tests and
 * ends them after; answers an object whose `server` and `browser` are set
 * once the tests run.
 */
export function useReaderBrowser() {
  const session = { server: null, browser: null };
  before(async () => {
    session.server = await startServer();
    session.browser = await startBrowser();
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}

/**
 * Opens the host page (sized `width` × `height`), whose module
 * `reader-host.js` offers `startFakeHost` and `startPdfHost`.
 */
export async function openHost(context, url, { width = 1000, height = 700, styles = false } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  const hostModule = `/@fs${join(root, 'tests/preview/support/reader-host.js')}`;
  await page.route(`${url}/__reader-host.html`, (route) =>
    route.fulfill({
      contentType: 'text/html',
      body: styles
        ? `<!doctype html><html lang="en" data-theme="light"><head><meta charset="utf-8"><link rel="stylesheet" href="/src/styles/main.css"></head><body><div id="app"></div><script type="module" src="${hostModule}"></script></body></html>`
        : `<!doctype html><html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%}iframe{border:0;display:block;width:100%;height:100%}</style></head><body><script type="module" src="${hostModule}"></script></body></html>`,
    }),
  );
  await page.goto(`${url}/__reader-host.html`);
  await page.waitForFunction(() => typeof window.startFakeHost === 'function');
  return page;
}

/** The book page's frame. */
export function bookFrame(page) {
  return page.frames().find((frame) => frame.url().endsWith('/reader.html'));
}
