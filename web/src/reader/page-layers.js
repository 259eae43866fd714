// The layers over each page image near the current page: made when a page
// comes near, given back when it goes far. The translation given for a page
// is kept, so that its layer is drawn again when the page comes back.
import { drawTranslation } from './translation-layer.js';

export class PageLayers {
  /** page → {image, marks, translation, words} of the pages near the current one */
  #layers = new Map();
  /** pages whose word spans are drawn */
  #spansShown = new Set();
  /** page → translation items given for it */
  #translations = new Map();
  #elementOf;
  #onMade;

  /**
   * @param {object} options
   * @param {(page: number) => HTMLElement} options.elementOf the page element of a page
   * @param {(page: number) => void} options.onMade called once a page's layers are made, to draw its marks
   */
  constructor({ elementOf, onMade }) {
    this.#elementOf = elementOf;
    this.#onMade = onMade;
  }

  /**
   * The layers of a page, made when missing.
   * @param {number} index
   * @returns {{image: HTMLImageElement, marks: HTMLDivElement, translation: HTMLDivElement, words: HTMLDivElement}}
   */
  of(index) {
    if (this.#layers.has(index)) return this.#layers.get(index);
    const image = document.createElement('img');
    image.alt = '';
    // Pages that can turn into view are decoded ahead (decodeAhead); should
    // the web view have let a decoded image go, it is decoded when painted
    // rather than painted blank, in the page and in the curl's copy of it.
    image.decoding = 'sync';
    image.draggable = false;
    image.dataset.page = String(index);
    const marks = document.createElement('div');
    marks.className = 'marks';
    const translation = document.createElement('div');
    translation.className = 'trans';
    const wordLayer = document.createElement('div');
    wordLayer.className = 'words';
    wordLayer.dataset.page = String(index);
    const layers = { image, marks, translation, words: wordLayer };
    this.#elementOf(index).append(image, marks, translation, wordLayer);
    this.#layers.set(index, layers);
    this.#onMade(index);
    if (this.#translations.has(index)) drawTranslation(translation, this.#translations.get(index));
    return layers;
  }

  /**
   * Shows over a page why it is not drawn, or takes that notice away (null).
   * @param {number} page
   * @param {string | null} text
   */
  setNotice(page, text) {
    const element = this.#elementOf(page);
    let notice = element.querySelector(':scope > .page-notice');
    if (!text) {
      notice?.remove();
      return;
    }
    if (!notice) {
      notice = document.createElement('div');
      notice.className = 'page-notice';
      element.append(notice);
    }
    notice.textContent = text;
  }

  /** The marks layer of a page, if its layers are made. @param {number} page */
  marksOf(page) {
    return this.#layers.get(page)?.marks;
  }

  /** Pages with layers made. */
  pages() {
    return this.#layers.keys();
  }

  /** Pages with layers made or word spans drawn. */
  held() {
    return [...this.#spansShown, ...this.#layers.keys()];
  }

  /** Whether the word spans of a page are drawn. @param {number} page */
  spansShown(page) {
    return this.#spansShown.has(page);
  }

  /**
   * Draws one invisible span per word box, for the highlighter and the eraser.
   * @param {number} page
   * @param {Array} words the page's word boxes
   */
  drawSpans(page, words) {
    this.of(page).words.innerHTML = words
      .map(([x, y, w, h], i) => `<span class="word" data-i="${i}" style="left:${x * 100}%;top:${y * 100}%;width:${w * 100}%;height:${h * 100}%"></span>`)
      .join('');
    this.#spansShown.add(page);
  }

  /**
   * Gives back a page's layers and word spans; its translation is kept.
   * @param {number} page
   */
  drop(page) {
    this.#spansShown.delete(page);
    const layers = this.#layers.get(page);
    if (!layers) return;
    layers.image.removeAttribute('src');
    drawTranslation(layers.translation, null);
    this.#elementOf(page).replaceChildren();
    this.#layers.delete(page);
  }

  /**
   * Keeps a page's translation items (none: forgets them) and draws them if
   * its layers are made.
   * @param {number} page
   * @param {Array | null | undefined} items
   */
  setTranslation(page, items) {
    if (items) this.#translations.set(page, items);
    else this.#translations.delete(page);
    const layer = this.#layers.get(page)?.translation;
    if (layer) drawTranslation(layer, items ?? null);
  }

  /**
   * Marks the translated word being spoken, or none.
   * @param {{page: number, index: number} | null | undefined} mark
   */
  setSpokenTranslation(mark) {
    for (const word of document.querySelectorAll('.tw.spoken')) word.classList.remove('spoken');
    if (!mark) return;
    const layer = this.#layers.get(Number(mark.page))?.translation;
    for (const word of layer?.querySelectorAll(`.tw[data-i="${Number(mark.index)}"]`) ?? []) word.classList.add('spoken');
  }

  /** Gives back every page's layers and forgets every translation. */
  releaseAll() {
    for (const page of [...this.#layers.keys()]) this.drop(page);
    this.#translations.clear();
  }
}
