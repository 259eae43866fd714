// Installed into the reader's top page: records, inside the book frame, the
// key presses, the animation frames and the moments the page curl changes the
// pages' styles, so that a turn's start, end and frame rate can be read back.
(() => {
  const frame = document.querySelector('.book-frame');
  const doc = frame?.contentDocument;
  const win = doc?.defaultView;
  if (!win || !doc.querySelector('#book')) return false;
  if (win.__turnBench) return true;
  const bench = { keys: [], mutations: [], frames: [], ends: [] };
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
  const loop = (time) => {
    bench.frames.push(time);
    win.requestAnimationFrame(loop);
  };
  win.requestAnimationFrame(loop);
  return true;
})();
