// Translating a page's blocks in batches of whole blocks, so that each batch
// can be drawn as soon as it is done while the next one is translated.

import { translateChain } from './language-routing.js';
import { splitSentences } from './text-blocks.js';

/** A batch is sent once its blocks hold at least this many sentences. */
export const batchSentences = 8;

/**
 * Groups items into batches of whole items, each closed once its items hold
 * `batchSentences` sentences or more; the last batch takes the rest.
 * @template {{text: string}} T
 * @param {T[]} items
 * @returns {T[][]}
 */
export function sentenceBatches(items) {
  const batches = [];
  let batch = [];
  let sentences = 0;
  for (const item of items) {
    batch.push(item);
    sentences += splitSentences(item.text).length;
    if (sentences >= batchSentences) {
      batches.push(batch);
      batch = [];
      sentences = 0;
    }
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
}

/**
 * Translates items batch by batch along a route. After each batch `update`
 * gets the translated items so far followed by the others marked pending.
 * @param {object[]} items blocks with their `text`
 * @param {import('./language-routing.js').RouteStep[]} route
 * @param {string} target language code
 * @param {(items: object[]) => void} update
 * @param {(route: object[], texts: string[]) => Promise<string[]>} [translate]
 * @returns {Promise<object[]>} the translated items
 */
export async function translateBatches(items, route, target, update, translate = translateChain) {
  const done = [];
  let sent = 0;
  for (const batch of sentenceBatches(items)) {
    const split = batch.map((item) => splitSentences(item.text));
    const translated = await translate(route, split.flat());
    let next = 0;
    for (const [index, item] of batch.entries()) {
      const own = translated.slice(next, next + split[index].length);
      next += split[index].length;
      done.push({ ...item, lang: target, text: own.join(' ') });
    }
    sent += batch.length;
    update([...done, ...items.slice(sent).map((item) => ({ ...item, pending: true }))]);
  }
  return done;
}
