// The flip book hides every page not on show at the start of each frame of a
// turn by writing its style again, so a turn of a 500-page book rewrote 500
// styles, and the web view recomputed them, in every frame. Here a page that
// is already hidden is left as it is.

/**
 * Replaces the frame-start clearing of the flip book's HTML renderer.
 * @param {object} render the flip book's renderer (`PageFlip.getRender()`)
 * @returns {boolean} false when the renderer is not one this knows
 */
export function leaveHiddenPagesAlone(render) {
  if (typeof render?.clear !== 'function' || typeof render.app?.getPageCollection !== 'function') return false;
  render.clear = function clear() {
    const shown = new Set([this.leftPage, this.rightPage, this.flippingPage, this.bottomPage]);
    for (const page of this.app.getPageCollection().getPages()) {
      const { style } = page.getElement();
      if (!shown.has(page) && (style.display !== 'none' || style.length !== 1)) style.cssText = 'display: none';
      if (page.getTemporaryCopy() !== this.flippingPage) page.hideTemporaryCopy();
    }
  };
  return true;
}
