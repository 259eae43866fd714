import { test } from 'node:test';
import assert from 'node:assert/strict';
import { guessLanguage, interfaceLanguage, isImageOnly, stopWords } from '../../../web/src/text/page-text.js';

const boxes = (...texts) => texts.map((text) => [0, 0, 0.1, 0.1, text]);
const many = (count, text) => Array.from({ length: count }, () => text);

test('isImageOnly counts the words with two letters in a row', () => {
  const cases = [
    ['empty list', [], true],
    ['five one-letter and five longer words', boxes(...many(5, 'a'), ...many(5, 'word')), true],
    ['six two-letter words', boxes(...many(6, 'of')), false],
    ['a letter and a digit do not count', boxes(...many(6, 'a1')), true],
    ['letters split by a digit do not count', boxes(...many(6, 'a1b')), true],
    ['Japanese two-letter words count', boxes(...many(6, '日本')), false],
    ['Greek two-letter words count', boxes(...many(6, 'και')), false],
    ['page number and a one-word running title', boxes('12', 'Chapter'), true],
    ['full word boxes with styles', many(6, [0, 0, 1, 1, 'text', { size: 0.01 }]), false],
  ];
  for (const [name, words, expected] of cases) assert.equal(isImageOnly(words), expected, name);
});

test('guessLanguage by script', () => {
  const kana4 = 'ひらがな';
  const kanji40 = '漢字'.repeat(20);
  const cases = [
    ['4 kana among 40 kanji', kana4 + kanji40, 'ja'],
    ['Chinese with 3 kana quoted', `中文文本中有三个假名${'の'.repeat(3)}在这里`, 'zh'],
    ['Korean with 4 kana', `한국어 문장입니다 ${kana4}`, 'ja'],
    ['Korean', '한국어 문장입니다', 'ko'],
    ['Thai', 'ภาษาไทย', 'th'],
    ['Hebrew', 'שלום עולם', 'he'],
    ['Greek', 'Καλημέρα κόσμε', 'el'],
    ['Georgian', 'ქართული', 'ka'],
    ['Armenian', 'Հայերեն', 'hy'],
    ['Bengali', 'বাংলা ভাষা', 'bn'],
    ['Malayalam', 'മലയാളം', 'ml'],
    ['Telugu', 'తెలుగు భాష', 'te'],
    ['three Greek letters in English decide nothing', 'the αβγ and of', 'en'],
  ];
  for (const [name, text, expected] of cases) assert.equal(guessLanguage(text, 'en-US'), expected, name);
});

test('guessLanguage for Arabic, Devanagari and Cyrillic scripts', () => {
  const arabic = 'هذا نص عربي طويل';
  const cases = [
    ['Arabic', arabic, 'ar'],
    ['one پ alone is still Arabic', `${arabic} پ`, 'ar'],
    ['two گ make Persian', `${arabic} گگ`, 'fa'],
    ['پ and چ make Persian', `${arabic} پ چ`, 'fa'],
    ['any ے makes Urdu', `${arabic} ے گگ`, 'ur'],
    ['ٹ makes Urdu', `${arabic} ٹ`, 'ur'],
    ['Hindi', 'यह हिंदी पाठ है', 'hi'],
    ['र before a space with a space before है is Hindi', 'उसका घर बड़ा है', 'hi'],
    ['र before a space without है is Nepali', 'उसका घर बड़ा छैन', 'ne'],
    ['र before a space alone is Nepali', 'उसका घर बड़ा', 'ne'],
    ['हुन्छ is Nepali', 'यो राम्रो हुन्छ', 'ne'],
    ['को before a space is Nepali', 'नेपालको राजधानी', 'ne'],
    ['आहे as a whole word is Marathi', 'हे माझे घर आहे', 'mr'],
    ['मी at the start is Marathi', 'मी घरी जातो', 'mr'],
    ['आहे after a space starting a longer word is Marathi', 'तो घरी आहेत', 'mr'],
    ['आहे inside a word is not Marathi', 'नआहे घरी जातो', 'hi'],
    ['Russian', 'Привет, как дела?', 'ru'],
    ['Kazakh letters', 'Қазақ тілі әдемі', 'kk'],
    ['і without Kazakh letters is Ukrainian', 'Привіт світ', 'uk'],
    ['capital Ukrainian letter', 'Їжак бігає', 'uk'],
    ['Serbian Cyrillic', 'Ђорђе и Љиљана', 'sr'],
    ['three ъ and no ы, э is Bulgarian', 'Привет ъгъл съм', 'bg'],
    ['three ъ with one э is Russian', 'Привет ъгъл съм это', 'ru'],
    ['two ъ is Russian', 'Привет ъгъл', 'ru'],
  ];
  for (const [name, text, expected] of cases) assert.equal(guessLanguage(text, 'en-US'), expected, name);
});

test('guessLanguage by stop words', () => {
  const cases = [
    ['English, lower-cased first', 'The cat and the dog', 'en'],
    ['"de" alone: French comes first among its ties', 'xyz de qwerty', 'fr'],
    ['German', 'Das ist nicht der Hund, und auch nicht die Katze', 'de'],
    ['Spanish', 'El perro de los vecinos es muy bueno', 'es'],
    ['Polish with ę and ż', 'Nie wiem, czy to jest dobre, ale się uda', 'pl'],
    ['apostrophes stay in tokens', "l'homme est dans la maison", 'fr'],
    ['Turkish', 've bu bir ama çok', 'tr'],
    ['Vietnamese', 'người và của là có', 'vi'],
    ['Kurdish û', 'û li ji bi', 'ku'],
  ];
  for (const [name, text, expected] of cases) assert.equal(guessLanguage(text, 'en-US'), expected, name);
});

test('with no stop word the interface language decides', () => {
  const nothing = 'zzz qqq xxx';
  const cases = [
    ['de-AT', 'de'],
    ['fr', 'fr'],
    ['pt-BR', 'pt'],
    ['fil-PH', 'en'],
    ['haw', 'en'],
    ['', 'en'],
    [undefined, 'en'],
    ['EN-gb', 'en'],
  ];
  for (const [tag, expected] of cases) {
    assert.equal(guessLanguage(nothing, tag), expected, String(tag));
    assert.equal(interfaceLanguage(tag), expected, String(tag));
  }
});

test('the stop-word table holds the listed number of words per language', () => {
  const counts = { en: 21, fr: 23, es: 23, it: 16, pt: 17, de: 17, nl: 16, pl: 16, cs: 17, sk: 17, sl: 14, hu: 14, ro: 14, sv: 15, da: 15, no: 15, fi: 12, et: 12, lv: 11, lt: 11, is: 11, ca: 15, eu: 10, cy: 11, lb: 11, sq: 10, sr: 12, tr: 11, vi: 10, id: 10, sw: 10, ku: 9 };
  assert.deepEqual(stopWords.map(([code]) => code), Object.keys(counts));
  for (const [code, words] of stopWords) {
    assert.equal(words.split(' ').length, counts[code], code);
    assert.equal(words, words.normalize('NFC'), `${code} is precomposed`);
  }
});
