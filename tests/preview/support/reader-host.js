// Runs in the host page of the book-page tests: plays the reader view's side
// of the frame protocol and records what the book page sends.
import { frameBook, makeFlipHost } from '/src/reader/flip-host.js';

window.posts = [];
window.calls = { pageImage: [], words: [], imageWords: [], keydown: [] };

function pageImage(index, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, width, height);
  context.fillStyle = '#333333';
  context.font = `${Math.round(height / 6)}px sans-serif`;
  context.textAlign = 'center';
  context.fillText(String(index + 1), width / 2, height / 2);
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.85));
}

function mountFrame(host) {
  window.flipHost = host;
  const frame = document.createElement('iframe');
  frame.title = 'Book';
  frame.src = '/reader.html';
  document.body.append(frame);
  window.frameBook = () => frameBook(frame.contentWindow);
  window.bookFrame = frame;
  return new Promise((resolve) => {
    window.onReady = resolve;
  });
}

function record(message) {
  window.posts.push(JSON.parse(JSON.stringify(message)));
  if (message.type === 'ready') window.onReady?.();
}

/**
 * A book of `pageCount` drawn pages of `width` × `height` points. `words`
 * maps a page to its word boxes (a page missing from it has none); a page in
 * `failingWords` fails its first word requests that many times.
 */
window.startFakeHost = (options) => {
  const { pageCount, width = 595, height = 842, initialPage = 0, words = {}, imageWords = {}, failingWords = {} } = options;
  let failuresLeft = { ...failingWords };
  window.setWordFailures = (next) => {
    failuresLeft = { ...next };
  };
  return mountFrame({
    info: { pageCount, width, height, initialPage },
    pageImage(page, longSide) {
      window.calls.pageImage.push([page, longSide]);
      return pageImage(page, 200, Math.round((200 * height) / width));
    },
    async words(page, urgent) {
      window.calls.words.push([page, urgent]);
      if (failuresLeft[page] > 0) {
        failuresLeft[page] -= 1;
        throw new Error('cancelled');
      }
      return words[page] ?? [];
    },
    async imageWords(page) {
      window.calls.imageWords.push(page);
      if (imageWords[page] === 'fail') throw new Error('manga reading failed');
      return imageWords[page] ?? [];
    },
    post: record,
    keydown(event) {
      window.calls.keydown.push(event.code);
      return event.code === 'KeyQ';
    },
    theme: () => options.theme ?? 'light',
  });
};

/** A real PDF (Base64) opened with the engine and shown through `makeFlipHost`. */
window.startPdfHost = async (base64, initialPage = 0) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const { loadPdf } = await import('/src/pdf/pdf-book.js');
  const book = await loadPdf(bytes);
  window.pdfBook = book;
  return mountFrame(
    makeFlipHost({
      book,
      initialPage,
      imageWords: async () => [],
      post: record,
      keydown: () => false,
      theme: () => 'light',
    }),
  );
};

/**
 * Pixel size of an image URL and, for each rectangle (fractions of the
 * image), the share of its pixels that are dark.
 */
window.imageDarkness = async (url, rects) => {
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
  const shares = rects.map(([x0, y0, x1, y1]) => {
    let dark = 0;
    let total = 0;
    for (let y = Math.floor(y0 * canvas.height); y < y1 * canvas.height; y += 1) {
      for (let x = Math.floor(x0 * canvas.width); x < x1 * canvas.width; x += 1) {
        const at = (y * canvas.width + x) * 4;
        if (data[at] + data[at + 1] + data[at + 2] < 300) dark += 1;
        total += 1;
      }
    }
    return dark / total;
  });
  return { width: canvas.width, height: canvas.height, shares };
};

/**
 * The reader view over a real PDF (Base64) with the library store in its
 * browser-preview back end, as the application controller opens a book.
 */
window.startReader = async (base64, { path = '/samples/book.pdf', requestPage } = {}) => {
  const [{ loadPdf }, { ReaderView }, { LibraryStore }] = await Promise.all([
    import('/src/pdf/pdf-book.js'),
    import('/src/reader/reader-view.js'),
    import('/src/library/library-store.js'),
  ]);
  const libraryStore = new LibraryStore();
  await libraryStore.load();
  if (requestPage !== undefined) libraryStore.requestPage(requestPage, path);
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const book = await loadPdf(bytes);
  window.appCalls = [];
  const app = {
    showLibrary: (section) => window.appCalls.push(['showLibrary', section ?? null]),
    handleKey: (event) => {
      window.appCalls.push(['key', event.code]);
      return false;
    },
    resolvedTheme: () => 'light',
  };
  const initialPage = Math.min(libraryStore.openingPage(path, book.pageCount), book.pageCount - 1);
  const root = document.getElementById('app') ?? document.body.appendChild(Object.assign(document.createElement('div'), { id: 'app' }));
  const reader = new ReaderView({ book, path, initialPage, app, library: libraryStore });
  reader.mount(root);
  reader.setTheme('light');
  await libraryStore.recordOpen(path, book);
  window.reader = reader;
  window.libraryStore = libraryStore;
};
