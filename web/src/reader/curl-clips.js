// The clip of the pages a soft turn draws: the turning page and the page
// under it. The flip book's HTML renderer clips each with a clip-path polygon
// that it writes anew in every frame, and a new clip path makes the web view
// paint the whole page again (and, for the page under the turning one, which
// it moves without a 3-D transform, the whole book around it) in every frame
// of a turn. Here the same polygon is cut by frames instead: each edge of it
// that is not an edge of the page itself becomes the edge of a frame with
// overflow hidden, turned to lie along it, and the page sits in the innermost
// frame. A frame only moves the page, its frames and their turn, so a turn
// paints each page once and the compositor does the clipping.
import { invert, multiply } from './curl-shadow.js';

const back = 1;
/** Frames in a page's chain: the polygons of a turn have at most two edges inside the page. */
const chainLength = 3;
/** A polygon point this close (in pixels) to a side of the page lies on it. */
const onSide = 1;
/** How far (in pixels) a frame's sides other than its cutting one lie outside the page. */
const margin = 2;

/** @typedef {import('./curl-shadow.js').Affine} Affine */

/**
 * The flip book's clip polygon of a page in the page's own coordinates, as
 * its renderer works it out.
 * @param {{x: number, y: number}[]} area the page's clip area (points may be null)
 * @param {{x: number, y: number}} position the page's position in the turn's coordinates
 * @param {number} angle the page's rotation
 * @param {boolean} backward the turn runs backwards
 */
export function polygonOnPage(area, position, angle, backward) {
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  return area.filter(Boolean).map((p) => {
    const x = backward ? position.x - p.x : p.x - position.x;
    const y = p.y - position.y;
    return { x: x * cos + y * sin, y: y * cos - x * sin };
  });
}

/**
 * The frames that cut `polygon` out of a `width` × `height` page: one for
 * each edge that does not lie on a side of the page, as the transform from
 * the frame's box to the page's coordinates and the box's size. The page's
 * own box cuts along the other edges. Null when the polygon is not one such
 * frames can cut (not convex, or more edges inside than a chain holds).
 * @param {{x: number, y: number}[]} polygon
 * @param {number} width
 * @param {number} height
 * @returns {{onPage: Affine, width: number, height: number}[] | null}
 */
export function framesFor(polygon, width, height) {
  const points = polygon.filter((p, i) => {
    const next = polygon[(i + 1) % polygon.length];
    return Math.hypot(next.x - p.x, next.y - p.y) > 0.01;
  });
  if (points.length < 3) return null;
  const centre = {
    x: points.reduce((sum, p) => sum + p.x, 0) / points.length,
    y: points.reduce((sum, p) => sum + p.y, 0) / points.length,
  };
  const side = (a, b) =>
    [
      (p) => Math.abs(p.x) < onSide,
      (p) => Math.abs(p.x - width) < onSide,
      (p) => Math.abs(p.y) < onSide,
      (p) => Math.abs(p.y - height) < onSide,
    ].some((on) => on(a) && on(b));
  const frames = [];
  for (let i = 0; i < points.length; i++) {
    const a = points[i];
    const b = points[(i + 1) % points.length];
    if (side(a, b)) continue;
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    const u = { x: (b.x - a.x) / length, y: (b.y - a.y) / length };
    let n = { x: -u.y, y: u.x };
    const inside = (centre.x - a.x) * n.x + (centre.y - a.y) * n.y;
    if (Math.abs(inside) < 1e-6) return null;
    if (inside < 0) n = { x: -n.x, y: -n.y };
    // The polygon must lie on the inner side of every edge.
    if (points.some((p) => (p.x - a.x) * n.x + (p.y - a.y) * n.y < -onSide)) return null;
    // The frame reaches just past the polygon on the inner side of the edge
    // (its other sides never cut into it): the compositor fills no more
    // than that to clip with it, nor composes the window again beyond it.
    const along = points.map((c) => (c.x - a.x) * u.x + (c.y - a.y) * u.y);
    const across = points.map((c) => (c.x - a.x) * n.x + (c.y - a.y) * n.y);
    const from = Math.min(...along) - margin;
    frames.push({
      onPage: [u.x, u.y, n.x, n.y, a.x + from * u.x, a.y + from * u.y],
      width: Math.max(...along) + margin - from,
      height: Math.max(0, Math.max(...across) + margin),
    });
  }
  return frames.length <= chainLength ? frames : null;
}

/** A frame that cuts nothing: it does not clip at all. */
const openFrame = { onPage: [1, 0, 0, 1, 0, 0], width: 0, height: 0, open: true };

const css = (m) => `matrix(${m.map((v) => (Math.abs(v) < 1e-9 ? 0 : v)).join(', ')})`;

/**
 * A chain of nested frames in the flip book's block, the page placed in the
 * innermost one while it is lent.
 * @param {Document} doc
 */
function frameChain(doc) {
  const frames = Array.from({ length: chainLength }, () => {
    const frame = doc.createElement('div');
    frame.className = 'curl-clip';
    frame.style.cssText = 'position: absolute; left: 0; top: 0; overflow: hidden; transform-origin: 0 0; will-change: transform;';
    return frame;
  });
  for (let i = 1; i < chainLength; i++) frames[i - 1].append(frames[i]);
  const outer = frames[0];
  const inner = frames.at(-1);
  const sizes = frames.map(() => '');
  return {
    outer,
    inner,
    /**
     * @param {Affine} pageOnBook
     * @param {{onPage: Affine, width: number, height: number}[]} cuts exactly `chainLength`
     */
    place(pageOnBook, cuts) {
      let before = null;
      cuts.forEach((cut, i) => {
        const size = `${cut.width}|${cut.height}|${Boolean(cut.open)}`;
        if (sizes[i] !== size) {
          sizes[i] = size;
          frames[i].style.width = `${cut.width}px`;
          frames[i].style.height = `${cut.height}px`;
          frames[i].style.overflow = cut.open ? 'visible' : 'hidden';
        }
        frames[i].style.transform = css(before ? multiply(invert(before), cut.onPage) : multiply(pageOnBook, cut.onPage));
        before = cut.onPage;
      });
      return invert(before);
    },
  };
}

/**
 * Replaces the soft-page drawing of the flip book's HTML pages by one that
 * cuts the turning page and the page under it with frames. A page drawn so
 * is lent out of its place (`lend` puts something in its place and says
 * whether it did) and given back (`giveBack`) in the first frame that does
 * not draw it so; `forget` is told of a page that the flip book removed
 * while it was lent (a copy of a page made for the curl).
 * @param {object} render the flip book's renderer (`PageFlip.getRender()`)
 * @param {object} places
 * @param {(element: HTMLElement) => void} places.lend
 * @param {(element: HTMLElement) => void} places.giveBack
 * @param {(element: HTMLElement) => void} places.forget
 * @returns {boolean} false when the renderer is not one this knows
 */
export function clipCurlPagesByFrames(render, { lend, giveBack, forget }) {
  const pages = render?.app?.getPageCollection?.().getPages?.();
  const kind = Array.isArray(pages) ? Object.getPrototypeOf(pages[0] ?? {}) : null;
  const block = render?.element;
  if (typeof kind?.drawSoft !== 'function' || typeof render.drawFrame !== 'function' || !block?.ownerDocument) return false;
  const doc = block.ownerDocument;
  // A page's word layer (invisible spans for the highlighter, which a turn
  // never uses) is left out while the page is lent, so that moving the page
  // into its frames does not lay out every word of it again.
  const style = doc.createElement('style');
  style.textContent = '.curl-clip .words { display: none; }';
  doc.head.append(style);
  /** page element → its chain, while it is lent */
  const lent = new Map();
  /** chains not in use */
  const free = [];
  /** pages drawn in frames in the current frame */
  const drawn = new Set();

  function takeBack(element) {
    const chain = lent.get(element);
    if (!chain) return;
    lent.delete(element);
    if (element.parentElement === chain.inner) giveBack(element);
    else forget(element);
    chain.outer.style.display = 'none';
    free.push(chain);
  }

  function chainOf(element) {
    let chain = lent.get(element);
    if (chain) return chain;
    chain = free.pop() ?? frameChain(doc);
    chain.outer.style.display = 'block';
    if (!chain.outer.isConnected) block.append(chain.outer);
    lend(element);
    chain.inner.append(element);
    lent.set(element, chain);
    return chain;
  }

  const drawSoft = kind.drawSoft;
  kind.drawSoft = function drawSoftInFrames(position, commonStyle) {
    const element = this.getElement();
    const rect = this.render.getRect();
    const { pageWidth, height } = rect;
    const { angle } = this.state;
    const polygon = polygonOnPage(this.state.area, this.state.position, angle, this.render.getDirection() === back);
    const cuts = framesFor(polygon, pageWidth, height);
    if (!cuts) {
      takeBack(element);
      return drawSoft.call(this, position, commonStyle);
    }
    while (cuts.length < chainLength) cuts.unshift(openFrame);
    const zIndex = element.style.zIndex;
    const chain = chainOf(element);
    drawn.add(element);
    chain.outer.style.zIndex = zIndex;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    const inFrame = chain.place([cos, sin, -sin, cos, position.x, position.y], cuts);
    // The page's own shadow lies outside its box, where the polygon never
    // reaches: it is left out, as the polygon left it out.
    element.style.cssText =
      commonStyle +
      `transform-origin: 0 0; transform: ${css(inFrame)}; will-change: transform; border-image: none; box-shadow: none;`;
  };

  const drawFrame = render.drawFrame;
  render.drawFrame = function drawFrameWithFrames(...args) {
    drawn.clear();
    const result = drawFrame.apply(this, args);
    for (const element of [...lent.keys()]) if (!drawn.has(element)) takeBack(element);
    return result;
  };
  return true;
}
