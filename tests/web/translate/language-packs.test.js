import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { languageRowsHTML, languagesSummary, packProgress } from '../../../web/src/translate/language-packs.js';

const text = (html) => html.replace(/<svg[\s\S]*?<\/svg>/g, '').replace(/<[^>]+>/g, '');
/** The cell text of each language row, by the language's name. */
function cells(installed, download = null) {
  const rows = languageRowsHTML(new Set(installed), download).split('<div class="form-row">').slice(1);
  return Object.fromEntries(
    rows.map((row) => {
      const [, name] = row.match(/<span class="language-name">([^<]*)<\/span>/);
      return [name, text(row.slice(row.indexOf('<span class="model-cell">')))];
    }),
  );
}

describe('pack progress', () => {
  test('the encoder fills the first half of a model’s share, the decoder the second', () => {
    const two = { index: 1, count: 2 };
    for (const [download, event, expected] of [
      [two, { file: 'encoder_model_quantized.onnx', loaded: 10, total: 10 }, 0.25],
      [two, { file: 'decoder_model_merged_quantized.onnx', loaded: 5, total: 10 }, 0.375],
      [{ index: 2, count: 2 }, { file: 'decoder_model_merged_quantized.onnx', loaded: 10, total: 10 }, 1],
      [{ index: 1, count: 1 }, { file: 'encoder_model_quantized.onnx', loaded: 0, total: 10 }, 0],
    ]) {
      assert.equal(packProgress(download, event), expected, JSON.stringify([download, event]));
    }
  });

  test('other files and unknown lengths leave the bar', () => {
    for (const event of [
      { file: 'tokenizer.json', loaded: 5, total: 10 },
      { file: 'config.json', loaded: 10, total: 10 },
      { file: 'encoder_model_quantized.onnx', loaded: 5, total: 0 },
      {},
    ]) {
      assert.equal(packProgress({ index: 1, count: 2 }, event), null, JSON.stringify(event));
    }
    assert.equal(packProgress({ index: 1, count: 0 }, { file: 'a.onnx', loaded: 1, total: 2 }), null);
  });
});

describe('rows and summary', () => {
  test('download sizes count only the models still missing, shared models included', () => {
    const none = cells([]);
    assert.equal(none.English, 'Included');
    assert.equal(none['Ελληνικά'], 'Download (220 MB)');
    assert.equal(none['日本語'], 'Download (220 MB)');
    const korean = cells(['opus-mt-ko-en', 'opus-mt-en-mul']);
    assert.equal(korean['한국어'], 'DownloadedRemove');
    assert.equal(korean.Polski, 'Download (110 MB)');
    const hebrew = cells(['opus-mt-mul-en', 'opus-mt-en-mul']);
    assert.equal(hebrew['עברית'], 'DownloadedRemove');
    assert.equal(hebrew['Ελληνικά'], 'DownloadedRemove', 'the same two models');
  });

  test('the language downloading shows its step and percentage; the others wait', () => {
    const download = { lang: 'fr', index: 1, count: 2, progress: 0.375 };
    const html = languageRowsHTML(new Set(), download);
    assert.equal(cells([], download)['Français'], '1/2 · 38%');
    assert.match(html, /<span class="progress-bar" style="width: 38%">/);
    assert.equal((html.match(/data-pack-download="[a-z]+" disabled/g) ?? []).length, 24);
    assert.equal(cells(['opus-mt-ROMANCE-en'], { lang: 'pt', index: 1, count: 1, progress: 0.5 })['Português'], '50%');
  });

  test('the summary names English and the installed packs, or the download', () => {
    assert.equal(languagesSummary(new Set(), null), 'English');
    assert.equal(
      languagesSummary(new Set(['opus-mt-ROMANCE-en', 'opus-mt-en-ROMANCE', 'opus-mt-en-ro', 'opus-mt-de-en']), null),
      'English, Português, Română',
    );
    assert.equal(languagesSummary(new Set(), { lang: 'fr', index: 2, count: 2, progress: 0.5 }), 'Downloading Français… 50%');
  });
});
