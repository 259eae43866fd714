// The name under which a created book is saved.
import { baseName } from '../core/bridge.js';
import { fileKind } from './file-kinds.js';

const shortDate = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' });

/**
 * @param {string[]} paths the book's source paths, in order
 * @param {string|null|undefined} epubTitle the title an EPUB conversion found
 * @param {Date} [now]
 */
export function bookTitle(paths, epubTitle, now = new Date()) {
  if (epubTitle) {
    return epubTitle.replace(/[\\/:*?"<>|]+/g, ' ').trim().slice(0, 120);
  }
  if (paths.length > 1 && paths.every((path) => fileKind(path) === 'image')) {
    return `Photos ${shortDate.format(now)}`;
  }
  return baseName(paths[0] ?? '');
}
