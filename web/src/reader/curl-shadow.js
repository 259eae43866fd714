// The soft page curl's two shadows, drawn so that a turn never repaints them.
// The flip book's own drawing gives each shadow a new size and a new gradient
// every frame, so the web view paints both again (two strips twice the page's
// height) in every frame of a turn. Here each shadow keeps one size and one
// gradient for the whole turn: its width follows the turn through a scale,
// its strength through its opacity, and only those, its place and its clip
// change from frame to frame, none of which needs a new picture of it.

const forward = 0;
/** Narrower than this the shadow is hidden rather than scaled towards zero. */
const thinnest = 0.5;
/**
 * Both strips reach this far (in pixels) across the fold line onto the other
 * side's strip: where their smoothed edges meet exactly, a light seam shows.
 */
const seamOverlap = 0.5;

/**
 * 2-D affine transforms as CSS `matrix()` takes them: [a, b, c, d, e, f]
 * maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
 * @typedef {[number, number, number, number, number, number]} Affine
 */

/** @returns {Affine} m·n, n applied first */
export function multiply(m, n) {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

/** @returns {Affine} */
export function invert([a, b, c, d, e, f]) {
  const det = a * d - b * c;
  return [d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det];
}

/**
 * Where a shadow strip's own box goes on the book: its pivot, (pivotX, 100)
 * in the box, onto `start`, the box turned by `angle` and stretched across
 * by `scale` about it.
 * @returns {Affine}
 */
export function stripPlace(start, angle, scale, pivotX) {
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  return [cos * scale, sin * scale, -sin, cos, start.x - cos * scale * pivotX + sin * 100, start.y - sin * scale * pivotX - cos * 100];
}

/** `start` moved `distance` pixels along the strip's across-axis. */
const along = (start, angle, distance) => ({ x: start.x + Math.cos(angle) * distance, y: start.y + Math.sin(angle) * distance });

/**
 * The transform that puts a `width` × `height` box onto a rectangle of the
 * book given by three of its corners (mirrored when they run the other way).
 * @returns {Affine}
 */
export function boxOnto(topLeft, topRight, bottomLeft, width, height) {
  return [
    (topRight.x - topLeft.x) / width,
    (topRight.y - topLeft.y) / width,
    (bottomLeft.x - topLeft.x) / height,
    (bottomLeft.y - topLeft.y) / height,
    topLeft.x,
    topLeft.y,
  ];
}

const css = (m) => `matrix(${m.map((v) => (Math.abs(v) < 1e-9 ? 0 : v)).join(', ')})`;

/**
 * One shadow strip inside a clipping frame of its own. The strip's look is
 * written when its box or direction changes (or after the flip book has
 * hidden it); a frame moves only the clip frame, the strip and its opacity.
 * @param {HTMLElement} element the flip book's shadow element
 */
function clippedStrip(element) {
  const frame = element.ownerDocument.createElement('div');
  frame.style.cssText = 'position: absolute; left: 0; top: 0; overflow: hidden; pointer-events: none; transform-origin: 0 0;';
  element.before(frame);
  frame.append(element);
  let steady = '';
  return {
    draw({ width, height, background, zIndex, frameBox, frameOnBook, place, opacity }) {
      const key = `${width}|${height}|${background}|${zIndex}|${frameBox.width}|${frameBox.height}`;
      if (key !== steady || element.style.display !== 'block') {
        steady = key;
        frame.style.zIndex = String(zIndex);
        frame.style.width = `${frameBox.width}px`;
        frame.style.height = `${frameBox.height}px`;
        element.style.cssText =
          `display: block; left: 0; top: 0; width: ${width}px; height: ${height}px; background: ${background};` +
          'transform-origin: 0 0; will-change: transform, opacity;';
      }
      frame.style.transform = css(frameOnBook);
      element.style.transform = css(multiply(invert(frameOnBook), place));
      element.style.opacity = String(opacity);
    },
    hide() {
      if (element.style.display === 'none') return;
      element.style.cssText = 'display: none';
      steady = '';
    },
  };
}

/**
 * Replaces the soft-curl shadow drawing of the flip book's HTML renderer.
 * The shadows look as before, but for the light band inside the turning
 * page's shadow, which keeps its share of the shadow's strength through the
 * turn.
 * @param {object} render the flip book's renderer (`PageFlip.getRender()`)
 * @param {number} maxOpacity the flip book's `maxShadowOpacity`
 * @returns {boolean} false when the renderer is not one this knows
 */
export function drawCurlShadowsSteadily(render, maxOpacity) {
  if (!render?.outerShadow || !render.innerShadow || typeof render.drawOuterShadow !== 'function') return false;
  const outer = clippedStrip(render.outerShadow);
  const inner = clippedStrip(render.innerShadow);
  const band = Math.min(1, 0.05 / Math.max(maxOpacity, 0.05));

  // What both shadows share in a frame, or null when there is nothing to draw.
  function frame() {
    const { shadow } = render;
    const rect = render.getRect();
    if (!shadow || !rect || shadow.width < thinnest) return null;
    const full = (rect.pageWidth * 3) / 4;
    return {
      shadow,
      rect,
      full,
      scale: shadow.width / full,
      back: render.getDirection() !== forward,
      start: render.convertToGlobal(shadow.pos),
      angle: shadow.angle + (3 * Math.PI) / 2,
      zIndex: render.getSettings().startZIndex + 10,
    };
  }

  // The page under the turning one, where the shadow falls.
  render.drawOuterShadow = function drawOuterShadow() {
    const f = frame();
    if (!f) return outer.hide();
    const { rect, full, scale, back, start, angle } = f;
    const [a, b] = [render.convertToGlobal({ x: 0, y: 0 }), render.convertToGlobal({ x: rect.pageWidth, y: 0 })];
    const left = Math.min(a.x, b.x);
    outer.draw({
      width: full,
      height: rect.height * 2,
      background: `linear-gradient(${back ? 'to left' : 'to right'}, rgba(0, 0, 0, 1), rgba(0, 0, 0, 0))`,
      zIndex: f.zIndex,
      frameBox: { width: rect.pageWidth, height: rect.height },
      frameOnBook: [1, 0, 0, 1, left, a.y],
      place: stripPlace(along(start, angle, back ? seamOverlap : -seamOverlap), angle, scale, back ? full : 0),
      opacity: f.shadow.opacity,
    });
  };

  // The turning page itself, along its fold.
  render.drawInnerShadow = function drawInnerShadow() {
    const f = frame();
    const corners = render.pageRect ? render.convertRectToGlobal(render.pageRect) : null;
    if (!f || !corners) return inner.hide();
    const { rect, full, scale, back, start, angle } = f;
    const width = (full * 3) / 4;
    inner.draw({
      width,
      height: rect.height * 2,
      background: `linear-gradient(${back ? 'to right' : 'to left'}, rgba(0, 0, 0, 1) 5%, rgba(0, 0, 0, ${band}) 15%, rgba(0, 0, 0, 1) 35%, rgba(0, 0, 0, 0) 100%)`,
      zIndex: f.zIndex,
      frameBox: { width: rect.pageWidth, height: rect.height },
      frameOnBook: boxOnto(corners.topLeft, corners.topRight, corners.bottomLeft, rect.pageWidth, rect.height),
      place: stripPlace(along(start, angle, back ? -seamOverlap : seamOverlap), angle, scale, back ? 0 : width),
      opacity: f.shadow.opacity,
    });
  };
  return true;
}
