// The page shadow drawn once, as a picture. A blurred box shadow is blurred
// again whenever the web view paints the page, and while a page turns it
// paints the pages at rest under the curl in every frame: without a GPU the
// blur of the pages' shadows took most of each frame. Here the same shadows
// are blurred once into a small picture of a box's surroundings, which the
// pages wear as a border image laid outside their edges (its nine pieces
// stretched along the sides), so that a frame only copies it.

/**
 * One outer shadow of a box-shadow list.
 * @typedef {{x: number, y: number, blur: number, spread: number, color: string}} Shadow
 */

/** How far a blur reaches, in pixels, for a blur radius (CSS draws it to the radius). */
const reach = (shadow) => Math.ceil(shadow.blur + shadow.spread);

/**
 * Reads a box-shadow list of outer shadows (`x y [blur [spread]] colour`,
 * lengths in px). Returns null for anything else (inset shadows, other
 * units), which is then left to the web view to draw.
 * @param {string} text
 * @returns {Shadow[] | null}
 */
export function parseShadows(text) {
  const parts = splitTopLevel(text.trim(), ',');
  if (parts.length === 0 || parts[0] === '') return null;
  const shadows = [];
  for (const part of parts) {
    const words = splitTopLevel(part.trim(), ' ').filter(Boolean);
    const lengths = [];
    const colors = [];
    for (const word of words) {
      if (/^-?(\d+\.?\d*|\.\d+)(px)?$/.test(word)) {
        if (!/px$/.test(word) && Number(word) !== 0) return null;
        lengths.push(Number.parseFloat(word));
      } else if (word === 'inset') return null;
      else colors.push(word);
    }
    if (lengths.length < 2 || lengths.length > 4 || colors.length !== 1) return null;
    const [x, y, blur = 0, spread = 0] = lengths;
    if (blur < 0) return null;
    shadows.push({ x, y, blur, spread, color: colors[0] });
  }
  return shadows;
}

/** Splits on `separator` outside parentheses. */
function splitTopLevel(text, separator) {
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')') depth--;
    else if (text[i] === separator && depth === 0) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

/**
 * The layout of the picture for these shadows: how far they reach out of the
 * box on each side (the border image's outset), how far their changing part
 * reaches into it (so that the stretched middle of each side is the same all
 * along), and the picture's size with a box of `box` × `box` pixels in it.
 * @param {Shadow[]} shadows
 */
export function shadowLayout(shadows) {
  const out = { top: 0, right: 0, bottom: 0, left: 0 };
  let inward = 0;
  for (const shadow of shadows) {
    const r = reach(shadow);
    out.top = Math.max(out.top, r - shadow.y);
    out.bottom = Math.max(out.bottom, r + shadow.y);
    out.left = Math.max(out.left, r - shadow.x);
    out.right = Math.max(out.right, r + shadow.x);
    inward = Math.max(inward, r + Math.abs(shadow.x), r + Math.abs(shadow.y));
  }
  for (const side of Object.keys(out)) out[side] = Math.max(0, Math.ceil(out[side]));
  inward = Math.ceil(inward) + 2;
  // The box: its corners' changing parts and one even pixel between them.
  const box = 2 * inward + 2;
  return {
    outset: out,
    slice: {
      top: out.top + inward,
      right: out.right + inward,
      bottom: out.bottom + inward,
      left: out.left + inward,
    },
    box,
    width: out.left + box + out.right,
    height: out.top + box + out.bottom,
  };
}

/**
 * Draws the shadows of a box into a canvas as the web view would around it,
 * the box itself left clear (a box shadow is never drawn under its box).
 * @param {Shadow[]} shadows
 * @param {Document} doc
 * @returns {{url: string, layout: ReturnType<typeof shadowLayout>} | null}
 */
export function drawShadowImage(shadows, doc = document) {
  const layout = shadowLayout(shadows);
  const canvas = doc.createElement('canvas');
  canvas.width = layout.width;
  canvas.height = layout.height;
  // Kept on the processor: the picture is read back at once, and a GL canvas
  // would first bring up software GL where there is no GPU, compiling its
  // shaders for seconds before the book's first page can show.
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) return null;
  const { left, top } = layout.outset;
  // Each shadow is cast by a copy of the box drawn far off the canvas, so
  // that only its shadow lands on it.
  const away = layout.width + layout.height + 1000;
  for (const shadow of shadows) {
    context.save();
    context.shadowColor = shadow.color;
    context.shadowBlur = shadow.blur;
    context.shadowOffsetX = shadow.x + away;
    context.shadowOffsetY = shadow.y;
    context.fillStyle = '#000';
    const s = shadow.spread;
    context.fillRect(left - s - away, top - s, layout.box + 2 * s, layout.box + 2 * s);
    context.restore();
  }
  context.clearRect(left, top, layout.box, layout.box);
  return { url: canvas.toDataURL('image/png'), layout };
}

/**
 * The style that makes elements wear the picture instead of the box shadow.
 * @param {string} selector
 * @param {{url: string, layout: ReturnType<typeof shadowLayout>}} image
 */
export function shadowImageRule(selector, { url, layout }) {
  const px = (sides) => `${sides.top}px ${sides.right}px ${sides.bottom}px ${sides.left}px`;
  const { slice, outset } = layout;
  return (
    `${selector} { box-shadow: none; border-image-source: url("${url}"); ` +
    `border-image-slice: ${slice.top} ${slice.right} ${slice.bottom} ${slice.left}; ` +
    `border-image-width: ${px(slice)}; border-image-outset: ${px(outset)}; border-image-repeat: stretch; }`
  );
}

/**
 * Keeps the pages' shadow drawn as a picture of the current theme's
 * `--page-shadow`: call `update()` at start and whenever the theme changes.
 * @param {Document} doc
 * @param {string} selector the elements that wear the shadow
 */
export function pageShadowPicture(doc, selector) {
  const style = doc.createElement('style');
  doc.head.append(style);
  /** shadow text → its rule, so that a theme drawn once is never drawn again */
  const rules = new Map();
  return {
    update() {
      const text = getComputedStyle(doc.documentElement).getPropertyValue('--page-shadow').trim();
      if (!rules.has(text)) {
        const shadows = parseShadows(text);
        const image = shadows && drawShadowImage(shadows, doc);
        rules.set(text, image ? shadowImageRule(selector, image) : '');
      }
      style.textContent = rules.get(text);
    },
  };
}
