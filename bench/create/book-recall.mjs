// Makes a book of each given file in the real window (WebKitGTK under Xvfb),
// the way a person does: the file is dragged onto the library, converted,
// saved under Documents/Pagora and opened. Reported per file: the time from
// the drop to the open reader (or to the message shown), the gaps between the
// page's frames meanwhile, and how many of the file's own words the book
// holds (word recall) against a reference text: `pandoc -t plain` for EPUB
// and DOCX (without the pictures' alternative texts, which no page shows),
// the texts and values of the sheets' XML for XLSX. Han and kana
// characters count one by one, as their text has no spaces. Words are cut
// where a digit meets a letter, in the reference and in the book alike: a
// verse number set apart from its verse by the book's style sheet (a margin
// of its own element) stands apart on the page, while pandoc's plain text,
// which drops the style, joins it to the verse's first word ("12The"). The
// recall of words as they stand, uncut, is reported beside it.
//
// usage (after scripts/build.sh; needs pandoc and pdftotext):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/create/book-recall.mjs [--program path] [--limit seconds] file …
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { loadavg, tmpdir } from 'node:os';
import JSZip from 'jszip';
import { freshHome, launchApp, programPath, removeHome } from '../../tests/e2e/support/app.mjs';
import { dragOntoWindow, pause } from '../../tests/e2e/support/window-actions.mjs';
import { gapLine, startProbe, stopProbe } from './frame-gaps.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const program = option('--program', programPath);
const limitSeconds = Number(option('--limit', 600));
const files = args;

/** The words of a text: runs of letters and digits, each Han or kana character alone, lower-cased. */
function wordsOf(text) {
  return text.toLowerCase().match(/[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]|[\p{L}\p{N}\p{M}]+/gu) ?? [];
}

/** A text with a space wherever a digit meets a letter. */
const digitsApart = (text) => text.replace(/(?<=\p{N})(?=[\p{L}\p{M}])|(?<=[\p{L}\p{M}])(?=\p{N})/gu, ' ');

/**
 * How many of the reference's words the text holds, each counted as often as
 * it stands there; `key` says which words are the same.
 */
function wordRecall(reference, text, key = (word) => word) {
  const have = new Map();
  for (const word of wordsOf(text).map(key)) have.set(word, (have.get(word) ?? 0) + 1);
  const wanted = wordsOf(reference).map(key);
  let found = 0;
  for (const word of wanted) {
    const left = have.get(word) ?? 0;
    if (left > 0) {
      found += 1;
      have.set(word, left - 1);
    }
  }
  return { words: wanted.length, recall: wanted.length ? found / wanted.length : 1 };
}

async function referenceText(path) {
  if (/\.xlsx$/i.test(path)) {
    const zip = await JSZip.loadAsync(readFileSync(path));
    const texts = [];
    // Some writers spell the part's name in another case.
    const stringsPart = Object.keys(zip.files).find((name) => name.toLowerCase() === 'xl/sharedstrings.xml');
    const strings = stringsPart ? await zip.file(stringsPart).async('string') : '';
    for (const [, text] of strings.matchAll(/<(?:\w+:)?t(?:\s[^>]*)?>([^<]*)</g)) texts.push(text);
    for (const name of Object.keys(zip.files).filter((entry) => /^xl\/worksheets\/[^/]+\.xml$/.test(entry))) {
      const xml = await zip.file(name).async('string');
      for (const [, attributes, inner] of xml.matchAll(/<(?:\w+:)?c\b([^>]*?)(?:\/>|>([\s\S]*?)<\/(?:\w+:)?c>)/g)) {
        // A shared string's cell holds only its index; the string is counted above.
        if (/\bt="s"/.test(attributes) || !inner) continue;
        for (const [, value] of inner.matchAll(/<(?:\w+:)?[tv](?:\s[^>]*)?>([^<]*)</g)) {
          const number = Number(value);
          // Numbers show rounded to four decimals.
          texts.push(value.trim() !== '' && Number.isFinite(number) && !/\bt="(str|inlineStr|e)"/.test(attributes) ? String(Math.round(number * 1e4) / 1e4) : value);
        }
      }
    }
    return texts.join(' ');
  }
  // A picture's alternative text is not drawn on the page: pictures are left out of the reference.
  const folder = mkdtempSync(join(tmpdir(), 'pagora-recall-'));
  try {
    const filter = join(folder, 'no-pictures.lua');
    writeFileSync(filter, 'function Image(image) return {} end\n');
    return execFileSync('pandoc', ['-t', 'plain', '--lua-filter', filter, path], { maxBuffer: 1 << 30 }).toString();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const shown = `return {
  reader: !!document.querySelector('.reader iframe'),
  toast: document.getElementById('app-toast')?.textContent ?? '',
};`;

async function makeBook(path) {
  const home = freshHome();
  const app = await launchApp({ home, program });
  try {
    const { driver } = app;
    await driver.wait(() => driver.executeScript("return !!document.querySelector('.library .add-tile');"), 30000);
    await pause(1500);
    await driver.executeScript(`return ${startProbe};`);
    const load = loadavg()[0].toFixed(1);
    const started = Date.now();
    await dragOntoWindow(path);
    let state;
    for (;;) {
      state = await driver.executeScript(shown);
      if (state.reader || state.toast || Date.now() - started > limitSeconds * 1000) break;
      await pause(250);
    }
    const seconds = (Date.now() - started) / 1000;
    const frames = await driver.executeScript(`return ${stopProbe};`);
    const folder = join(home.home, 'Documents', 'Pagora');
    const saved = state.reader ? readdirSync(folder).find((name) => name.endsWith('.pdf')) : null;
    const text = saved ? execFileSync('pdftotext', ['-enc', 'UTF-8', join(folder, saved), '-'], { maxBuffer: 1 << 30 }).toString() : '';
    return { seconds, load, message: state.reader ? null : state.toast || 'no book', text, gaps: gapLine(frames, 'making') };
  } finally {
    await app.quit().catch(() => {});
    removeHome(home);
  }
}

console.log('file | time | words | recall | message');
for (const path of files) {
  const reference = await referenceText(path);
  const result = await makeBook(path);
  const cutReference = digitsApart(reference);
  const cutText = digitsApart(result.text);
  const { words, recall } = wordRecall(cutReference, cutText);
  // Text read back from a PDF may give the characters of a shaped script (a
  // Devanagari vowel sign drawn before its consonant) in the order they are
  // drawn: the same letters in any order count as the word, too.
  const anyOrder = (word) => [...word].sort().join('');
  const shaped = wordRecall(cutReference, cutText, anyOrder).recall;
  const uncut = wordRecall(reference, result.text).recall;
  const uncutShaped = wordRecall(reference, result.text, anyOrder).recall;
  const figures = `${recall.toFixed(3)} (letters in any order ${shaped.toFixed(3)}; uncut ${uncut.toFixed(3)}, in any order ${uncutShaped.toFixed(3)})`;
  console.log(`${basename(path)} | ${result.seconds.toFixed(1)} s (load ${result.load}) | ${words} | ${result.message ? '-' : figures} | ${result.message ?? ''}`);
  console.log(`  ${result.gaps.trim()}`);
}
