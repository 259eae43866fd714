// Where the fonts for scripts that the built-in font (Roboto: Latin, Greek,
// Cyrillic) lacks are found on each platform: the system's own font files, in
// the Windows Fonts folder or where Debian's font packages put them
// (fonts-noto-cjk, fonts-noto-core, fonts-dejavu-core). Each script lists its
// candidates in order of preference; a file that is missing or lacks a
// character is passed over for the next.

/**
 * @typedef {object} FontCandidate
 * @property {string} regular the font file
 * @property {string|null} bold its bold companion, when there is one
 * @property {string[]} faces PostScript names to prefer in a collection, regular then bold
 */

/**
 * @typedef {object} FontScript
 * @property {string} key
 * @property {RegExp|null} pattern the characters it takes (the CJK keys are chosen apart)
 * @property {{windows: FontCandidate[], linux: FontCandidate[]}} candidates
 */

const windowsFonts = 'C:\\Windows\\Fonts\\';
const noto = '/usr/share/fonts/truetype/noto/';
const notoCJK = '/usr/share/fonts/opentype/noto/';
const dejaVu = '/usr/share/fonts/truetype/dejavu/';

const windows = (regular, bold = null, faces = []) => ({ regular: windowsFonts + regular, bold: bold && windowsFonts + bold, faces });
const notoFamily = (family, bold = true) => ({ regular: `${noto}${family}-Regular.ttf`, bold: bold ? `${noto}${family}-Bold.ttf` : null, faces: [] });
const notoSans = (name) => notoFamily(`NotoSans${name}`);
const notoSerif = (name) => notoFamily(`NotoSerif${name}`);
const cjkCollection = (region) => ({
  regular: `${notoCJK}NotoSansCJK-Regular.ttc`,
  bold: `${notoCJK}NotoSansCJK-Bold.ttc`,
  faces: [`NotoSansCJK${region}-Regular`, `NotoSansCJK${region}-Bold`],
});
const droidFallback = { regular: '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf', bold: null, faces: [] };
const dejaVuSans = { regular: `${dejaVu}DejaVuSans.ttf`, bold: `${dejaVu}DejaVuSans-Bold.ttf`, faces: [] };

const segoe = windows('segoeui.ttf', 'segoeuib.ttf');
const arial = windows('arial.ttf', 'arialbd.ttf');
const tahoma = windows('tahoma.ttf', 'tahomabd.ttf');
// Windows 11 ships Nirmala UI as a collection, Windows 10 as single files.
const nirmala = [windows('Nirmala.ttc', 'Nirmala.ttc', ['NirmalaUI', 'NirmalaUI-Bold']), windows('Nirmala.ttf', 'NirmalaB.ttf')];
const leelawadee = windows('LeelawUI.ttf', 'LeelaUIb.ttf');

const script = (key, pattern, candidates) => Object.freeze({ key, pattern, candidates });
const indic = (name, notoName = name) =>
  script(name.toLowerCase(), new RegExp(`\\p{scx=${name}}`, 'u'), { windows: [...nirmala], linux: [notoSans(notoName), notoSerif(notoName)] });

/**
 * The scripts in the order they are tested. The three CJK keys share their
 * characters: kana is Japanese and Hangul Korean, while Han characters and CJK
 * punctuation go by the book's own mix (`cjkFlavour`).
 * @type {readonly FontScript[]}
 */
export const fontScripts = Object.freeze([
  script('japanese', null, {
    windows: [windows('YuGothR.ttc', 'YuGothB.ttc', ['YuGothic-Regular', 'YuGothic-Bold']), windows('meiryo.ttc', 'meiryob.ttc', ['Meiryo', 'Meiryo-Bold']), windows('msgothic.ttc', null, ['MS-Gothic'])],
    linux: [cjkCollection('jp'), droidFallback],
  }),
  script('korean', null, {
    windows: [windows('malgun.ttf', 'malgunbd.ttf'), windows('gulim.ttc', null, ['Gulim'])],
    linux: [cjkCollection('kr'), droidFallback],
  }),
  script('chinese', null, {
    windows: [windows('msyh.ttc', 'msyhbd.ttc', ['MicrosoftYaHei', 'MicrosoftYaHei-Bold']), windows('simsun.ttc', null, ['SimSun'])],
    linux: [cjkCollection('sc'), droidFallback],
  }),
  script('arabic', /\p{scx=Arabic}/u, { windows: [segoe, arial, tahoma], linux: [notoSans('Arabic'), notoFamily('NotoNaskhArabic'), dejaVuSans] }),
  script('hebrew', /\p{scx=Hebrew}/u, { windows: [segoe, arial, tahoma], linux: [notoSans('Hebrew'), dejaVuSans] }),
  script('syriac', /\p{scx=Syriac}/u, { windows: [windows('estre.ttf')], linux: [notoSans('Syriac')] }),
  script('thaana', /\p{scx=Thaana}/u, { windows: [windows('mvboli.ttf')], linux: [notoSans('Thaana')] }),
  script('nko', /\p{scx=Nko}/u, { windows: [windows('ebrima.ttf', 'ebrimabd.ttf')], linux: [notoSans('NKo')] }),
  script('thai', /\p{scx=Thai}/u, { windows: [leelawadee, tahoma], linux: [notoSans('Thai'), notoSerif('Thai')] }),
  script('lao', /\p{scx=Lao}/u, { windows: [leelawadee], linux: [notoSans('Lao')] }),
  script('khmer', /\p{scx=Khmer}/u, { windows: [leelawadee], linux: [notoSans('Khmer')] }),
  script('myanmar', /\p{scx=Myanmar}/u, { windows: [windows('mmrtext.ttf', 'mmrtextb.ttf')], linux: [notoSans('Myanmar')] }),
  indic('Devanagari'),
  indic('Bengali'),
  indic('Gurmukhi'),
  indic('Gujarati'),
  indic('Oriya'),
  indic('Tamil'),
  indic('Telugu'),
  indic('Kannada'),
  indic('Malayalam'),
  indic('Sinhala'),
  script('tibetan', /\p{scx=Tibetan}/u, { windows: [windows('himalaya.ttf')], linux: [notoSerif('Tibetan')] }),
  script('georgian', /\p{scx=Georgian}/u, { windows: [segoe, windows('sylfaen.ttf')], linux: [notoSans('Georgian'), dejaVuSans] }),
  script('armenian', /\p{scx=Armenian}/u, { windows: [segoe, windows('sylfaen.ttf')], linux: [notoSans('Armenian'), dejaVuSans] }),
  script('ethiopic', /\p{scx=Ethiopic}/u, { windows: [windows('ebrima.ttf', 'ebrimabd.ttf')], linux: [notoSans('Ethiopic')] }),
  script('mongolian', /\p{scx=Mongolian}/u, { windows: [windows('monbaiti.ttf')], linux: [notoSans('Mongolian')] }),
  script('cherokee', /\p{scx=Cherokee}/u, { windows: [windows('gadugi.ttf', 'gadugib.ttf')], linux: [notoSans('Cherokee')] }),
  script('canadian', /\p{scx=Canadian_Aboriginal}/u, { windows: [windows('gadugi.ttf', 'gadugib.ttf')], linux: [notoSans('CanadianAboriginal')] }),
  script('yi', /\p{scx=Yi}/u, { windows: [windows('msyi.ttf')], linux: [notoSans('Yi')] }),
  // Whatever no script above takes: arrows, dingbats, mathematical signs.
  script('other', null, {
    windows: [windows('seguisym.ttf'), segoe, arial, windows('cambria.ttc', null, ['CambriaMath'])],
    linux: [dejaVuSans, notoSans('Symbols'), notoFamily('NotoSansSymbols2', false), notoFamily('NotoSansMath', false)],
  }),
]);

const byKey = new Map(fontScripts.map((entry) => [entry.key, entry]));

const kana = /[\p{sc=Hiragana}\p{sc=Katakana}]/u;
const hangul = /\p{sc=Hangul}/u;
// Han characters with the punctuation, full-width forms and signs that CJK text uses.
const cjkShared = /[\p{scx=Han}\p{scx=Bopomofo}\p{scx=Hiragana}\p{scx=Katakana}\p{scx=Hangul}\u3000-\u303f\u3200-\u33ff\ufe30-\ufe4f\uff00-\uffef]/u;

/**
 * Which CJK key a book's Han characters take: Japanese when it holds kana,
 * Korean when it holds Hangul and no kana, else Chinese.
 * @param {Iterable<string>} characters the characters of the book that need a font
 * @returns {'japanese'|'korean'|'chinese'}
 */
export function cjkFlavour(characters) {
  let korean = false;
  for (const character of characters) {
    if (kana.test(character)) return 'japanese';
    if (hangul.test(character)) korean = true;
  }
  return korean ? 'korean' : 'chinese';
}

/**
 * The key of the script whose fonts are tried first for a character.
 * @param {string} character one code point
 * @param {'japanese'|'korean'|'chinese'} flavour the book's (`cjkFlavour`)
 * @returns {string}
 */
export function scriptKeyOf(character, flavour) {
  if (kana.test(character)) return 'japanese';
  if (hangul.test(character)) return 'korean';
  if (cjkShared.test(character)) return flavour;
  for (const entry of fontScripts) if (entry.pattern?.test(character)) return entry.key;
  return 'other';
}

/**
 * The candidate font files of a script on a platform; none on a platform
 * without a table.
 * @param {string} key
 * @param {string} platform "windows", "linux" or another
 * @returns {FontCandidate[]}
 */
export function fontCandidates(key, platform) {
  return byKey.get(key)?.candidates[platform] ?? [];
}
