// Installed into the reader's top page: records, inside the book frame, the
// key presses, the animation frames and the moments the page curl changes the
// pages' styles, so that a turn's start, end and frame rate can be read back,
// and the frames in which a page on show had no picture (blank).
(() => {
  const frame = document.querySelector('.book-frame');
  const doc = frame?.contentDocument;
  const win = doc?.defaultView;
  if (!win || !doc.querySelector('#book')) return false;
  if (win.__turnBench) return true;
  const bench = { keys: [], mutations: [], frames: [], ends: [], blanks: [] };
  win.__turnBench = bench;
  doc.addEventListener('keydown', (event) => bench.keys.push(event.timeStamp), true);
  new win.MutationObserver((records) => {
    const now = win.performance.now();
    for (let i = 0; i < records.length; i++) bench.mutations.push(now);
  }).observe(doc.querySelector('#book'), { attributes: true, subtree: true, attributeFilter: ['style', 'class'] });
  // A turn ends when the reader hears of the new page: its label changes.
  const toolbar = document.querySelector('.reader-toolbar');
  let label = toolbar.querySelector('[data-action="goto"]')?.textContent;
  new MutationObserver(() => {
    const now = win.performance.now();
    const current = toolbar.querySelector('[data-action="goto"]')?.textContent;
    if (current !== label) bench.ends.push(now);
    label = current;
  }).observe(toolbar, { childList: true, subtree: true, characterData: true });
  const shown = (element) => element.style.display !== 'none' && element.style.cssText !== '';
  const blank = () =>
    [...doc.querySelectorAll('#book .page')].some((page) => {
      if (!shown(page)) return false;
      const image = page.querySelector('img');
      return !image || !image.complete || image.naturalWidth === 0;
    });
  const loop = (time) => {
    bench.frames.push(time);
    if (blank()) bench.blanks.push(time);
    win.requestAnimationFrame(loop);
  };
  win.requestAnimationFrame(loop);
  return true;
})();
