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
  wheelPause,
  wheelTurn,
  wordNear,
} from './book-geometry.js';
import { drawTranslation } from './translation-layer.js';
import { drawCurlShadowsSteadily } from './curl-shadow.js';
import { leaveHiddenPagesAlone } from './hidden-pages.js';
import { PageShelves, openShelvesWhereDrawn } from './page-shelves.js';
import { loadLazily } from './lazy-page-collection.js';
import { findFlipHost } from './flip-host.js';
import { joinWords } from '../text/cjk-text.js';
import { randomUUID } from '../core/random-id.js';

const spokenColor = 'rgba(43,108,225,.42)';
const noticeDuration = 2200;
/** A released image URL is revoked this long after, once no turn runs. */
const releaseDelay = 1000;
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

  /** page → word boxes, once known */
  const words = new Map();
  /** page → {promise, urgent} of the running or finished word request */
  const wordRequests = new Map();
  /** page → running or finished manga-word request */
  const mangaRequests = new Map();
  /** page → {side, request} of the running image request */
  const imageRequests = new Map();
  /** page → {side, url, decoded} of the image shown */
  const imagesShown = new Map();
  /** pages that can turn into view next */
  let near = new Set();
  /** pages whose word spans are drawn */
  const spansShown = new Set();
  /** long side in device pixels of the page images for the current page slot */
  let imageSide = 0;
  /** pages shown last, newest last */
  let recent = [];
  let kept = new Set();
  /** image requests not asked yet, in preload order */
  const imageQueue = [];
  let asking = false;
  /** pages whose words are read ahead, one at a time and never during a turn */
  const wordQueue = [];
  let askingWords = false;
  let turning = false;
  let highlights = [];
  let tool = null;
  let selection = null;
  let spoken = null;
  let waitingPage = null;
  let noticeTimer = 0;
  let wheelLockedUntil = 0;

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
    if (box.width > 0 && box.height > 0) imageSide = imageLongSide(pageSlot(box, pageSize), window.devicePixelRatio);
  }

  function notice(text) {
    toast.textContent = text;
    toast.classList.add('visible');
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => toast.classList.remove('visible'), noticeDuration);
  }

  // A URL is revoked only once no turn runs: the curl draws a turning page
  // from a copy of it, which loads the image again.
  function releaseLater(url) {
    setTimeout(function revoke() {
      if (flip.getState() === 'read') URL.revokeObjectURL(url);
      else setTimeout(revoke, releaseDelay);
    }, releaseDelay);
  }

  // The image of a page that can turn into view is decoded ahead, so that
  // painting it during a turn never waits (it is also marked for synchronous
  // decoding, so it is never painted blank).
  function decodeAhead(page) {
    const shown = imagesShown.get(page);
    if (!shown || shown.decoded || !near.has(page)) return;
    shown.decoded = true;
    layersOf(page).image.decode().catch(() => {
      shown.decoded = false;
    });
  }

  // Images are made for the page slot's size in device pixels. A new image
  // replaces the one shown once it has loaded, so a page never goes blank.
  // They are asked one at a time, and while a page turns only for the pages
  // that can turn into view next: rendering shares the thread that draws the
  // turn.
  function loadImage(page) {
    const side = imageSide;
    if (side === 0 || imagesShown.get(page)?.side === side) return;
    const waiting = imageRequests.get(page);
    if (waiting?.side !== side) imageRequests.set(page, { side });
    else if (waiting.request || imageQueue.includes(page)) return;
    imageQueue.push(page);
    askImages();
  }

  function askImages() {
    if (asking || imageQueue.length === 0 || (turning && !near.has(imageQueue[0]))) return;
    const page = imageQueue.shift();
    const entry = imageRequests.get(page);
    if (!entry || entry.request) {
      askImages();
      return;
    }
    asking = true;
    const { side } = entry;
    const request = Promise.resolve()
      .then(() => host.pageImage(page, side))
      .then(
        (blob) => {
          if (imageRequests.get(page)?.request !== request) return;
          imageRequests.delete(page);
          const url = URL.createObjectURL(blob);
          const before = imagesShown.get(page);
          layersOf(page).image.src = url;
          imagesShown.set(page, { side, url, decoded: false });
          if (before) releaseLater(before.url);
          decodeAhead(page);
        },
        () => {
          if (imageRequests.get(page)?.request === request) imageRequests.delete(page);
        },
      )
      .finally(() => {
        asking = false;
        askImages();
      });
    entry.request = request;
  }

  // A page far from the current one gives back its image and word spans; they
  // are made again when it comes near.
  function dropPage(page) {
    imageRequests.delete(page);
    const shown = imagesShown.get(page);
    if (shown) {
      imagesShown.delete(page);
      releaseLater(shown.url);
    }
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

  function setWords(page, list) {
    words.set(page, list);
    if (kept.has(page)) drawSpans(page);
    drawMarks(page);
  }

  const hasHighlight = (page) => highlights.some((h) => h.page === page);

  // A failed request is forgotten and the page's words stay unknown, so the
  // next need asks again; a failure never passes for a page without text.
  function loadWords(page, urgent) {
    const existing = wordRequests.get(page);
    if (existing && !(urgent && !words.has(page) && !existing.urgent)) return existing.promise;
    const promise = Promise.resolve()
      .then(() => host.words(page, urgent))
      .then(
        (list) => {
          if (!words.has(page)) {
            setWords(page, Array.isArray(list) ? list : []);
            if (words.get(page).length === 0 && hasHighlight(page)) loadMangaWords(page).catch(() => {});
          }
          return words.get(page);
        },
        () => {
          if (wordRequests.get(page)?.promise === promise) wordRequests.delete(page);
          return words.get(page);
        },
      );
    wordRequests.set(page, { promise, urgent });
    return promise;
  }

  // Reading a page's words measures every word on the thread that draws the
  // turn, so the words of pages near by wait for the page to lie still.
  function askWords() {
    if (askingWords || turning || wordQueue.length === 0) return;
    const page = wordQueue.shift();
    if (wordRequests.has(page)) {
      askWords();
      return;
    }
    askingWords = true;
    loadWords(page, false).finally(() => {
      askingWords = false;
      askWords();
    });
  }

  function loadMangaWords(page) {
    const existing = mangaRequests.get(page);
    if (existing) return existing;
    const request = Promise.resolve()
      .then(() => host.imageWords(page))
      .then(
        (list) => {
          if (Array.isArray(list) && list.length > 0 && !(words.get(page)?.length > 0)) setWords(page, list);
          return Array.isArray(list) ? list : [];
        },
        (error) => {
          mangaRequests.delete(page);
          throw error;
        },
      );
    mangaRequests.set(page, request);
    return request;
  }

  function preload(page) {
    // What is still to be asked is asked again in this page's order.
    imageQueue.length = 0;
    wordQueue.length = 0;
    kept = keptPages(page, recent, pageCount);
    near = new Set(preloadPages(page, pageCount).slice(0, decodedAhead));
    for (const p of [...imagesShown.keys(), ...imageRequests.keys(), ...spansShown, ...pageLayers.keys()]) if (!kept.has(p)) dropPage(p);
    for (const p of kept) layersOf(p);
    shelves.keepOpen(kept);
    for (const p of preloadPages(page, pageCount)) {
      loadImage(p);
      if (!wordRequests.has(p)) wordQueue.push(p);
    }
    askWords();
    for (const p of kept) {
      loadImage(p);
      decodeAhead(p);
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
    askImages();
    askWords();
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
        if (page >= 0 && page < pageCount) loadWords(page, true);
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
        loadWords(page, true).then((loaded) => {
          if (loaded?.length) notice('Ready. You can highlight now.');
        });
        return;
      }
      if (list.length === 0) {
        notice('Reading the text on this page…');
        loadMangaWords(page).then(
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

  window.addEventListener('keydown', (event) => {
    if (host.keydown(event) === true) event.preventDefault();
  });

  window.addEventListener(
    'wheel',
    (event) => {
      const now = performance.now();
      const direction = wheelTurn(event, { toolOn: Boolean(tool), now, lockedUntil: wheelLockedUntil });
      if (direction === 0) return;
      wheelLockedUntil = now + wheelPause;
      if (direction > 0) flip.flipNext();
      else flip.flipPrev();
    },
    { passive: true },
  );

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
        if (words.get(page)?.length === 0) loadMangaWords(page).catch(() => {});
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
      if (!words.has(current.page) && !wordRequests.has(current.page)) await loadWords(current.page, false);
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
    for (const { url } of imagesShown.values()) URL.revokeObjectURL(url);
    imagesShown.clear();
    for (const page of [...imageRequests.keys(), ...pageLayers.keys()]) dropPage(page);
    translations.clear();
    stage.replaceChildren();
  });

  wrap.classList.add('ready');
  reportPage(flip.getCurrentPageIndex());
  host.post({ type: 'ready' });
}
