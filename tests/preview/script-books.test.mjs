// Books made in Chromium through the shell's page API (played by the fake):
// the layout runs in its worker, which asks the page for the platform's font
// files, and a book whose characters have no font is still made, with a notice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { startPreview } from './support/harness.mjs';
import { installFakeShell } from './support/fake-shell.mjs';
import { limit } from '../support/time-limits.mjs';

const hebrewFont = '/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf';
let preview;
before(async () => {
  preview = await startPreview();
});
after(() => preview?.close());

async function dropToMake(files, paths) {
  const context = await preview.browser.newContext({ viewport: { width: 1180, height: 760 } });
  await installFakeShell(context, { files });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${preview.origin}/index.html`);
  await page.waitForSelector('.library .add-tile');
  await page.evaluate((dropped) => window.__fakeShell.emit('file-drop', { type: 'drop', paths: dropped }), paths);
  await page.waitForSelector('.reader.ready', { timeout: limit(60000) });
  return { context, page, errors };
}

test('a book is laid out in the layout worker, with the font the page reads for it', async () => {
  const text = 'The greeting is שלום עולם in Hebrew.\n';
  const { context, page, errors } = await dropToMake({ '/docs/Greeting.txt': text, [hebrewFont]: readFileSync(hebrewFont) }, ['/docs/Greeting.txt']);
  try {
    const made = await page.evaluate(() => ({
      book: window.__fakeShell.files.get('/Documents/Greeting.pdf'),
      fontReads: window.__fakeShell.calls.filter((call) => call.name === 'read_file').map((call) => call.args.path),
      // The page itself never loads the layout library: the worker does.
      pageLoadedLayout: performance.getEntriesByType('resource').some((entry) => /\/(pdfmake|vfs_fonts)-[\w-]{8}\.js$/.test(entry.name)),
      notice: document.getElementById('app-toast')?.textContent ?? null,
    }));
    assert.equal(made.pageLoadedLayout, false);
    assert.ok(made.fontReads.includes(hebrewFont), JSON.stringify(made.fontReads));
    assert.equal(made.notice, null);
    const pdf = Buffer.from(made.book, 'base64');
    const read = execFileSync('pdftotext', ['-enc', 'UTF-8', '-', '-'], { input: pdf }).toString().replace(/[\u200e\u200f\u202a-\u202e\f]/g, '').trim();
    // The words, and the Hebrew ones in their order (how the spaces around a
    // right-to-left run are read back is the reader's guess).
    assert.match(read, /^The greeting is\s+שלום עולם\s*in Hebrew\.$/);
    assert.match(execFileSync('pdffonts', ['-'], { input: pdf }).toString(), /NotoSansHebrew-Regular/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('characters that no font has leave the book made, and a notice says so', async () => {
  const { context, page } = await dropToMake({ '/docs/Notes.txt': '日本語のメモ\nand some words' }, ['/docs/Notes.txt']);
  try {
    await page.waitForFunction(() => document.querySelector('#app-toast.visible'));
    assert.equal(await page.textContent('#app-toast'), 'Some characters could not be shown: no font on this computer has them.');
    await preview.screenshot(page, 'script-books-missing-fonts');
  } finally {
    await context.close();
  }
});
