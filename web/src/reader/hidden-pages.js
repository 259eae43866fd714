// The flip book hides every page not on show at the start of each frame of a
// turn by writing its style again, so a turn of a 500-page book rewrote 500
// styles, and the web view recomputed them, in every frame; a book of many
// thousand pages spent the frame in that loop alone. Here only the pages that
// were on show in the frame before are hidden, and only the pages that made a
// copy of themselves for the curl are asked to put it away.

/**
 * Replaces the frame-start clearing of the flip book's HTML renderer.
 * @param {object} render the flip book's renderer (`PageFlip.getRender()`)
 * @returns {boolean} false when the renderer is not one this knows
 */
export function leaveHiddenPagesAlone(render) {
  if (typeof render?.clear !== 'function' || typeof render.app?.getPageCollection !== 'function') return false;
  const pages = render.app.getPageCollection().getPages();
  if (!Array.isArray(pages)) return false;
  const kind = Object.getPrototypeOf(pages[0] ?? {});
  if (typeof kind?.newTemporaryCopy !== 'function') return false;

  // This is put in place as the book is loaded, before any turn: only the
  // pages the renderer shows can have been drawn, and none holds a copy.
  /** pages that may be on show: those drawn in the last frame */
  let drawn = new Set([render.leftPage, render.rightPage, render.flippingPage, render.bottomPage].filter(Boolean));
  /** pages that hold a copy of themselves for the curl */
  const copied = new Set();
  const makeCopy = kind.newTemporaryCopy;
  kind.newTemporaryCopy = function newTemporaryCopy(...args) {
    copied.add(this);
    return makeCopy.apply(this, args);
  };

  render.clear = function clear() {
    const shown = new Set([this.leftPage, this.rightPage, this.flippingPage, this.bottomPage].filter(Boolean));
    for (const page of drawn) {
      if (shown.has(page)) continue;
      const { style } = page.getElement();
      if (style.display !== 'none' || style.length !== 1) style.cssText = 'display: none';
    }
    drawn = shown;
    for (const page of copied) {
      if (page.getTemporaryCopy() === this.flippingPage) continue;
      page.hideTemporaryCopy();
      copied.delete(page);
    }
  };
  return true;
}
