// The Credits sheet: who made the voices, models and font the features use.

import { openSheet } from '../core/sheet.js';
import { escapeHTML } from '../core/html.js';
import { creditedVoices } from '../tts/voice-catalogue.js';

/**
 * The sheet's paragraphs, each after its bold lead.
 * @param {string} voiceNames the credited voices, joined by ", "
 * @returns {string}
 */
export function creditsHTML(voiceNames = creditedVoices()) {
  const paragraph = (lead, rest) => `<p><b>${escapeHTML(lead)}</b> ${rest}</p>`;
  return (
    paragraph('Natural voices', `from the Piper project. Voices under CC BY: ${escapeHTML(voiceNames)}.`) +
    paragraph('Translation', 'with the Opus-MT models by Helsinki-NLP (CC BY 4.0).') +
    paragraph(
      'Manga text reading',
      'with the PP-OCRv4 text detector from PaddleOCR and the manga-ocr text recognizer (Apache 2.0).',
    ) +
    paragraph('Manga lettering', 'in the Comic Neue font (SIL Open Font License 1.1).')
  );
}

/** Opens the Credits sheet, replacing any sheet shown. */
export function showCreditsSheet() {
  return openSheet({ title: 'Credits', bodyClass: 'credits-list', bodyHTML: creditsHTML() });
}
