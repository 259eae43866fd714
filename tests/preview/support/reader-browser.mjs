// Test support for the book page in Chromium: the built interface served with
// its source modules beside it, a host page that plays the reader view's side
// of the frame protocol, and Debian's Chromium driven headless.
//
// The host page loads modules from /src/ unbundled while its frame loads the
// built /reader.html, as the packaged program does. The sources' one bare
// import (the PDF engine) is resolved through an import map.
import { join } from 'node:path';
import { after, before } from 'node:test';
import { repoRoot, startPreview } from './harness.mjs';

/** Where the source modules and the test pages' own scripts are served. */
export const sourceMounts = {
  '/src/': join(repoRoot, 'web', 'src'),
  '/node_modules/pdfjs-dist/': join(repoRoot, 'node_modules', 'pdfjs-dist'),
  '/test-support/': join(repoRoot, 'tests', 'preview', 'support'),
};

const importMap = `<script type="importmap">${JSON.stringify({ imports: { 'pdfjs-dist/': '/node_modules/pdfjs-dist/' } })}</script>`;

/**
 * A page of the test's own that can import the source modules.
 * @param {string} head more of the head (styles, scripts)
 * @param {string} [body]
 */
export function sourcePage(head, body = '') {
  return `<!doctype html><html lang="en" data-theme="light"><head><meta charset="utf-8">${importMap}${head}</head><body>${body}</body></html>`;
}

/**
 * Starts the server and Chromium with one fresh browser context; answers
 * `{url, context, close}`.
 */
export async function startReaderBrowser() {
  const preview = await startPreview({ mounts: sourceMounts });
  const context = await preview.browser.newContext();
  // Workers get no import map: the bare imports of the source modules are
  // rewritten to the served package, so that the PDF engine's worker starts.
  await context.route(/\/src\/.*\.js$/, async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace(/(from |import )'pdfjs-dist\//g, "$1'/node_modules/pdfjs-dist/");
    await route.fulfill({ response, body });
  });
  return { url: preview.origin, context, close: () => preview.close() };
}

/**
 * Starts the server and the browser before the file's tests and ends them
 * after; answers an object whose `url` and `context` are set once the tests run.
 */
export function useReaderBrowser() {
  const session = { url: null, context: null };
  let started;
  before(async () => {
    started = await startReaderBrowser();
    Object.assign(session, { url: started.url, context: started.context });
  });
  after(() => started?.close());
  return session;
}

/**
 * Opens the host page (sized `width` × `height`), whose module
 * `reader-host.js` offers `startFakeHost` and `startPdfHost`.
 */
export async function openHost(context, url, { width = 1000, height = 700, styles = false } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  const hostModule = '<script type="module" src="/test-support/reader-host.js"></script>';
  await page.route(`${url}/__reader-host.html`, (route) =>
    route.fulfill({
      contentType: 'text/html',
      body: styles
        ? sourcePage('<link rel="stylesheet" href="/src/styles/main.css">', `<div id="app"></div>${hostModule}`)
        : sourcePage('<style>html,body{margin:0;height:100%}iframe{border:0;display:block;width:100%;height:100%}</style>', hostModule),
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
