// The natural voices that can be downloaded and used, and the languages they
// speak. Every row is a Piper voice; the native side fetches
// "<path>.onnx" and "<path>.onnx.json" from the voice repository.

/**
 * @typedef {object} Voice
 * @property {string} id "<region>-<speaker name>-<quality>"
 * @property {string} path "<lang>/<region>/<speaker name>/<quality>/<id>"
 * @property {string} name display name
 * @property {string} lang two-letter language code
 * @property {string} region language and region, e.g. "en_GB"
 * @property {'Male'|'Female'} [gender]
 * @property {number} [speaker] speaker number inside a multi-speaker model
 * @property {string} license the licence as published, free text
 * @property {'commercial'|'non-commercial'|'unclear'} licenseType
 */

/**
 * @typedef {object} VoiceLanguage
 * @property {string} id two-letter code
 * @property {string} name the language's own name for itself
 */

/** @type {readonly VoiceLanguage[]} in the order the interface lists them */
export const voiceLanguages = Object.freeze(
  [
    ['en', 'English'], ['fr', 'Français'], ['es', 'Español'], ['it', 'Italiano'], ['pt', 'Português'],
    ['de', 'Deutsch'], ['nl', 'Nederlands'], ['ru', 'Русский'], ['pl', 'Polski'], ['id', 'Bahasa Indonesia'],
    ['ca', 'Català'], ['cy', 'Cymraeg'], ['da', 'Dansk'], ['et', 'Eesti'], ['eu', 'Euskara'],
    ['sw', 'Kiswahili'], ['ku', 'Kurmancî'], ['lv', 'Latviešu'], ['lb', 'Lëtzebuergesch'],
    ['hu', 'Magyar'], ['no', 'Norsk'], ['ro', 'Română'], ['sq', 'Shqip'], ['sk', 'Slovenčina'],
    ['sl', 'Slovenščina'], ['sr', 'Srpski'], ['fi', 'Suomi'], ['sv', 'Svenska'], ['vi', 'Tiếng Việt'],
    ['tr', 'Türkçe'], ['is', 'Íslenska'], ['cs', 'Čeština'], ['el', 'Ελληνικά'], ['bg', 'Български'],
    ['uk', 'Українська'], ['kk', 'Қазақша'], ['hy', 'Հայերեն'], ['he', 'עברית'], ['ur', 'اردو'],
    ['ar', 'العربية'], ['fa', 'فارسی'], ['ne', 'नेपाली'], ['mr', 'मराठी'], ['hi', 'हिन्दी'],
    ['bn', 'বাংলা'], ['te', 'తెలుగు'], ['ml', 'മലയാളം'], ['ka', 'ქართული'],
    ['zh', '中文'], ['ko', '한국어'],
  ].map(([id, name]) => Object.freeze({ id, name })),
);

/** The download size announced for every natural voice. */
export const voiceDownloadSize = '60 MB';

/** The reading speeds offered, in the order they are listed. */
export const speeds = Object.freeze([0.75, 1, 1.25, 1.5, 2]);

const BY = 'CC BY 4.0';
const BY_SA = 'CC BY-SA 4.0';
const BY_NC_SA = 'CC BY-NC-SA 4.0';
const BY_NC = 'CC BY-NC 4.0';
const CC0 = 'CC0';
const PUBLIC = 'public domain';
const APACHE = 'Apache 2.0';
const MIT = 'MIT';
const UNKNOWN = 'unknown';
const SEE_URL = 'See URL';

const M = 'Male';
const F = 'Female';
const C = 'commercial';
const N = 'non-commercial';
const U = 'unclear';

// [id, gender or null, license, licenseType, display name or null, speaker]
// grouped by language code; the first row of a language is its default voice.
// Japanese, Lithuanian and Thai have no voice here: the voice repository has
// none that espeak-ng's phonemes fit, so they are read with system voices.
const rows = [
  ['ar_JO-kareem-medium', M, UNKNOWN, U],
  ['bg_BG-dimitar-medium', M, SEE_URL, U],
  ['bn_BD-google-medium', null, UNKNOWN, U, null, 0],
  ['ca_ES-upc_ona-medium', F, BY_SA, C, 'Ona'],
  ['ca_ES-upc_pau-x_low', M, BY_SA, C, 'Pau'],
  ['cs_CZ-jirka-medium', M, CC0, C],
  ['cs_CZ-jirka-low', M, CC0, C],
  ['cy_GB-gwryw_gogleddol-medium', M, CC0, C],
  ['da_DK-talesyntese-medium', M, CC0, C],
  ['de_DE-thorsten-medium', M, CC0, C],
  ['de_DE-thorsten-high', M, CC0, C],
  ['de_DE-thorsten_emotional-medium', M, CC0, C],
  ['de_DE-eva_k-x_low', F, BY_SA, C],
  ['de_DE-kerstin-low', F, CC0, C],
  ['de_DE-ramona-low', F, CC0, C],
  ['el_GR-rapunzelina-low', F, SEE_URL, U],
  ['el_GR-rapunzelina-medium', F, SEE_URL, U],
  ['en_GB-alan-medium', M, BY, C],
  ['en_GB-alba-medium', F, BY, C],
  ['en_GB-cori-high', F, PUBLIC, C],
  ['en_GB-jenny_dioco-medium', F, 'https://github.com/dioco-group/jenny-tts-dataset#license', U],
  ['en_GB-northern_english_male-medium', M, BY_SA, C],
  ['en_GB-southern_english_female-low', F, BY_SA, C],
  ['en_US-lessac-high', F, 'https://www.cstr.ed.ac.uk/projects/blizzard/2011/lessac_blizzard2011/license.html', N],
  ['en_US-amy-medium', F, BY_NC_SA, N],
  ['en_US-ryan-high', M, PUBLIC, C],
  ['en_US-joe-medium', M, BY_NC_SA, N],
  ['en_US-john-medium', M, UNKNOWN, U],
  ['en_US-kristin-medium', F, PUBLIC, C],
  ['en_US-kusal-medium', M, UNKNOWN, U],
  ['en_US-kathleen-low', F, CC0, C],
  ['en_US-danny-low', M, UNKNOWN, U],
  ['en_US-bryce-medium', M, UNKNOWN, U],
  ['en_US-hfc_female-medium', F, BY_SA, C, 'HFC Female'],
  ['en_US-hfc_male-medium', M, BY_SA, C, 'HFC Male'],
  ['en_US-ljspeech-high', F, PUBLIC, C, 'LJ Speech'],
  ['en_US-libritts-high', null, BY, C, 'LibriTTS'],
  ['en_US-norman-medium', M, UNKNOWN, U],
  ['en_US-sam-medium', null, BY, U],
  ['en_US-arctic-medium', null, 'https://www.festvox.org/cmu_arctic/cmu_arctic/orig/COPYING', C],
  ['es_AR-daniela-high', F, BY_SA, C],
  ['es_ES-davefx-medium', M, CC0, C],
  ['es_ES-sharvard-medium', null, BY_NC_SA, N, 'Sharvard'],
  ['es_ES-carlfm-x_low', M, BY_NC, N],
  ['es_MX-claude-high', F, UNKNOWN, U],
  ['et_EE-news-medium', null, CC0, C, null, 0],
  ['eu_ES-maider-medium', F, CC0, C],
  ['eu_ES-antton-medium', M, CC0, C],
  ['fa_IR-amir-medium', M, UNKNOWN, U],
  ['fa_IR-gyro-medium', null, UNKNOWN, U],
  ['fa_IR-ganji-medium', M, MIT, C],
  ['fa_IR-ganji_adabi-medium', null, MIT, C],
  ['fa_IR-reza_ibrahim-medium', null, UNKNOWN, U],
  ['fi_FI-harri-medium', M, BY_SA, C],
  ['fr_FR-siwis-medium', F, BY, C],
  ['fr_FR-tom-medium', M, BY, C],
  ['fr_FR-upmc-medium', null, BY_NC_SA, N, 'UPMC'],
  ['he_IL-saspeech-medium', M, UNKNOWN, U, 'SASPEECH'],
  ['hi_IN-pratham-medium', M, APACHE, C],
  ['hi_IN-priyamvada-medium', F, APACHE, C],
  ['hi_IN-rohan-medium', M, UNKNOWN, U],
  ['hu_HU-anna-medium', F, BY_NC, N],
  ['hu_HU-berta-medium', F, BY_NC, N],
  ['hu_HU-imre-medium', M, BY_NC, N],
  ['hy_AM-gor-medium', null, UNKNOWN, U],
  ['id_ID-news_tts-medium', F, APACHE, C],
  ['is_IS-bui-medium', M, BY, C],
  ['is_IS-salka-medium', F, BY, C],
  ['is_IS-steinn-medium', M, BY, C],
  ['is_IS-ugla-medium', F, BY, C],
  ['it_IT-paola-medium', F, CC0, C],
  ['it_IT-riccardo-x_low', M, UNKNOWN, U],
  ['ka_GE-natia-medium', F, CC0, C],
  ['kk_KZ-issai-high', null, BY, C, 'ISSAI'],
  ['kk_KZ-iseke-x_low', M, UNKNOWN, U],
  ['ko_KR-kss-medium', F, BY_NC_SA, N, 'KSS'],
  ['ku_TR-berfin_renas-medium', null, BY, U, null, 0],
  ['lb_LU-marylux-medium', F, CC0, C],
  ['lv_LV-aivars-medium', M, CC0, C],
  ['ml_IN-arjun-medium', M, PUBLIC, C],
  ['ml_IN-meera-medium', F, PUBLIC, C],
  ['mr_IN-google-medium', null, 'Creative Commons Attribution 4.0', C, null, 0],
  ['ne_NP-google-medium', null, APACHE, C],
  ['nl_BE-nathalie-medium', F, CC0, C],
  ['nl_BE-rdh-medium', M, CC0, C, 'RDH'],
  ['nl_NL-pim-medium', M, CC0, C],
  ['nl_NL-ronnie-medium', M, CC0, C],
  ['nl_NL-mls-medium', null, BY, C, 'MLS'],
  ['no_NO-talesyntese-medium', M, CC0, C],
  ['pl_PL-darkman-medium', M, CC0, C],
  ['pl_PL-gosia-medium', F, CC0, C],
  ['pl_PL-mc_speech-medium', M, CC0, C, 'MC Speech'],
  ['pl_PL-mls_6892-low', null, CC0, C],
  ['pt_BR-faber-medium', M, CC0, C],
  ['pt_BR-cadu-medium', M, CC0, C],
  ['pt_BR-edresson-low', M, CC0, C],
  ['pt_BR-jeff-medium', M, CC0, C],
  ['ro_RO-mihai-medium', M, PUBLIC, C],
  ['ru_RU-irina-medium', F, CC0, C],
  ['ru_RU-denis-medium', M, CC0, C],
  ['ru_RU-dmitri-medium', M, CC0, C],
  ['ru_RU-ruslan-medium', M, BY_NC_SA, N],
  ['sk_SK-lili-medium', F, CC0, C],
  ['sl_SI-artur-medium', M, CC0, C],
  ['sq_AL-edon-medium', null, UNKNOWN, U],
  ['sr_RS-serbski_institut-medium', null, BY_NC_SA, N, null, 0],
  ['sv_SE-nst-medium', null, CC0, C, 'NST'],
  ['sv_SE-lisa-medium', F, CC0, C],
  ['sv_SE-alma-medium', F, CC0, C],
  ['sw_CD-lanfrica-medium', null, APACHE, C],
  ['te_IN-maya-medium', F, UNKNOWN, U],
  ['te_IN-padmavathi-medium', F, UNKNOWN, U],
  ['te_IN-venkatesh-medium', M, UNKNOWN, U],
  ['tr_TR-dfki-medium', M, BY_NC_SA, N],
  ['uk_UA-ukrainian_tts-medium', null, BY_NC_SA, N],
  ['uk_UA-lada-x_low', F, UNKNOWN, U],
  ['uk_UA-mykyta-high', M, UNKNOWN, U],
  ['uk_UA-tetiana-high', F, UNKNOWN, U],
  ['ur_PK-aegis_female-medium', null, UNKNOWN, U],
  ['ur_PK-fasih-medium', M, UNKNOWN, U],
  ['vi_VN-vais1000-medium', F, CC0, C],
  ['vi_VN-25hours_single-low', F, UNKNOWN, U],
  ['zh_CN-huayan-medium', F, UNKNOWN, U],
  ['zh_CN-huayan-x_low', F, UNKNOWN, U],
  ['zh_CN-chaowen-medium', null, UNKNOWN, U],
];

function capitalized(word) {
  return word.charAt(0).toUpperCase() + word.slice(1);
}

/**
 * @param {[string, string|null, string, string, (string|null)?, number?]} row
 * @returns {Voice}
 */
function voiceFrom([id, gender, license, licenseType, name, speaker]) {
  const [region, speakerName, quality] = id.split('-');
  const lang = region.slice(0, region.indexOf('_'));
  /** @type {Voice} */
  const voice = {
    id,
    path: `${lang}/${region}/${speakerName}/${quality}/${id}`,
    name: name ?? capitalized(speakerName.split('_')[0]),
    lang,
    region,
  };
  if (gender) voice.gender = /** @type {'Male'|'Female'} */ (gender);
  if (speaker !== undefined) voice.speaker = speaker;
  voice.license = license;
  voice.licenseType = /** @type {Voice['licenseType']} */ (licenseType);
  return Object.freeze(voice);
}

/** @type {readonly Voice[]} the catalogue, grouped by language code */
export const voices = Object.freeze(rows.map(voiceFrom));

const byId = new Map(voices.map((voice) => [voice.id, voice]));
const byLanguage = Map.groupBy
  ? Map.groupBy(voices, (voice) => voice.lang)
  : voices.reduce((map, voice) => map.set(voice.lang, [...(map.get(voice.lang) ?? []), voice]), new Map());

/**
 * @param {string} id
 * @returns {Voice|undefined}
 */
export function voiceById(id) {
  return byId.get(id);
}

/**
 * The voices of a language, in catalogue order (empty when it has none).
 * @param {string} lang two-letter code
 * @returns {Voice[]}
 */
export function voicesFor(lang) {
  return [...(byLanguage.get(lang) ?? [])];
}

/**
 * @param {string} lang two-letter code
 * @returns {boolean}
 */
export function hasVoices(lang) {
  return byLanguage.has(lang);
}

const attribution = /\bby\b|\battribution\b/i;
let credited = null;

/**
 * The names of the voices whose licence asks for attribution and allows
 * commercial use, in catalogue order, joined by ", " (computed once).
 * @returns {string}
 */
export function creditedVoices() {
  credited ??= voices
    .filter((voice) => voice.licenseType === 'commercial' && attribution.test(voice.license))
    .map((voice) => voice.name)
    .join(', ');
  return credited;
}
