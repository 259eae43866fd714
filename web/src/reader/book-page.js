// The inner book page: the open book as paper pages that turn with a page
// curl, with an image, translation, marks and word layer on every page. It
// talks to the reader view only through the parent window's `flipHost` and
// the `book` object it puts on its own window.
import {
  afterShowing,
  bookBoxWidth,
  decodedAhead,
  goToMove,
  imageLongSide,
  keptPages,
  markBox,
  pageSlot,
  phraseRects,
  preloadPages,
  wordNear,
} from './book-geometry.js';
import { drawTranslation } from './translation-layer.js';
import { drawCurlShadowsSteadily } from './curl-shadow.js';
import { leaveHiddenPagesAlone } from './hidden-pages.js';
import { PageShelves, openShelvesWhereDrawn } from './page-shelves.js';
import { loadLazily } from './lazy-page-collection.js';
import { PageImages } from './page-images.js';
import { FlipKeysAndWheel } from './flip-keys.js';
import { PageWords } from './page-words.js';
import { findFlipHost } from './flip-host.js';
import { joinWords } from '../text/cjk-text.js';
import { randomUUID } from '../core/random-id.js';

const spokenColor = 'rgba(43,108,225,.42)';
const noticeDuration = 2200;
const maxShadowOpacity = 0.45;

const host = findFlipHost(window);
if (host) start(host);

function start(host) {
  document.documentElement.dataset.theme = host.theme() === 'dark' ? 'dark' : 'light';
  const info = host.info;
  const pageCount = Math.max(1, Math.floor(info.pageCount));
  const pageSize = { width: info.width, height: info.height };
  const clamp = (page) => Math.min(Math.max(0, Math.floor(Number(page) || 0)), pageCount - 1);

  const stage = document.getElementById('stage');
  const wrap = document.getElementById('wrap');
  const bookElement = document.getElementById('book');
  const toast = document.getElementById('toast');

  /** pages whose word spans are drawn */
  const spansShown = new Set();
  /** pages shown last, newest last */
  let recent = [];
  let kept = new Set();
  let turning = false;
  let highlights = [];
  let tool = null;
  let selection = null;
  let spoken = null;
  let waitingPage = null;
  let noticeTimer = 0;

  /** page → translation items given for it, drawn again when its layers are made again */
  const translations = new Map();

  // One bare element per page, held in shelves (page-shelves.js): a book of
  // many thousand pages is built at once, and a page gets its image and
  // layers only when it comes near (layersOf) and gives them back when it
  // goes far (dropPage).
  const blank = document.createElement('div');
  // The flip book gives its pages these classes; given here, its own
  // adding changes nothing and costs less.
  blank.className = 'page stf__item --soft';
  const shelves = new PageShelves(pageCount, blank);
  for (const index of new Set([0, pageCount - 1])) {
    const page = shelves.element(index);
    page.className = 'page stf__item --hard';
    page.dataset.density = 'hard';
  }
  let elementOf = (index) => shelves.element(index);
  /** page → its layers, for the pages near the current one */
  const pageLayers = new Map();
  const images = new PageImages({
    pageImage: (page, side) => host.pageImage(page, side),
    imageOf: (page) => layersOf(page).image,
    isStill: () => flip.getState() === 'read',
  });

  function layersOf(index) {
    if (pageLayers.has(index)) return pageLayers.get(index);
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
    elementOf(index).append(image, marks, translation, wordLayer);
    pageLayers.set(index, layers);
    drawMarks(index);
    if (translations.has(index)) drawTranslation(translation, translations.get(index));
    return layers;
  }

  function fitBook() {
    const box = { width: stage.clientWidth, height: stage.clientHeight };
    wrap.style.width = `${bookBoxWidth(box, pageSize).width}px`;
    // A stage without a size yet makes no images; they come with its size.
    if (box.width > 0 && box.height > 0) images.side = imageLongSide(pageSlot(box, pageSize), window.devicePixelRatio);
  }

  function notice(text) {
    toast.textContent = text;
    toast.classList.add('visible');
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => toast.classList.remove('visible'), noticeDuration);
  }

  // A page far from the current one gives back its image and word spans; they
  // are made again when it comes near.
  function dropPage(page) {
    images.drop(page);
    spansShown.delete(page);
    const layers = pageLayers.get(page);
    if (!layers) return;
    layers.image.removeAttribute('src');
    drawTranslation(layers.translation, null);
    elementOf(page).replaceChildren();
    pageLayers.delete(page);
  }

  function drawSpans(page) {
    layersOf(page).words.innerHTML = words
      .get(page)
      .map(([x, y, w, h], i) => `<span class="word" data-i="${i}" style="left:${x * 100}%;top:${y * 100}%;width:${w * 100}%;height:${h * 100}%"></span>`)
      .join('');
    spansShown.add(page);
  }

  const hasHighlight = (page) => highlights.some((h) => h.page === page);
  const words = new PageWords({
    words: (page, urgent) => host.words(page, urgent),
    imageWords: (page) => host.imageWords(page),
    onWords(page) {
      if (kept.has(page)) drawSpans(page);
      drawMarks(page);
    },
    hasHighlight,
  });

  function preload(page) {
    // What is still to be asked is asked again in this page's order.
    kept = keptPages(page, recent, pageCount);
    images.restart(new Set(preloadPages(page, pageCount).slice(0, decodedAhead)));
    for (const p of [...images.pages(), ...spansShown, ...pageLayers.keys()]) if (!kept.has(p)) dropPage(p);
    for (const p of kept) layersOf(p);
    shelves.keepOpen(kept);
    for (const p of preloadPages(page, pageCount)) images.load(p);
    words.readAhead(preloadPages(page, pageCount));
    for (const p of kept) {
      images.load(p);
      images.decodeAhead(p);
      if (!spansShown.has(p) && words.has(p)) drawSpans(p);
    }
  }

  function addMarks(layer, rects, color, className) {
    for (const rect of rects) {
      const box = markBox(rect);
      const mark = document.createElement('div');
      mark.className = className;
      mark.style.cssText = `left:${box.left}%;top:${box.top}%;width:${box.width}%;height:${box.height}%;background:${color}`;
      layer.append(mark);
    }
  }

  function drawMarks(page) {
    const layer = pageLayers.get(page)?.marks;
    if (!layer) return;
    layer.replaceChildren();
    const list = words.get(page);
    const usable = Array.isArray(list) && list.length > 0;
    for (const highlight of highlights) {
      if (highlight.page !== page) continue;
      const rects = usable ? phraseRects(list, highlight.start, highlight.end) : highlight.rects ?? [];
      addMarks(layer, rects, highlight.color, 'mark');
      if (usable && !highlight.rects?.length) {
        highlight.rects = phraseRects(list, highlight.start, highlight.end, { round: true });
        host.post({ type: 'highlightRects', id: highlight.id, rects: highlight.rects });
      }
    }
    if (!list) return;
    if (spoken?.page === page) addMarks(layer, phraseRects(list, spoken.start, spoken.end), spokenColor, 'mark spoken');
    if (selection?.page === page && tool?.mode === 'highlight') {
      const from = Math.min(selection.start, selection.end);
      const to = Math.max(selection.start, selection.end);
      addMarks(layer, phraseRects(list, from, to), tool.color, 'mark preview');
    }
  }

  // The flip book.
  fitBook();
  const startPage = clamp(info.initialPage);
  preload(startPage);
  const flip = new window.St.PageFlip(bookElement, {
    startPage,
    width: pageSize.width,
    height: pageSize.height,
    size: 'stretch',
    minWidth: 220,
    maxWidth: 4000,
    minHeight: 100,
    maxHeight: 4000,
    showCover: true,
    usePortrait: true,
    autoSize: true,
    drawShadow: true,
    maxShadowOpacity,
    flippingTime: 700,
    mobileScrollSupport: false,
    startZIndex: 1,
  });
  if (loadLazily(flip, { pageCount, elementOf, startPage })) {
    shelves.placeInto(flip.getUI().getDistElement());
    openShelvesWhereDrawn(flip.getRender(), shelves);
  } else {
    // A flip book of another make gets every page at once, out of the shelves.
    const elements = Array.from({ length: pageCount }, (_, index) => shelves.element(index));
    elementOf = (index) => elements[index];
    flip.updateFromHtml(elements);
  }
  drawCurlShadowsSteadily(flip.getRender(), maxShadowOpacity);
  leaveHiddenPagesAlone(flip.getRender());

  let stageArea = 0;
  new ResizeObserver(() => {
    const width = stage.clientWidth;
    const height = stage.clientHeight;
    if (width === 0 || height === 0 || width * height === stageArea) return;
    stageArea = width * height;
    fitBook();
    flip.update();
    preload(flip.getCurrentPageIndex());
  }).observe(stage);
  // A zoom or a move to another screen changes the pixel ratio; the images
  // are made again for it.
  const refit = () => {
    fitBook();
    preload(flip.getCurrentPageIndex());
  };
  window.addEventListener('resize', refit);
  (function watchPixelRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener(
      'change',
      () => {
        refit();
        watchPixelRatio();
      },
      { once: true },
    );
  })();

  const orientation = () => (flip.getOrientation() === 'landscape' ? 'landscape' : 'portrait');
  function reportPage(page) {
    const spread = orientation() === 'landscape';
    recent = afterShowing(recent, spread && page > 0 && page + 1 < pageCount ? [page, page + 1] : [page]);
    preload(page);
    host.post({ type: 'page', index: page, spread });
  }
  flip.on('flip', (event) => reportPage(event.data));
  flip.on('changeOrientation', () => reportPage(flip.getCurrentPageIndex()));
  flip.on('changeState', (event) => {
    turning = event.data !== 'read';
    images.turning = turning;
    words.turning = turning;
    if (event.data !== 'read' || waitingPage === null) return;
    const target = waitingPage;
    waitingPage = null;
    setTimeout(() => goTo(target), 0);
  });

  function goTo(page) {
    const target = clamp(page);
    if (flip.getState() !== 'read') {
      waitingPage = target;
      return;
    }
    const move = goToMove(flip.getCurrentPageIndex(), target, orientation());
    if (move === 'next') flip.flipNext();
    else if (move === 'prev') flip.flipPrev();
    else if (move === 'jump') {
      preload(target);
      flip.turnToPage(target);
      reportPage(flip.getCurrentPageIndex());
    }
  }

  function setTool(next) {
    tool = next && (next.mode === 'highlight' || next.mode === 'erase') ? next : null;
    const dropped = selection;
    selection = null;
    if (dropped) drawMarks(dropped.page);
    document.body.classList.toggle('tool-highlight', tool?.mode === 'highlight');
    document.body.classList.toggle('tool-erase', tool?.mode === 'erase');
    flip.getSettings().showPageCorners = !tool;
    if (tool) {
      const current = flip.getCurrentPageIndex();
      for (const page of [current, current - 1, current + 1]) {
        if (page >= 0 && page < pageCount) words.load(page, true);
      }
    }
  }

  // Highlighter and eraser: presses and moves are caught before the flip book's own.
  function wordUnder(event, layer, list) {
    if (event.target instanceof HTMLElement && event.target.classList.contains('word')) return Number(event.target.dataset.i);
    const rect = layer.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) return -1;
    const px = (event.clientX - rect.left) / rect.width;
    const py = (event.clientY - rect.top) / rect.height;
    return wordNear(list, px, py, rect.width / rect.height);
  }

  const wordLayerOf = (event) => (event.target instanceof Element ? event.target.closest('.words') : null);

  bookElement.addEventListener(
    'mousedown',
    (event) => {
      const layer = tool ? wordLayerOf(event) : null;
      if (!layer) return;
      event.stopPropagation();
      event.preventDefault();
      const page = Number(layer.dataset.page);
      const list = words.get(page);
      if (!list) {
        notice('Preparing the text of this page…');
        words.load(page, true).then((loaded) => {
          if (loaded?.length) notice('Ready. You can highlight now.');
        });
        return;
      }
      if (list.length === 0) {
        notice('Reading the text on this page…');
        words.loadManga(page).then(
          (found) => notice(found.length ? 'Ready. Click a bubble to highlight it.' : 'There is no text on this page.'),
          () => notice('The text on this page could not be read.'),
        );
        return;
      }
      const index = wordUnder(event, layer, list);
      if (index < 0) return;
      if (tool.mode === 'erase') {
        const hit = highlights.find((h) => h.page === page && h.start <= index && index <= h.end);
        if (!hit) return;
        highlights = highlights.filter((h) => h !== hit);
        drawMarks(page);
        host.post({ type: 'removeHighlight', id: hit.id });
        return;
      }
      selection = { page, start: index, end: index };
      drawMarks(page);
    },
    true,
  );

  bookElement.addEventListener(
    'mousemove',
    (event) => {
      if (!tool) return;
      event.stopPropagation();
      if (!selection) return;
      const layer = wordLayerOf(event);
      if (!layer || Number(layer.dataset.page) !== selection.page) return;
      const index = wordUnder(event, layer, words.get(selection.page) ?? []);
      if (index >= 0 && index !== selection.end) {
        selection.end = index;
        drawMarks(selection.page);
      }
    },
    true,
  );

  window.addEventListener('mouseup', () => {
    if (!selection || tool?.mode !== 'highlight') return;
    const { page } = selection;
    const start = Math.min(selection.start, selection.end);
    const end = Math.max(selection.start, selection.end);
    selection = null;
    const list = words.get(page) ?? [];
    const text = joinWords(list.slice(start, end + 1).map((box) => box[4]));
    const id = randomUUID();
    const rects = phraseRects(list, start, end, { round: true });
    highlights = highlights.filter((h) => h.page !== page || h.end < start || h.start > end);
    highlights.push({ id, page, start, end, rects, color: tool.color });
    drawMarks(page);
    host.post({ type: 'highlight', id, page, start, end, rects, text, color: tool.name });
    notice('Added to My Words');
  });

  new FlipKeysAndWheel({ window, keydown: (event) => host.keydown(event), flip, toolOn: () => Boolean(tool) });

  window.book = Object.freeze({
    next: () => flip.flipNext(),
    prev: () => flip.flipPrev(),
    goTo,
    setTool,
    setHighlights(list) {
      highlights = Array.isArray(list) ? list.map((h) => ({ ...h })) : [];
      // Pages without layers draw their marks when they are made.
      for (const page of pageLayers.keys()) drawMarks(page);
      for (const page of new Set(highlights.map((h) => h.page))) {
        if (words.get(page)?.length === 0) words.loadManga(page).catch(() => {});
      }
    },
    setTranslation(page, items) {
      if (!(Number.isInteger(page) && page >= 0 && page < pageCount)) return;
      if (items) translations.set(page, items);
      else translations.delete(page);
      const layer = pageLayers.get(page)?.translation;
      if (layer) drawTranslation(layer, items ?? null);
    },
    async setSpoken(range) {
      const previous = spoken;
      spoken = range ?? null;
      if (previous && previous.page !== spoken?.page) drawMarks(previous.page);
      if (!spoken) return;
      const current = spoken;
      if (!words.has(current.page) && !words.asked(current.page)) await words.load(current.page, false);
      if (spoken === current) drawMarks(current.page);
    },
    setSpokenTranslation(mark) {
      for (const word of document.querySelectorAll('.tw.spoken')) word.classList.remove('spoken');
      if (!mark) return;
      const layer = pageLayers.get(Number(mark.page))?.translation;
      for (const word of layer?.querySelectorAll(`.tw[data-i="${Number(mark.index)}"]`) ?? []) word.classList.add('spoken');
    },
    setTheme(theme) {
      document.documentElement.dataset.theme = theme === 'dark' ? 'dark' : 'light';
    },
  });

  // When the reader closes the frame, the page gives back its images and
  // pages at once, whenever the web view gets round to freeing the document.
  window.addEventListener('pagehide', () => {
    // Timers do not run once the frame is emptied, so the images' URLs are
    // revoked here rather than later.
    images.releaseAll();
    for (const page of [...pageLayers.keys()]) dropPage(page);
    translations.clear();
    stage.replaceChildren();
  });

  wrap.classList.add('ready');
  reportPage(flip.getCurrentPageIndex());
  host.post({ type: 'ready' });
}
