// The program installed as a desktop program: `cmake --install` into a
// temporary prefix gives a desktop entry that Debian's validator accepts, for
// the document types the reader opens, with its icon; the program the entry
// starts finds its libraries and its part in the web view's own process, and
// shows the first page of a PDF named on its command line.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshHome, launchApp, repoRoot } from './support/app.mjs';
import { pagesDrawn } from './support/window-actions.mjs';
import { textPages } from '../web/support/pdf-fixtures.js';
import { limit } from '../support/time-limits.mjs';

// A prefix with a blank in its name: the entry must still start the program.
let prefix;
let entryPath;

before(() => {
  prefix = join(mkdtempSync(join(tmpdir(), 'pagora-install-')), 'my programs');
  execFileSync('cmake', ['--install', join(repoRoot, 'build'), '--prefix', prefix], { stdio: 'pipe' });
  entryPath = join(prefix, 'share', 'applications', 'app.pagora.desktop.desktop');
});
after(() => {
  if (prefix) rmSync(join(prefix, '..'), { recursive: true, force: true });
});

/** The keys of a desktop entry's main group. */
function entryKeys(text) {
  return Object.fromEntries(
    text
      .split('\n')
      .filter((line) => /^[A-Za-z]+=/.test(line))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
  );
}

test('the desktop entry passes desktop-file-validate and names the installed program, the document types and the icon', () => {
  const validated = spawnSync('desktop-file-validate', [entryPath], { encoding: 'utf8' });
  assert.equal(validated.status, 0, validated.stdout + validated.stderr);
  assert.equal(validated.stdout + validated.stderr, '');
  const keys = entryKeys(readFileSync(entryPath, 'utf8'));
  assert.equal(keys.Exec, `"${join(prefix, 'bin', 'pagora')}" %F`);
  assert.equal(keys.TryExec, join(prefix, 'bin', 'pagora'));
  assert.deepEqual(keys.MimeType.split(';').filter(Boolean), [
    'application/pdf',
    'application/epub+zip',
    'application/vnd.comicbook+zip',
    'application/x-cbz',
  ]);
  assert.ok(existsSync(join(prefix, 'share', 'icons', 'hicolor', '256x256', 'apps', `${keys.Icon}.png`)), keys.Icon);
  // The program's libraries come from the prefix, not from the build folder.
  const libraries = execFileSync('ldd', [keys.TryExec], { encoding: 'utf8' });
  const runtime = /libonnxruntime\.so\.1 => (.+) \(0x/.exec(libraries)?.[1];
  assert.equal(runtime && realpathSync(runtime), join(realpathSync(prefix), 'lib', 'pagora', 'libonnxruntime.so.1'));
});

test('the installed program opens a PDF at its first page, with its part in the web view\'s process', async () => {
  const home = freshHome();
  const path = join(home.root, 'Installed book.pdf');
  writeFileSync(path, await textPages([{ lines: [{ text: 'First page', x: 60, y: 720, size: 30, font: 'TimesRomanBold' }] }]));
  const program = entryKeys(readFileSync(entryPath, 'utf8')).TryExec;
  const app = await launchApp({ args: [path], home, program });
  try {
    await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.reader.ready')"), limit(30000));
    await pagesDrawn(app, [0]);
    assert.equal(await app.driver.executeScript("return document.querySelector('[data-action=\"goto\"]')?.textContent"), '1 of 1');
    assert.equal(await app.driver.executeScript('return window.__PAGORA_PAGE_PART__ === true'), true);
    await app.screenshot('installed-first-page');
  } finally {
    await app.quit();
  }
});
