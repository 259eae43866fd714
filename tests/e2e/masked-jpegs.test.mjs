// Large JPEGs with masks in the real window: the engine hands PDF.js such
// an image smaller where its mask allows, and each page is still drawn as
// poppler draws it, the masked quarter white and the colours where they are.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, launchApp } from './support/app.mjs';
import { cmykJpegPage, jpegMasks } from '../web/support/pdf-fixtures.js';
import { joinedDocuments } from '../web/support/word-fixtures.js';
import { likeness, likenessThreshold, pagePlace, picturePixels, popplerPage } from '../support/page-likeness.mjs';
import { limit } from '../support/time-limits.mjs';
import { inWindow as runInWindow } from './support/in-window.mjs';

let app;
let file;
const masks = [null, ...jpegMasks];
const side = 600;

const inWindow = (body, ...args) => runInWindow(app, body, ...args);

before(async () => {
  const home = freshHome();
  file = join(home.root, 'Masked.pdf');
  writeFileSync(file, await joinedDocuments(await Promise.all(masks.map((mask) => cmykJpegPage({ mask })))));
  app = await launchApp({ args: [file], home });
  await app.driver.manage().setTimeouts({ script: limit(120_000) });
  await app.driver.wait(() => app.driver.executeScript('return !!document.querySelector(".reader.ready") && !!window.flipHost'), limit(60_000));
});
after(async () => {
  await app?.quit();
});

/** The colour at the middle of each quarter of the page, across its middle row. */
function quarterColours(picture, place) {
  const y = Math.round(place.y + place.height / 2);
  return [0.125, 0.375, 0.625, 0.875].map((share) => {
    const at = (y * picture.width + Math.round(place.x + share * place.width)) * 4;
    return [...picture.data.slice(at, at + 3)];
  });
}

test('each page of large masked JPEGs is drawn in the window as poppler draws it', async () => {
  const bookPage = await inWindow('return host.info;');
  assert.deepEqual([bookPage.width, bookPage.height, bookPage.pageCount], [96, 32, masks.length]);
  const place = pagePlace({ width: 96, height: 32 }, bookPage, side);
  for (const [index, mask] of masks.entries()) {
    const jpeg = Buffer.from(await inWindow('return bytes(await host.pageImage(args[0], args[1]));', index, side), 'base64');
    if (process.env.KEEP_IMAGES) writeFileSync(join(process.env.KEEP_IMAGES, `masked-jpeg-${index}.jpg`), jpeg);
    const drawn = await picturePixels(jpeg);
    const poppler = await popplerPage(file, index, place);
    const score = likeness(drawn, poppler);
    assert.ok(score >= likenessThreshold, `${mask ?? 'no mask'}: likeness ${score}`);
    // Within the difference of the two CMYK conversions; a mask drawn elsewhere would be white against a colour.
    const ours = quarterColours(drawn, place);
    const theirs = quarterColours(poppler, place);
    ours.forEach((colour, quarter) => {
      assert.ok(
        colour.every((value, channel) => Math.abs(value - theirs[quarter][channel]) <= 32),
        `${mask ?? 'no mask'}, quarter ${quarter + 1}: ${colour} where poppler draws ${theirs[quarter]}`,
      );
    });
  }
  await app.screenshot('masked-jpegs');
});
