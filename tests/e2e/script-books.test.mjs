// A text file in seven scripts dropped on the real window becomes a book laid
// out in the web view's layout worker with the system's fonts, read through
// the shell's file commands: the saved PDF holds every line's text and shows
// glyphs, where a layout without fonts shows empty boxes.
import '../web/support/document-dom.js';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { documentToPDF } from '../../web/src/create/document-converter.js';
import { launchApp } from './support/app.mjs';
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
  'नमस्ते दुनिया',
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
    for (const line of lines.slice(0, -1)) assert.ok(text.includes(bare(line)), line);
    // A vowel sign drawn before its consonant is read where it is drawn.
    assert.ok([...bare(lines.at(-1))].every((character) => text.includes(character)));
  } finally {
    document.destroy();
  }
  const drawn = inkOf(pdf);
  const boxes = inkOf(await documentToPDF(file, readFileSync(file), { fontFiles: noFonts }));
  assert.ok(inkCount(drawn) > 2000);
  assert.ok(inkOverlap(drawn, boxes) < 0.2, 'glyphs, not the empty boxes of a missing font');
});
