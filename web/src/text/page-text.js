// Two quick tests on the text of a page, shared by the reader and the
// features: whether a page is really a picture, and which language a text is
// written in. Neither keeps state; both answer at once.

/**
 * Stop words per language, in the order languages are tried (ties go to the
 * earlier row). Precomposed, lower case, single spaces.
 * @type {ReadonlyArray<readonly [string, string]>}
 */
export const stopWords = Object.freeze([
  ['en', 'the and of to is in that it with for you this was are be on not he she they have'],
  ['fr', 'le la les de des et est un une du que pour dans qui pas au sur il elle ce nous vous avec'],
  ['es', 'el los las del de la en que y es por con un una no lo para como pero su se muy está'],
  ['it', 'il di che e la per non una sono con gli del della è anche questo'],
  ['pt', 'o os que e do da em um uma para com não por mais você são está'],
  ['de', 'der die das und ist nicht ein eine zu den mit sich auf für ich auch wir'],
  ['nl', 'de het een en van is dat niet ik je zijn met voor op ook maar'],
  ['pl', 'i w nie się na jest to że z do jak ale co tak czy jestem'],
  ['cs', 'a je v se na to že s jsem z do jak ale tak co jsou které'],
  ['sk', 'a je v sa na to že s som z do ako ale tak čo sú ktoré'],
  ['sl', 'in je v se na da so z ki pa za to tudi kot'],
  ['hu', 'a az és egy hogy nem is van meg de csak már mint vagy'],
  ['ro', 'și de la în cu nu pe un o este că pentru mai din'],
  ['sv', 'och att det som en på är av för med till den inte jag har'],
  ['da', 'og at det en den til er som på de med for ikke jeg har'],
  ['no', 'og i det som en på er av for med til ikke jeg har de'],
  ['fi', 'ja on ei se että hän oli ovat mutta kuin myös tämä'],
  ['et', 'ja on ei see et ta oli nad kui ka mis aga'],
  ['lv', 'un ir ka ar uz no par bet kā tas viņš'],
  ['lt', 'ir yra kad su į iš bet kaip tai jis o'],
  ['is', 'og að er í á það sem við ekki með um'],
  ['ca', 'el la els les de i que és en un una per amb no del'],
  ['eu', 'eta da ez bat du dira baina ere hau zen'],
  ['cy', 'a y yr o i yn ar mae ei ac roedd'],
  ['lb', 'an den d de ass net mat ech dat fir och'],
  ['sq', 'dhe në të një është për me nga që nuk'],
  ['sr', 'i je u da se na za su sa od ali kao'],
  ['tr', 've bir bu da de için ile çok ne gibi ama'],
  ['vi', 'và của là có không được những một cho người'],
  ['id', 'dan yang di ini itu dengan untuk tidak dari ada'],
  ['sw', 'na ya wa kwa ni katika la za hii kuwa'],
  ['ku', 'û de li ji bi ku ev wê ew'],
]);

const stopWordSets = stopWords.map(([code, words]) => [code, new Set(words.normalize('NFC').split(' '))]);

/**
 * Scripts that decide the language on their own, tried in this order.
 * @type {ReadonlyArray<readonly [string, number, number]>}
 */
export const scriptRanges = Object.freeze([
  ['ja', 0x3040, 0x30ff],
  ['ko', 0xac00, 0xd7af],
  ['zh', 0x4e00, 0x9fff],
  ['th', 0x0e00, 0x0e7f],
  ['he', 0x0590, 0x05ff],
  ['el', 0x0370, 0x03ff],
  ['ka', 0x10a0, 0x10ff],
  ['hy', 0x0530, 0x058f],
  ['bn', 0x0980, 0x09ff],
  ['ml', 0x0d00, 0x0d7f],
  ['te', 0x0c00, 0x0c7f],
]);

const twoLetters = /\p{L}\p{L}/u;

/**
 * Whether a page's words are too few to count as text: fewer than 6 words
 * hold two letters in a row. Reads only element 4 (the text) of each box.
 * @param {ReadonlyArray<ReadonlyArray<unknown>>} words WordBoxes or [x, y, w, h, text]
 * @returns {boolean}
 */
export function isImageOnly(words) {
  let count = 0;
  for (const box of words ?? []) {
    if (typeof box?.[4] === 'string' && twoLetters.test(box[4])) {
      count += 1;
      if (count >= 6) return false;
    }
  }
  return true;
}

function countInRange(text, low, high) {
  let count = 0;
  for (const char of text) {
    const point = char.codePointAt(0);
    if (point >= low && point <= high) count += 1;
  }
  return count;
}

function countOf(text, chars) {
  let count = 0;
  for (const char of text) if (chars.includes(char)) count += 1;
  return count;
}

// A whole word in Devanagari: not touching a letter, a combining mark, a
// digit or an underscore on either side.
const marathiWord = /(?<![\p{L}\p{M}\p{Nd}_])(?:आहे|आणि|मी)(?![\p{L}\p{M}\p{Nd}_])/u;

function devanagariLanguage(text) {
  if (marathiWord.test(text) || text.includes(' आहे')) return 'mr';
  const nepali = text.includes('छ') || text.includes('र ') || text.includes('को ');
  if (nepali && !text.includes(' है')) return 'ne';
  return 'hi';
}

function cyrillicLanguage(text) {
  const lower = text.toLowerCase();
  if (/[әғқңөұүһ]/u.test(lower)) return 'kk';
  if (/[іїєґ]/u.test(lower)) return 'uk';
  if (/[ђћџљњ]/u.test(lower)) return 'sr';
  if (countOf(lower, 'ъ') > 2 && !/[ыэ]/u.test(lower)) return 'bg';
  return 'ru';
}

/**
 * The interface language's primary subtag when it has two letters, else "en".
 * @param {string | undefined | null} tag a BCP 47 tag such as "de-AT"
 * @returns {string}
 */
export function interfaceLanguage(tag) {
  const primary = String(tag ?? '').split(/[-_]/)[0].toLowerCase();
  return /^[a-z]{2}$/.test(primary) ? primary : 'en';
}

/**
 * The language of a text from its script and its stop words.
 * @param {string} text words of one or more pages joined with single spaces
 * @param {string} [uiLanguage] the interface's language tag; the web view's by default
 * @returns {string} a language code such as "en", "ja", "fa"
 */
export function guessLanguage(text, uiLanguage = globalThis.navigator?.language) {
  const value = String(text ?? '');
  for (const [code, low, high] of scriptRanges) {
    if (countInRange(value, low, high) > 3) return code;
  }
  if (countInRange(value, 0x0600, 0x06ff) > 3) {
    if (/[\u0679\u0688\u0691\u06ba\u06d2]/u.test(value)) return 'ur';
    if (countOf(value, '\u067e\u0686\u0698\u06af') >= 2) return 'fa';
    return 'ar';
  }
  if (countInRange(value, 0x0900, 0x097f) > 3) return devanagariLanguage(value);
  if (countInRange(value, 0x0400, 0x04ff) > 3) return cyrillicLanguage(value);

  const tokens = value.toLowerCase().normalize('NFC').match(/[\p{L}']+/gu) ?? [];
  let best = null;
  let bestCount = 0;
  for (const [code, set] of stopWordSets) {
    let count = 0;
    for (const token of tokens) if (set.has(token)) count += 1;
    if (count > bestCount) {
      best = code;
      bestCount = count;
    }
  }
  return best ?? interfaceLanguage(uiLanguage);
}
