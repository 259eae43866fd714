// Drives the built interface in browser-preview mode: a tiny static server on
// 127.0.0.1 over dist/ (built first when missing) and Debian's Chromium through
// playwright-core. Each browser launch gets its own fresh profile folder, and
// each `openPage` its own context, so local storage starts empty.
//
//   const preview = await startPreview();          // once per test file
//   const { page, errors } = await preview.openPage('/index.html', { colorScheme: 'dark' });
//   ...
//   await preview.close();

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';
import { repoRoot, serveLocal } from '../../support/local-server.mjs';
import { limit } from '../../support/time-limits.mjs';

export { repoRoot };
export const distDir = join(repoRoot, 'dist');
export const screenshotDir = join(repoRoot, 'build', 'screenshots');

export const chromiumPath = '/usr/bin/chromium';
export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

const mimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.pdf': 'application/pdf',
  '.wasm': 'application/wasm',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.bcmap': 'application/octet-stream',
  '.pfb': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
};

/** Builds dist/ with Vite when it is missing. */
export function ensureBuilt() {
  if (existsSync(join(distDir, 'index.html'))) return;
  execFileSync('npm', ['run', '--silent', 'build', '--', '--logLevel', 'warn'], { cwd: repoRoot, stdio: 'inherit' });
}

function inside(root, relative) {
  const full = normalize(join(root, relative));
  return full === root || full.startsWith(root + sep) ? full : null;
}

/**
 * Serves folders on 127.0.0.1 at a free port.
 * @param {Record<string, string>} mounts URL prefix ("/" or "/samples/") -> folder
 * @returns {Promise<{origin: string, close: () => Promise<void>}>}
 */
export async function serveStatic(mounts) {
  const entries = Object.entries(mounts).sort((a, b) => b[0].length - a[0].length);
  return serveLocal(async (request, response) => {
    try {
      const url = new URL(request.url, 'http://127.0.0.1');
      let pathname = decodeURIComponent(url.pathname);
      if (pathname === '/') pathname = '/index.html';
      const mount = entries.find(([prefix]) => pathname.startsWith(prefix));
      const file = mount && inside(resolve(mount[1]), pathname.slice(mount[0].length));
      if (!file || !existsSync(file) || !statSync(file).isFile()) {
        response.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
        return;
      }
      const body = await readFile(file);
      response.writeHead(200, {
        'content-type': mimeTypes[extname(file).toLowerCase()] ?? 'application/octet-stream',
        'cache-control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(500).end();
    }
  });
}

/**
 * Starts the server over dist/ (plus any extra mounts) and Chromium.
 * @param {{mounts?: Record<string, string>, dist?: string}} [options]
 *   `dist` serves another build of the interface (the benchmarks compare two)
 */
export async function startPreview({ mounts = {}, dist } = {}) {
  if (!dist) ensureBuilt();
  const server = await serveStatic({ '/': dist ?? distDir, ...mounts });
  const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumFlags, headless: true });
  const contexts = new Set();

  return {
    origin: server.origin,
    browser,
    /**
     * Opens a page of the interface in a fresh context.
     * @param {string} [path] e.g. "/index.html?open=/samples/a.pdf"
     * @param {{colorScheme?: 'light'|'dark', viewport?: {width: number, height: number},
     *   storage?: Record<string, string>, clock?: boolean}} [options]
     *   `storage` fills local storage before the page's scripts run; `clock`
     *   installs Playwright's fake clock before the page loads.
     */
    async openPage(path = '/index.html', { colorScheme = 'light', viewport = { width: 1180, height: 760 }, storage, clock = false } = {}) {
      const context = await browser.newContext({ colorScheme, viewport });
      contexts.add(context);
      if (storage) {
        await context.addInitScript((entries) => {
          if (sessionStorage.getItem('__seeded')) return;
          sessionStorage.setItem('__seeded', '1');
          for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
        }, storage);
      }
      const page = await context.newPage();
      // Waits without a limit of their own get the one scale of every wait.
      page.setDefaultTimeout(limit(30_000));
      if (clock) await page.clock.install();
      const errors = [];
      page.on('pageerror', (error) => errors.push(String(error)));
      page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
      });
      await page.goto(server.origin + path);
      return { page, context, errors };
    },
    /** Saves a screenshot under build/screenshots/ and returns its path. */
    async screenshot(page, name) {
      mkdirSync(screenshotDir, { recursive: true });
      const file = join(screenshotDir, `${name}.png`);
      await page.screenshot({ path: file });
      return file;
    },
    async close() {
      for (const context of contexts) await context.close().catch(() => {});
      await browser.close();
      await server.close();
    },
  };
}
