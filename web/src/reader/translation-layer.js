// Drawing of a page's translation layer. The translation feature supplies the
// drawing of its items; until then a page's layer can only be emptied.

/**
 * Replaces the content of a page's translation layer.
 * @param {HTMLElement} layer the page's `trans` element
 * @param {unknown[] | null} items the page's translation items, or null to empty it
 */
export function drawTranslation(layer, items) {
  if (!items) layer.replaceChildren();
}
