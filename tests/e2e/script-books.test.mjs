// A text file in seven scripts dropped on the real window becomes a book laid
// out in the web view's layout worker with the system's fonts, read through
// the shell's file commands: the saved PDF holds every line's text and shows
// glyphs, where a layout without fonts shows empty boxes; the window reads the
// words of its page as the lines were written (Devanagari's reordered vowel
// signs, reph and conjuncts too) and draws the page as poppler does.
import '../web/support/document-dom.js';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { documentToPDF } from '../../web/src/create/document-converter.js';
import { launchApp, screenshotDir } from './support/app.mjs';
import { likeness, likenessThreshold, pagePlace, picturePixels, popplerPage, shownPageSizes } from '../support/page-likeness.mjs';
import { dropToMakeBook, pagesDrawn } from './support/window-actions.mjs';
import { openPdf } from '../web/support/node-pdf.js';
import { inkCount, inkOf, inkOverlap, noFonts } from '../web/support/system-fonts.js';

const lines = [
  'むかしむかし、あるところにおじいさんが住んでいました。',
  '从前有一座山，山里有一座庙。',
  '옛날 옛적에 한 마을에',
  'مرحبا بالعالم الجميل',
  'שלום עולם יפה',
  'สวัสดีชาวโลก',
  'नमस्ते दुनिया धर्मक्षेत्रे श्रीकृष्ण किमकुर्वत',
];
const folder = mkdtempSync(join(tmpdir(), 'pagora-scripts-e2e-'));
const file = join(folder, 'Seven Scripts.txt');
let app;

before(async () => {
  writeFileSync(file, `${lines.join('\n')}\n`);
  app = await launchApp();
});
after(async () => {
  await app?.quit().catch(() => {});
  rmSync(folder, { recursive: true, force: true });
});

test('a dropped text file in seven scripts becomes a book that shows and holds them all', async () => {
  await dropToMakeBook(app, [file], 120000);
  assert.equal(await app.driver.getTitle(), 'Seven Scripts');
  await pagesDrawn(app, [0]);
  await app.screenshot('scripts-1-book');

  const saved = join(app.home.home, 'Documents', 'Pagora');
  const pdf = readFileSync(join(saved, readdirSync(saved)[0]));
  const fonts = execFileSync('pdffonts', ['-'], { input: pdf }).toString();
  // With kana in the book, its Han characters take the Japanese face.
  for (const name of ['NotoSansCJKjp', 'NotoSansCJKkr', 'NotoSansArabic', 'NotoSansHebrew', 'NotoSansThai', 'NotoSansDevanagari']) {
    assert.match(fonts, new RegExp(name), name);
  }
  const document = await openPdf(pdf);
  try {
    const text = (await document.words(0)).map((word) => word[4]).join('');
    const bare = (line) => line.replace(/\s/g, '');
    for (const line of lines) assert.ok(text.includes(bare(line)), line);
  } finally {
    document.destroy();
  }
  const inWindow = async (script, ...args) => {
    const answer = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const args = [...arguments].slice(0, -1);
       const host = window.flipHost;
       const bytes = async (blob) => { let text = ''; for (const byte of new Uint8Array(await blob.arrayBuffer())) text += String.fromCharCode(byte); return btoa(text); };
       (async () => { ${script} })().then((value) => done({ value }), (error) => done({ error: String(error?.message ?? error) }));`,
      ...args,
    );
    if ('error' in answer) throw new Error(answer.error);
    return answer.value;
  };
  const shown = (await inWindow('return host.words(0, true);')).map((word) => word[4]);
  assert.deepEqual(shown.slice(-lines.at(-1).split(' ').length), lines.at(-1).split(' '));
  const bookPath = join(folder, 'book.pdf');
  writeFileSync(bookPath, pdf);
  const bookPage = await inWindow('return host.info;');
  const place = pagePlace(shownPageSizes(bookPath)[0], bookPage, 600);
  const image = Buffer.from(await inWindow('return bytes(await host.pageImage(0, 600));'), 'base64');
  writeFileSync(join(screenshotDir, 'scripts-1-page.jpg'), image);
  const score = likeness(await picturePixels(image), await popplerPage(bookPath, 0, place));
  assert.ok(score >= likenessThreshold, `likeness ${score}`);
  const drawn = inkOf(pdf);
  const boxes = inkOf(await documentToPDF(file, readFileSync(file), { fontFiles: noFonts }));
  assert.ok(inkCount(drawn) > 2000);
  assert.ok(inkOverlap(drawn, boxes) < 0.2, 'glyphs, not the empty boxes of a missing font');
});
