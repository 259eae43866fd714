// A PDF's words in the real window, read by the engine's worker in the web
// view: a word that goes on in another font is one word, Arabic lines read
// from right to left, and the text of form fields and of annotations' own
// appearances is among the page's words;
// the book page lays a word span over each of them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchWithBook } from './support/app.mjs';
import { limit } from '../support/time-limits.mjs';
import { annotationsWithAppearances, arabicLines, fontChangeLines, formFields, joinedDocuments } from '../web/support/word-fixtures.js';

let app;
let arabic;
let fields;

before(async () => {
  arabic = await arabicLines();
  fields = await formFields();
  const book = await joinedDocuments([await fontChangeLines([0, 0.5, 1.2, 0, 3.3, -0.8]), arabic.pdf, fields.pdf, annotationsWithAppearances()]);
  app = await launchWithBook('Printed words.pdf', book);
});
after(async () => {
  await app?.quit();
});

const pageWords = (index) =>
  app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const wait = () => (window.flipHost ? window.flipHost.words(arguments[0], true).then(done, (error) => done('failed: ' + (error?.message ?? error))) : setTimeout(wait, 100));
     wait();`,
    index,
  );

test('the window reads words as the page prints them', async () => {
  const cases = [
    [0, ['ipsum', 'ipsum', 'ip', 'sum', 'ipsum', 'ip', 'sum', 'ipsum']],
    [1, arabic.lines.flat()],
    [2, ['Name', ...fields.fields.flatMap((field) => field.words)]],
    [3, ['Notes', 'Approved', 'Tick', 'me', 'Plum', 'Pear']],
  ];
  for (const [index, expected] of cases) {
    const words = await pageWords(index);
    assert.ok(Array.isArray(words), String(words));
    assert.deepEqual(
      words.map((word) => word[4]),
      expected,
      `page ${index + 1}`,
    );
  }
  // The cover's word spans are the words read above, one span each.
  const spans = () =>
    app.driver.executeScript(`return document.querySelector('.book-frame')?.contentDocument?.querySelectorAll('.page')[0]?.querySelectorAll('.word').length ?? 0`);
  await app.driver.wait(async () => (await spans()) === cases[0][1].length, 20000, 'the word spans of the cover');
  await app.screenshot('pdf-words-cover');
});

test('the window lays word spans over the text that annotations draw through their own appearances', async () => {
  const stamped = await launchWithBook('Stamped.pdf', annotationsWithAppearances());
  try {
    const words = await stamped.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const wait = () => (window.flipHost ? window.flipHost.words(0, true).then(done, (error) => done('failed: ' + (error?.message ?? error))) : setTimeout(wait, 100));
       wait();`,
    );
    assert.ok(Array.isArray(words), String(words));
    assert.deepEqual(words.map((word) => word[4]), ['Notes', 'Approved', 'Tick', 'me', 'Plum', 'Pear']);
    const spans = () =>
      stamped.driver.executeScript(`return document.querySelector('.book-frame')?.contentDocument?.querySelectorAll('.page')[0]?.querySelectorAll('.word').length ?? 0`);
    await stamped.driver.wait(async () => (await spans()) === words.length, limit(20000), 'the word spans of the stamped page');
    const drawn = () =>
      stamped.driver.executeScript(`const image = document.querySelector('.book-frame')?.contentDocument?.querySelector('.page img'); return !!image && image.complete && image.naturalWidth > 0`);
    await stamped.driver.wait(drawn, limit(20000), 'the stamped page drawn');
    await stamped.screenshot('pdf-words-annotations');
  } finally {
    await stamped.quit();
  }
});
