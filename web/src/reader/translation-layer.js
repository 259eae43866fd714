// Drawing of a page's translation layer on the book page: pending boxes while
// a page is translated, translated blocks over the page rendered without its
// text, lettered manga pages and speech-bubble lines. Translated words carry
// their number on the page (`data-i`) for reading aloud. Blocks are fitted to
// the layer's size in pixels, and fitted again whenever the page size changes.

/** The CSS font stacks of the three families of a translated block. */
export const translationFonts = Object.freeze({
  serif: 'Georgia, "Times New Roman", Times, serif',
  'sans-serif': '-apple-system, "Segoe UI", "Helvetica Neue", Arial, sans-serif',
  monospace: 'ui-monospace, Menlo, Consolas, monospace',
});

/** Type is shrunk by this factor per step while a block overflows. */
const shrinkFactor = 0.94;
/** ...but no further than this share of the block's own size. */
const smallestType = 0.6;

const percent = (fraction) => `${fraction * 100}%`;

/** element → the item it shows */
const itemOf = new WeakMap();
/** Layers that have been given items, with their items. */
const drawnLayers = new Map();
let resizeWatch = null;

function watchSizes(layer) {
  if (!resizeWatch && typeof ResizeObserver === 'function') {
    resizeWatch = new ResizeObserver(() => {
      for (const drawn of drawnLayers.keys()) fitTranslation(drawn);
    });
    resizeWatch.observe(document.body);
  }
  // A layer drawn while its page is hidden has no size yet; it is fitted once
  // it is shown.
  resizeWatch?.observe(layer);
}

/**
 * The starting box of a translated block in pixels, before it is fitted.
 * @param {{y: number, h: number, size: number, lineHeight: number, maxH: number, indent?: number}} item
 * @param {number} width W, the layer's width in pixels
 * @param {number} height H, the layer's height in pixels
 */
export function blockStart(item, width, height) {
  const padding = 0.18 * item.size;
  const boxHeight = (item.h + 2 * padding) * height;
  return {
    fontSize: item.size * height,
    lineHeight: item.lineHeight * height,
    height: boxHeight,
    cap: Math.max(boxHeight, (item.maxH + 0.5 * padding) * height),
    indent: item.indent ? item.indent * width : 0,
  };
}

/**
 * The width (and left edge) a one-line block takes so that its text fits,
 * as fractions of the layer.
 * @param {{x: number, w: number, align?: string}} item
 * @param {number} lineWidth the text's width on one line, a fraction of W
 * @returns {{width: number, left: number|null}} left only for a centred block
 */
export function widenedBlock(item, lineWidth) {
  const margin = Math.max(Math.min(item.x, 1 - item.x - item.w, 0.08), 0.04);
  const centred = item.align === 'center';
  const widest = centred ? 1 - 2 * margin : 1 - item.x - margin;
  const width = Math.min(Math.max(lineWidth + 0.01, item.w + 0.012), widest);
  return { width, left: centred ? item.x + item.w / 2 - width / 2 : null };
}

/**
 * One shrinking step of a block's type, or null when it is as small as it
 * may get.
 * @param {number} fontSize pixels
 * @param {number} lineHeight pixels
 * @param {number} size the block's size, a fraction of H
 * @param {number} height H in pixels
 * @returns {{fontSize: number, lineHeight: number}|null}
 */
export function shrinkStep(fontSize, lineHeight, size, height) {
  if (fontSize <= smallestType * size * height) return null;
  return { fontSize: fontSize * shrinkFactor, lineHeight: lineHeight * shrinkFactor };
}

const overflows = (element) => element.scrollHeight > element.clientHeight + 1;

function fitBlock(element, item, width, height) {
  const start = blockStart(item, width, height);
  let { fontSize, lineHeight } = start;
  const style = element.style;
  style.fontSize = `${fontSize}px`;
  style.lineHeight = `${lineHeight}px`;
  style.height = `${start.height}px`;
  style.width = percent(item.w + 0.012);
  style.left = percent(item.x - 0.006);
  style.textIndent = start.indent ? `${start.indent}px` : '';

  if (item.h < 1.7 * item.size && overflows(element)) {
    style.whiteSpace = 'nowrap';
    style.width = 'max-content';
    const lineWidth = element.offsetWidth / width;
    style.whiteSpace = '';
    const widened = widenedBlock(item, lineWidth);
    style.width = percent(widened.width);
    if (widened.left !== null) style.left = percent(widened.left);
  }
  if (overflows(element)) style.height = `${Math.min(element.scrollHeight, start.cap)}px`;
  if (item.backdrop) {
    style.backgroundSize = `${width}px ${height}px`;
    style.backgroundPosition = `${-element.offsetLeft}px ${-element.offsetTop}px`;
  }
  while (overflows(element)) {
    const step = shrinkStep(fontSize, lineHeight, item.size, height);
    if (!step) break;
    ({ fontSize, lineHeight } = step);
    style.fontSize = `${fontSize}px`;
    style.lineHeight = `${lineHeight}px`;
  }
}

/**
 * Sizes the type of a translation layer's items to the layer's pixels.
 * @param {HTMLElement} layer
 */
export function fitTranslation(layer) {
  const height = layer.clientHeight;
  const width = layer.clientWidth;
  if (height === 0) return;
  for (const element of layer.children) {
    const item = itemOf.get(element);
    if (!item) continue;
    if (item.kind === 'bubble') {
      element.style.fontSize = `${item.size * height}px`;
      element.style.lineHeight = `${item.lineHeight * height}px`;
    } else if (!item.pending && item.kind !== 'page') {
      fitBlock(element, item, width, height);
    }
  }
}

function wordSpans(parent, text, counter) {
  let next = counter;
  for (const piece of String(text ?? '').split(/(\s+)/)) {
    if (piece === '') continue;
    if (/^\s+$/.test(piece)) {
      parent.append(piece);
      continue;
    }
    const word = document.createElement('span');
    word.className = 'tw';
    word.dataset.i = String(next);
    word.textContent = piece;
    parent.append(word);
    next += 1;
  }
  return next;
}

function pendingBox(item) {
  const box = document.createElement('div');
  box.className = 'trans-pending';
  Object.assign(box.style, {
    left: percent(item.x - 0.004),
    top: percent(item.y - 0.15 * item.size),
    width: percent(item.w + 0.008),
    height: percent(item.h + 0.3 * item.size),
  });
  return box;
}

function pageImage(item) {
  const image = document.createElement('img');
  image.className = 'trans-page';
  image.alt = '';
  image.draggable = false;
  image.src = item.image;
  return image;
}

function bubbleLines(layer, item, counter) {
  for (const line of item.lines ?? []) {
    const element = document.createElement('div');
    element.className = 'trans-line';
    element.style.left = percent(line.x);
    element.style.top = percent(line.y);
    if (item.color) element.style.color = item.color;
    if (item.lang) element.lang = item.lang;
    for (const [index, word] of (line.words ?? []).entries()) {
      if (index > 0) element.append(' ');
      const span = document.createElement('span');
      span.className = 'tw';
      span.dataset.i = String(counter + word.i);
      span.textContent = word.text;
      element.append(span);
    }
    itemOf.set(element, item);
    layer.append(element);
  }
  return counter + String(item.text ?? '').split(/\s+/).filter(Boolean).length;
}

function translatedBlock(item, counter) {
  const block = document.createElement('div');
  block.className = 'trans-block';
  const style = block.style;
  style.left = percent(item.x - 0.006);
  style.width = percent(item.w + 0.012);
  style.top = percent(item.y - 0.18 * item.size);
  style.backgroundColor = item.background || '#fff';
  if (item.backdrop) style.backgroundImage = `url("${String(item.backdrop).replace(/["\\]/g, '\\$&')}")`;
  style.color = item.color || '#161616';
  style.fontFamily = translationFonts[item.family] ?? translationFonts.serif;
  style.fontWeight = item.bold ? '700' : '400';
  style.fontStyle = item.italic ? 'italic' : 'normal';
  style.textAlign = item.align || 'left';
  if (item.lang) block.lang = item.lang;
  itemOf.set(block, item);
  return { element: block, counter: wordSpans(block, item.text, counter) };
}

/**
 * Replaces the content of a page's translation layer with its items.
 * @param {HTMLElement} layer the page's `trans` element
 * @param {object[] | null} items the page's translation items, or null to empty it
 */
export function drawTranslation(layer, items) {
  layer.replaceChildren();
  if (!items) {
    drawnLayers.delete(layer);
    return;
  }
  drawnLayers.set(layer, items);
  let counter = 0;
  for (const item of items) {
    if (item.pending) layer.append(pendingBox(item));
    else if (item.kind === 'page') layer.append(pageImage(item));
    else if (item.kind === 'bubble') counter = bubbleLines(layer, item, counter);
    else {
      const drawn = translatedBlock(item, counter);
      counter = drawn.counter;
      layer.append(drawn.element);
    }
  }
  watchSizes(layer);
  fitTranslation(layer);
}
