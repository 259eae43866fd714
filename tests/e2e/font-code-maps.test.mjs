// Fonts whose codes run to four bytes in the real window: their maps from
// code to character hold codes of four billion, which the web view's engine
// once copied hole by hole between PDF.js's two sides, so that the page
// waited for its font until its time ran out.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, launchApp } from './support/app.mjs';
import { inWindow as runInWindow } from './support/in-window.mjs';
import { waitForState } from './support/window-actions.mjs';
import { fourByteCodesPage } from '../web/support/hostile-pdfs.js';
import { picturePixels } from '../support/page-likeness.mjs';
import { limit } from '../support/time-limits.mjs';

let app;

before(async () => {
  const home = freshHome();
  const file = join(home.root, 'Four-byte codes.pdf');
  writeFileSync(file, fourByteCodesPage());
  app = await launchApp({ args: [file], home });
  await app.driver.manage().setTimeouts({ script: limit(120_000) });
  await app.driver.wait(() => app.driver.executeScript('return !!document.querySelector(".reader.ready") && !!window.flipHost'), limit(60_000));
});
after(async () => {
  await app?.quit();
});

test('a page in a font of UTF-8 codes is drawn and read in the window', async () => {
  const answer = await runInWindow(
    app,
    `try { return { image: await bytes(await host.pageImage(0, 400)), words: (await host.words(0, true)).map((word) => word[4]) }; }
     catch (error) { return { error: error.message }; }`,
  );
  assert.equal(answer.error, undefined, 'the page is drawn');
  const image = await picturePixels(Buffer.from(answer.image, 'base64'));
  // The line of text stands across the middle of the page.
  let ink = 0;
  for (let y = 0; y < image.height; y += 1) {
    for (let x = 0; x < image.width; x += 1) if (image.data[(y * image.width + x) * 4] < 128) ink += 1;
  }
  assert.ok(ink > 200, `ink: ${ink} pixels`);
  assert.deepEqual(answer.words, [...Array(7).fill('abc'), '\u3001\u{289C0}']);
  const shown = `const frame = document.querySelector('.book-frame')?.contentDocument;
    const opaque = (element) => !element || (Number(getComputedStyle(element).opacity) === 1 && opaque(element.parentElement));
    return [...(frame?.querySelectorAll('.page img') ?? [])].some((image) => Number(image.dataset.page) === 0 && image.complete && image.naturalWidth > 0 && opaque(image))
      && !!document.querySelector('.thumb[data-index="0"] img')?.complete;`;
  await waitForState(app, shown, Boolean, 'the first page shown', limit(30_000), 200);
  await app.screenshot('font-code-maps');
});
