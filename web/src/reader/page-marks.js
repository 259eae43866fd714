// The marks over the pages: the highlights, the spoken word and the phrase
// being dragged, and the highlighter's and the eraser's mouse handling that
// makes and removes highlights.
import { markBox, phraseRects, wordNear } from './book-geometry.js';
import { joinWords } from '../text/cjk-text.js';
import { randomUUID } from '../core/random-id.js';

const spokenColor = 'rgba(43,108,225,.42)';

/** Appends one mark per rectangle to a marks layer. */
function addMarks(layer, rects, color, className) {
  for (const rect of rects) {
    const box = markBox(rect);
    const mark = document.createElement('div');
    mark.className = className;
    mark.style.cssText = `left:${box.left}%;top:${box.top}%;width:${box.width}%;height:${box.height}%;background:${color}`;
    layer.append(mark);
  }
}

/**
 * Where the pointer is on a page's word layer: the word span it is on, or its
 * position as fractions of the page; null when the layer has no size.
 */
function pointOn(event, layer) {
  if (event.target instanceof HTMLElement && event.target.classList.contains('word')) return { word: Number(event.target.dataset.i) };
  const rect = layer.getBoundingClientRect();
  if (rect.width === 0 || rect.height === 0) return null;
  const px = (event.clientX - rect.left) / rect.width;
  const py = (event.clientY - rect.top) / rect.height;
  return { px, py, aspect: rect.width / rect.height };
}

/** The index of the word at a point of a page among its words, or -1. */
function wordAt(point, list) {
  if (!point) return -1;
  if (point.word !== undefined) return point.word;
  return wordNear(list, point.px, point.py, point.aspect);
}

/** The index of the word under the pointer in a page's word layer, or -1. */
const wordUnder = (event, layer, list) => wordAt(pointOn(event, layer), list);

const wordLayerOf = (event) => (event.target instanceof Element ? event.target.closest('.words') : null);

export class PageMarks {
  /** @type {{id: string, page: number, start: number, end: number, rects?: Array, color: string}[]} */
  #highlights = [];
  /** none, {mode: 'highlight', color, name} or {mode: 'erase'} */
  #tool = null;
  /** the phrase being dragged: {page, start, end} word indices */
  #selection = null;
  /** the spoken range: {page, start, end} */
  #spoken = null;
  #words;
  #marksOf;
  #layerPages;
  #post;
  #notice;
  #onTool;

  /**
   * @param {object} options
   * @param {import('./page-words.js').PageWords} options.words the pages' words
   * @param {(page: number) => HTMLElement | undefined} options.marksOf the marks layer of a page, if made
   * @param {() => Iterable<number>} options.layerPages the pages whose layers are made
   * @param {(message: object) => void} options.post reports to the reader view
   * @param {(text: string) => void} options.notice shows a short notice
   * @param {(tool: object | null) => void} options.onTool called when the tool changes
   */
  constructor({ words, marksOf, layerPages, post, notice, onTool }) {
    this.#words = words;
    this.#marksOf = marksOf;
    this.#layerPages = layerPages;
    this.#post = post;
    this.#notice = notice;
    this.#onTool = onTool;
  }

  /** Whether the highlighter or the eraser is on. */
  get toolOn() {
    return Boolean(this.#tool);
  }

  /** Whether a highlight lies on a page. @param {number} page */
  hasHighlight(page) {
    return this.#highlights.some((h) => h.page === page);
  }

  /**
   * Draws the marks of a page again, if its layers are made. A highlight
   * given without rectangles gets them from the page's words, and they are
   * reported so that they are stored.
   * @param {number} page
   */
  draw(page) {
    const layer = this.#marksOf(page);
    if (!layer) return;
    layer.replaceChildren();
    const list = this.#words.get(page);
    const usable = Array.isArray(list) && list.length > 0;
    for (const highlight of this.#highlights) {
      if (highlight.page !== page) continue;
      const rects = usable ? phraseRects(list, highlight.start, highlight.end) : highlight.rects ?? [];
      addMarks(layer, rects, highlight.color, 'mark');
      if (usable && !highlight.rects?.length) {
        highlight.rects = phraseRects(list, highlight.start, highlight.end, { round: true });
        this.#post({ type: 'highlightRects', id: highlight.id, rects: highlight.rects });
      }
    }
    if (!list) return;
    const spoken = this.#spoken;
    if (spoken?.page === page) addMarks(layer, phraseRects(list, spoken.start, spoken.end), spokenColor, 'mark spoken');
    const selection = this.#selection;
    if (selection?.page === page && this.#tool?.mode === 'highlight') {
      const from = Math.min(selection.start, selection.end);
      const to = Math.max(selection.start, selection.end);
      addMarks(layer, phraseRects(list, from, to), this.#tool.color, 'mark preview');
    }
  }

  /**
   * Turns the highlighter or the eraser on, or (anything else) both off; a
   * phrase being dragged is dropped.
   * @param {{mode: string, color?: string, name?: string} | null | undefined} next
   */
  setTool(next) {
    this.#tool = next && (next.mode === 'highlight' || next.mode === 'erase') ? next : null;
    const dropped = this.#selection;
    this.#selection = null;
    if (dropped) this.draw(dropped.page);
    document.body.classList.toggle('tool-highlight', this.#tool?.mode === 'highlight');
    document.body.classList.toggle('tool-erase', this.#tool?.mode === 'erase');
    this.#onTool(this.#tool);
  }

  /**
   * Replaces the highlights with copies of `list`.
   * @param {Array | unknown} list
   */
  setHighlights(list) {
    this.#highlights = Array.isArray(list) ? list.map((h) => ({ ...h })) : [];
    // Pages without layers draw their marks when they are made.
    for (const page of [...this.#layerPages()]) this.draw(page);
    for (const page of new Set(this.#highlights.map((h) => h.page))) {
      if (this.#words.get(page)?.length === 0) this.#words.loadManga(page).catch(() => {});
    }
  }

  /**
   * Marks the spoken range, or none; its page's words are asked when unknown.
   * @param {{page: number, start: number, end: number} | null | undefined} range
   */
  async setSpoken(range) {
    const previous = this.#spoken;
    this.#spoken = range ?? null;
    if (previous && previous.page !== this.#spoken?.page) this.draw(previous.page);
    if (!this.#spoken) return;
    const current = this.#spoken;
    if (!this.#words.has(current.page) && !this.#words.asked(current.page)) await this.#words.load(current.page, false);
    if (this.#spoken === current) this.draw(current.page);
  }

  /**
   * Starts the highlighter's and the eraser's mouse handling. Presses and
   * moves are caught before the flip book's own, so this is called once the
   * flip book listens.
   * @param {HTMLElement} bookElement the element that became the flip book
   * @param {Window} window the book page's window
   */
  catchMouse(bookElement, window) {
    bookElement.addEventListener('mousedown', (event) => this.#press(event), true);
    bookElement.addEventListener('mousemove', (event) => this.#move(event), true);
    window.addEventListener('mouseup', () => this.#release());
  }

  // An eraser press on a page whose words are still coming is kept: the
  // point pressed is remembered and erased at once the words are there, while
  // the eraser is still on.
  #press(event) {
    const layer = this.#tool ? wordLayerOf(event) : null;
    if (!layer) return;
    event.stopPropagation();
    event.preventDefault();
    const page = Number(layer.dataset.page);
    const list = this.#words.get(page);
    const kept = this.#tool.mode === 'erase' ? pointOn(event, layer) : null;
    const eraseKept = (found) => {
      if (kept && this.#tool?.mode === 'erase' && found?.length) this.#erase(page, wordAt(kept, found));
    };
    if (!list) {
      this.#notice('Preparing the text of this page…');
      this.#words.load(page, true).then((loaded) => {
        if (loaded?.length) this.#notice('Ready. You can highlight now.');
        eraseKept(loaded);
      });
      return;
    }
    if (list.length === 0) {
      this.#notice('Reading the text on this page…');
      this.#words.loadManga(page).then(
        (found) => {
          this.#notice(found.length ? 'Ready. Click a bubble to highlight it.' : 'There is no text on this page.');
          eraseKept(found);
        },
        () => this.#notice('The text on this page could not be read.'),
      );
      return;
    }
    const index = wordUnder(event, layer, list);
    if (index < 0) return;
    if (this.#tool.mode === 'erase') {
      this.#erase(page, index);
      return;
    }
    this.#selection = { page, start: index, end: index };
    this.draw(page);
  }

  /** Removes the first highlight of a page that holds a word, if any. */
  #erase(page, index) {
    if (index < 0) return;
    const hit = this.#highlights.find((h) => h.page === page && h.start <= index && index <= h.end);
    if (!hit) return;
    this.#highlights = this.#highlights.filter((h) => h !== hit);
    this.draw(page);
    this.#post({ type: 'removeHighlight', id: hit.id });
  }

  #move(event) {
    if (!this.#tool) return;
    event.stopPropagation();
    const selection = this.#selection;
    if (!selection) return;
    const layer = wordLayerOf(event);
    if (!layer || Number(layer.dataset.page) !== selection.page) return;
    const index = wordUnder(event, layer, this.#words.get(selection.page) ?? []);
    if (index >= 0 && index !== selection.end) {
      selection.end = index;
      this.draw(selection.page);
    }
  }

  #release() {
    const selection = this.#selection;
    if (!selection || this.#tool?.mode !== 'highlight') return;
    const { page } = selection;
    const start = Math.min(selection.start, selection.end);
    const end = Math.max(selection.start, selection.end);
    this.#selection = null;
    const list = this.#words.get(page) ?? [];
    const text = joinWords(list.slice(start, end + 1).map((box) => box[4]));
    const id = randomUUID();
    const rects = phraseRects(list, start, end, { round: true });
    this.#highlights = this.#highlights.filter((h) => h.page !== page || h.end < start || h.start > end);
    this.#highlights.push({ id, page, start, end, rects, color: this.#tool.color });
    this.draw(page);
    this.#post({ type: 'highlight', id, page, start, end, rects, text, color: this.#tool.name });
    this.#notice('Added to My Words');
  }
}
