import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chooseFonts } from '../../../web/src/create/book-fonts.js';
import { cjkFlavour, fontCandidates, scriptKeyOf } from '../../../web/src/create/script-fonts.js';
import { noFonts, systemFonts } from '../support/system-fonts.js';

test('each character goes to the fonts of its script; Han characters and CJK signs by the book', () => {
  const cases = [
    ['か', 'chinese', 'japanese'],
    ['カ', 'korean', 'japanese'],
    ['한', 'chinese', 'korean'],
    ['日', 'japanese', 'japanese'],
    ['日', 'chinese', 'chinese'],
    ['、', 'korean', 'korean'],
    ['！', 'japanese', 'japanese'],
    ['ب', 'chinese', 'arabic'],
    ['\u064b', 'chinese', 'arabic'],
    ['ש', 'chinese', 'hebrew'],
    ['ก', 'chinese', 'thai'],
    ['न', 'chinese', 'devanagari'],
    ['\u0964', 'chinese', 'devanagari'],
    ['ক', 'chinese', 'bengali'],
    ['→', 'chinese', 'other'],
    ['ǎ', 'chinese', 'other'],
  ];
  for (const [character, flavour, key] of cases) assert.equal(scriptKeyOf(character, flavour), key, character);
  assert.equal(cjkFlavour(['日', '本', 'の']), 'japanese');
  assert.equal(cjkFlavour(['日', '한']), 'korean');
  assert.equal(cjkFlavour(['日', '本']), 'chinese');
});

test('the candidates are the Windows Fonts folder on Windows and Debian\'s font packages on Linux', () => {
  assert.match(fontCandidates('japanese', 'windows')[0].regular, /^C:\\Windows\\Fonts\\YuGothR\.ttc$/);
  assert.equal(fontCandidates('japanese', 'linux')[0].regular, '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc');
  assert.equal(fontCandidates('hebrew', 'linux')[0].regular, '/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf');
  assert.deepEqual(fontCandidates('thai', 'macos'), []);
});

test('fonts are chosen per script with their bold faces; a collection face is picked by its name', async () => {
  const { families, fontOf, faces, missing } = await chooseFonts(['日', 'の', 'ب', 'ש', 'ก', 'न', '→'], systemFonts);
  assert.deepEqual(missing, []);
  const fileOf = (character) => fontOf.get(character).split('#')[0];
  assert.equal(fileOf('日'), '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc');
  assert.equal(fontOf.get('日'), fontOf.get('の'));
  assert.equal(faces.get(fontOf.get('日')).postscriptName, 'NotoSansCJKjp-Regular');
  const cjk = families[fontOf.get('日')];
  assert.equal(cjk.normal[1], 'NotoSansCJKjp-Regular');
  assert.equal(cjk.bold[1], 'NotoSansCJKjp-Bold');
  assert.equal(fileOf('ب'), '/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf');
  assert.equal(fileOf('ש'), '/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf');
  assert.equal(fileOf('ก'), '/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf');
  assert.equal(fileOf('न'), '/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf');
  assert.ok(families[fontOf.get('ש')].bold instanceof Uint8Array);
  assert.notEqual(families[fontOf.get('ש')].bold, families[fontOf.get('ש')].normal);
  assert.equal(fileOf('→'), '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf');
  // Without kana, the same Han character takes the Chinese face.
  const chinese = await chooseFonts(['日'], systemFonts);
  assert.equal(chinese.faces.get(chinese.fontOf.get('日')).postscriptName, 'NotoSansCJKsc-Regular');
});

test('a missing or unreadable font is passed over; characters no font has are reported', async () => {
  const withoutNoto = {
    ...systemFonts,
    filesExist: async (paths) => (await systemFonts.filesExist(paths)).map((found, i) => found && !paths[i].includes('/noto/NotoSansHebrew')),
  };
  const hebrew = await chooseFonts(['ש'], withoutNoto);
  assert.equal(hebrew.fontOf.get('ש').split('#')[0], '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf');
  const unreadable = { ...systemFonts, readFile: async () => { throw 'Permission denied (os error 13)'; } };
  const { missing: unread } = await chooseFonts(['ש'], unreadable);
  assert.deepEqual(unread, ['ש']);
  const { families, missing } = await chooseFonts(['日', '\ue000'], noFonts);
  assert.deepEqual(families, {});
  assert.deepEqual(missing, ['日', '\ue000']);
  assert.deepEqual((await chooseFonts(['\ue000', 'ש'], systemFonts)).missing, ['\ue000']);
});

test('a font file is read once for as long as its cache lives', async () => {
  const reads = [];
  const counting = { ...systemFonts, readFile: (path) => { reads.push(path); return systemFonts.readFile(path); } };
  const cache = new Map();
  await chooseFonts(['ש'], counting, cache);
  await chooseFonts(['ש', 'ת'], counting, cache);
  assert.deepEqual(reads, ['/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf', '/usr/share/fonts/truetype/noto/NotoSansHebrew-Bold.ttf']);
});
