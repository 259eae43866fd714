import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { loadHtmlToPdfmake } from '../../../web/src/create/pdfmake-kit.js';

test('html-to-pdfmake is loaded once and converts markup with the window it is given', async () => {
  const [first, second] = await Promise.all([loadHtmlToPdfmake(), loadHtmlToPdfmake()]);
  assert.equal(first, second);
  const { window } = new JSDOM('');
  const content = first('<p>One <b>two</b></p>', { window });
  assert.equal(content[0].nodeName, 'P');
  assert.deepEqual(content[0].text.map((part) => part.text), ['One ', 'two']);
});
