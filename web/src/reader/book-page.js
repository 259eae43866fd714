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
  pageSlot,
  preloadPages,
} from './book-geometry.js';
import { drawCurlShadowsSteadily } from './curl-shadow.js';
import { clipCurlPagesByFrames } from './curl-clips.js';
import { leaveHiddenPagesAlone } from './hidden-pages.js';
import { PageShelves, openShelvesWhereDrawn } from './page-shelves.js';
import { loadLazily } from './lazy-page-collection.js';
import { PageImages } from './page-images.js';
import { FlipKeysAndWheel } from './flip-keys.js';
import { PageWords } from './page-words.js';
import { PageLayers } from './page-layers.js';
import { PageMarks } from './page-marks.js';
import { findFlipHost } from './flip-host.js';
import { pageShadowPicture } from './page-shadow-image.js';

const noticeDuration = 2200;
/** The longest the book box waits for its first page's picture before it fades in. */
const firstPictureWait = 1500;
const maxShadowOpacity = 0.45;

const host = findFlipHost(window);
if (host) start(host);

function start(host) {
  document.documentElement.dataset.theme = host.theme() === 'dark' ? 'dark' : 'light';
  // The pages' shadow as a picture drawn once per theme, never blurred again
  // while the pages are painted (page-shadow-image.js).
  const pageShadow = pageShadowPicture(document, '.page');
  pageShadow.update();
  const info = host.info;
  const pageCount = Math.max(1, Math.floor(info.pageCount));
  const pageSize = { width: info.width, height: info.height };
  const clamp = (page) => Math.min(Math.max(0, Math.floor(Number(page) || 0)), pageCount - 1);

  const stage = document.getElementById('stage');
  const wrap = document.getElementById('wrap');
  const bookElement = document.getElementById('book');
  const toast = document.getElementById('toast');

  /** pages shown last, newest last */
  let recent = [];
  let kept = new Set();
  let turning = false;
  let waitingPage = null;
  let noticeTimer = 0;

  // One bare element per page, held in shelves (page-shelves.js): those of
  // the pages first shown are made at once and the others in later tasks,
  // and a page gets its image and layers only when it comes near (layers.of)
  // and gives them back when it goes far (dropPage).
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
  const layers = new PageLayers({ elementOf: (index) => elementOf(index), onMade: (page) => marks.draw(page) });
  const images = new PageImages({
    pageImage: (page, side) => host.pageImage(page, side),
    imageOf: (page) => layers.of(page).image,
    isStill: () => flip.getState() === 'read',
    onNotice: (page, text) => layers.setNotice(page, text),
  });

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
    layers.drop(page);
  }

  const words = new PageWords({
    words: (page, urgent) => host.words(page, urgent),
    imageWords: (page) => host.imageWords(page),
    onWords(page) {
      if (kept.has(page)) layers.drawSpans(page, words.get(page));
      marks.draw(page);
    },
    hasHighlight: (page) => marks.hasHighlight(page),
  });
  const marks = new PageMarks({
    words,
    marksOf: (page) => layers.marksOf(page),
    layerPages: () => layers.pages(),
    post: (message) => host.post(message),
    notice,
    onTool(tool) {
      flip.getSettings().showPageCorners = !tool;
      if (!tool) return;
      const current = flip.getCurrentPageIndex();
      for (const page of [current, current - 1, current + 1]) {
        if (page >= 0 && page < pageCount) words.load(page, true);
      }
    },
  });

  function preload(page) {
    // What is still to be asked is asked again in this page's order.
    kept = keptPages(page, recent, pageCount);
    images.restart(new Set(preloadPages(page, pageCount).slice(0, decodedAhead)));
    for (const p of [...images.pages(), ...layers.held()]) if (!kept.has(p)) dropPage(p);
    for (const p of kept) layers.of(p);
    shelves.keepOpen(kept);
    for (const p of preloadPages(page, pageCount)) images.load(p);
    words.readAhead(preloadPages(page, pageCount));
    for (const p of kept) {
      images.load(p);
      images.decodeAhead(p);
      if (!layers.spansShown(p) && words.has(p)) layers.drawSpans(p, words.get(p));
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
    // The pages a soft turn draws are clipped by frames the compositor moves,
    // rather than by a clip path painted again in every frame.
    clipCurlPagesByFrames(flip.getRender(), {
      lend: (element) => shelves.lend(element),
      giveBack: (element) => shelves.giveBack(element),
      forget: (element) => shelves.forget(element),
    });
  } else {
    // A flip book of another make gets every page at once, out of the shelves.
    const elements = Array.from({ length: pageCount }, (_, index) => shelves.element(index));
    elementOf = (index) => elements[index];
    flip.updateFromHtml(elements);
  }
  drawCurlShadowsSteadily(flip.getRender(), maxShadowOpacity);
  leaveHiddenPagesAlone(flip.getRender());

  let stageArea = 0;
  // Watched from "ready" on (below), as a stage first seen then reports its page.
  const stageWatch = new ResizeObserver(() => {
    const width = stage.clientWidth;
    const height = stage.clientHeight;
    if (width === 0 || height === 0 || width * height === stageArea) return;
    stageArea = width * height;
    fitBook();
    flip.update();
    preload(flip.getCurrentPageIndex());
  });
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

  marks.catchMouse(bookElement, window);

  new FlipKeysAndWheel({ window, keydown: (event) => host.keydown(event), flip, toolOn: () => marks.toolOn });

  window.book = Object.freeze({
    next: () => flip.flipNext(),
    prev: () => flip.flipPrev(),
    goTo,
    setTool: (next) => marks.setTool(next),
    setHighlights: (list) => marks.setHighlights(list),
    setTranslation(page, items) {
      if (Number.isInteger(page) && page >= 0 && page < pageCount) layers.setTranslation(page, items);
    },
    setSpoken: (range) => marks.setSpoken(range),
    setSpokenTranslation: (mark) => layers.setSpokenTranslation(mark),
    setTheme(theme) {
      document.documentElement.dataset.theme = theme === 'dark' ? 'dark' : 'light';
      pageShadow.update();
    },
  });

  // When the reader closes the frame, the page gives back its images and
  // pages at once, whenever the web view gets round to freeing the document.
  window.addEventListener('pagehide', () => {
    // Timers do not run once the frame is emptied, so the images' URLs are
    // revoked here rather than later.
    images.releaseAll();
    layers.releaseAll();
    shelves.stop();
    stage.replaceChildren();
  });

  // The book box fades in with its first page drawn rather than as blank
  // paper the picture fills a moment later (the reader's spinner shows
  // meanwhile); a page slow to draw shows blank after firstPictureWait.
  const firstPicture = images.side > 0 ? images.settled(startPage) : Promise.resolve();
  const waited = new Promise((resolve) => setTimeout(resolve, firstPictureWait));
  Promise.race([firstPicture, waited]).then(() => {
    wrap.classList.add('ready');
    reportPage(flip.getCurrentPageIndex());
    host.post({ type: 'ready' });
    stageWatch.observe(stage);
  });
}
