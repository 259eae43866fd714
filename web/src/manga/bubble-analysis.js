// Studies the page around a text block before it is lettered: the paper and
// ink colours, whether the block sits in a closed speech bubble (a flood fill
// of paper-like pixels that does not leak out), how blocks that share one
// bubble divide it, and the painting over of the original text.

/**
 * How one block is erased and lettered. Pixels of the page.
 * @typedef {object} LetteringPlan
 * @property {number[]} paper the paper colour [r, g, b], 0–255
 * @property {number[]} ink the ink colour [r, g, b]
 * @property {{x0: number, y0: number, x1: number, y1: number}} frame the block in whole pixels, ends inclusive
 * @property {number} cs the block's character size
 * @property {{rows: Map<number, number[]>, top: number, bottom: number}} [bubble] the closed bubble
 *   around the block: per row the first and last column it covers
 * @property {number} [paperShare] without a bubble: the share of paper-like pixels around the block
 * @property {boolean} [plain] without a bubble: `paperShare` > 0.85
 * @property {{left: number, right: number, top: number, bottom: number}} [limits] where other
 *   blocks in the same bubble begin (set by `limitNeighbours`)
 */

/** Grey distance from the paper grey within which a pixel counts as paper. */
const paperTolerance = 42;
/** Grey distance from the paper grey beyond which a pixel counts as ink. */
const inkDistance = 90;

/**
 * A CSS colour text of an [r, g, b] colour (0–255, rounded) and an alpha.
 * @param {number[]} rgb
 * @param {number} [alpha]
 */
export function cssColor([r, g, b], alpha = 1) {
  return `rgba(${Math.round(r)}, ${Math.round(g)}, ${Math.round(b)}, ${alpha})`;
}

/**
 * Limits that leave the text area as it is.
 * @returns {{left: number, right: number, top: number, bottom: number}}
 */
export function unboundedLimits() {
  return { left: -Infinity, right: Infinity, top: -Infinity, bottom: Infinity };
}

function meanColor(sums, count) {
  const divisor = count || 1;
  return [sums[0] / divisor, sums[1] / divisor, sums[2] / divisor];
}

/**
 * The closed region of paper-like pixels around the frame, or null when the
 * fill reaches the edge of the search box (other than the page's own edge).
 * A breadth-first fill over the box; the loops are written out because a
 * fill over open paper visits most of the box's pixels.
 * @returns {null | {rows: Map<number, number[]>, top: number, bottom: number}}
 */
function fillBubble(page, frame, box, paperGray) {
  const { width: W, height: H, gray } = page;
  const low = paperGray - paperTolerance;
  const high = paperGray + paperTolerance;
  const boxWidth = box.x1 - box.x0 + 1;
  const boxHeight = box.y1 - box.y0 + 1;
  const marked = new Uint8Array(boxWidth * boxHeight);
  const queue = new Int32Array(boxWidth * boxHeight);
  const first = new Int32Array(boxHeight).fill(-1);
  const last = new Int32Array(boxHeight).fill(-1);
  // Box columns and rows whose pixels end the fill: the box's own edges
  // where they are not the page's.
  const leftStop = box.x0 > 0 ? 0 : -1;
  const topStop = box.y0 > 0 ? 0 : -1;
  const rightStop = box.x1 < W - 1 ? boxWidth - 1 : -1;
  const bottomStop = box.y1 < H - 1 ? boxHeight - 1 : -1;
  let head = 0;
  let tail = 0;
  const mark = (bx, by) => {
    const index = by * boxWidth + bx;
    marked[index] = 1;
    queue[tail++] = index;
    if (first[by] < 0 || bx < first[by]) first[by] = bx;
    if (bx > last[by]) last[by] = bx;
  };
  const paperAt = (bx, by) => {
    const value = gray[(box.y0 + by) * W + box.x0 + bx];
    return value >= low && value <= high;
  };
  for (let row = frame.y0; row <= frame.y1; row += 1) {
    for (let column = frame.x0; column <= frame.x1; column += 1) {
      if (paperAt(column - box.x0, row - box.y0)) mark(column - box.x0, row - box.y0);
    }
  }
  while (head < tail) {
    const index = queue[head++];
    const bx = index % boxWidth;
    const by = (index - bx) / boxWidth;
    if (bx === leftStop || by === topStop || bx === rightStop || by === bottomStop) return null;
    if (bx > 0 && !marked[index - 1] && paperAt(bx - 1, by)) mark(bx - 1, by);
    if (bx < boxWidth - 1 && !marked[index + 1] && paperAt(bx + 1, by)) mark(bx + 1, by);
    if (by > 0 && !marked[index - boxWidth] && paperAt(bx, by - 1)) mark(bx, by - 1);
    if (by < boxHeight - 1 && !marked[index + boxWidth] && paperAt(bx, by + 1)) mark(bx, by + 1);
  }
  const rows = new Map();
  let top = -1;
  let bottom = -1;
  for (let by = 0; by < boxHeight; by += 1) {
    if (first[by] < 0) continue;
    rows.set(box.y0 + by, [box.x0 + first[by], box.x0 + last[by]]);
    if (top < 0) top = box.y0 + by;
    bottom = box.y0 + by;
  }
  return rows.size > 0 ? { rows, top, bottom } : null;
}

/**
 * The lettering plan of one block: paper and ink colours, the frame in whole
 * pixels, and either the speech bubble it sits in or how much of its ring is
 * paper.
 * @param {{width: number, height: number, gray: Uint8Array, rgba: Uint8ClampedArray}} page
 * @param {{x: number, y: number, w: number, h: number, charSize: number}} block pixels
 * @returns {LetteringPlan}
 */
export function analyzeLettering(page, block) {
  const { width: W, height: H, gray, rgba } = page;
  const cs = block.charSize;
  const clampX = (v) => Math.min(W - 1, Math.max(0, Math.round(v)));
  const clampY = (v) => Math.min(H - 1, Math.max(0, Math.round(v)));
  const frame = {
    x0: clampX(block.x),
    y0: clampY(block.y),
    x1: clampX(block.x + block.w),
    y1: clampY(block.y + block.h),
  };
  const margin = 0.3 * cs;
  const ring = {
    x0: clampX(frame.x0 - margin),
    y0: clampY(frame.y0 - margin),
    x1: clampX(frame.x1 + margin),
    y1: clampY(frame.y1 + margin),
  };

  const bins = new Array(16).fill(0);
  for (let row = ring.y0; row <= ring.y1; row += 1) {
    for (let column = ring.x0; column <= ring.x1; column += 1) bins[gray[row * W + column] >> 4] += 1;
  }
  let paperBin = 0;
  for (let bin = 1; bin < 16; bin += 1) if (bins[bin] > bins[paperBin]) paperBin = bin;
  const paperSums = [0, 0, 0];
  let paperGray = 0;
  for (let row = ring.y0; row <= ring.y1; row += 1) {
    for (let column = ring.x0; column <= ring.x1; column += 1) {
      const index = row * W + column;
      if (gray[index] >> 4 !== paperBin) continue;
      paperSums[0] += rgba[index * 4];
      paperSums[1] += rgba[index * 4 + 1];
      paperSums[2] += rgba[index * 4 + 2];
      paperGray += gray[index];
    }
  }
  const paper = meanColor(paperSums, bins[paperBin]);
  const P = paperGray / (bins[paperBin] || 1);

  const inkSums = [0, 0, 0];
  let inkCount = 0;
  for (let row = frame.y0; row <= frame.y1; row += 1) {
    for (let column = frame.x0; column <= frame.x1; column += 1) {
      const index = row * W + column;
      if (Math.abs(gray[index] - P) <= inkDistance) continue;
      inkSums[0] += rgba[index * 4];
      inkSums[1] += rgba[index * 4 + 1];
      inkSums[2] += rgba[index * 4 + 2];
      inkCount += 1;
    }
  }
  let ink;
  if (inkCount > 10) ink = meanColor(inkSums, inkCount);
  else ink = P > 128 ? [20, 20, 20] : [245, 245, 245];

  const plan = { paper, ink, frame, cs };
  const isPaper = (index) => Math.abs(gray[index] - P) <= paperTolerance;
  const reach = Math.max(block.w, block.h) * 1.3 + 4 * cs;
  const box = {
    x0: clampX(frame.x0 - reach),
    y0: clampY(frame.y0 - reach),
    x1: clampX(frame.x1 + reach),
    y1: clampY(frame.y1 + reach),
  };
  const region = fillBubble(page, frame, box, P);
  if (region) {
    let least = Infinity;
    let greatest = -Infinity;
    for (const [start, end] of region.rows.values()) {
      least = Math.min(least, start);
      greatest = Math.max(greatest, end);
    }
    const tooLarge = greatest - least > 0.6 * W && region.bottom - region.top > 0.3 * H;
    const surrounds = region.top <= frame.y0 + 0.5 * cs && region.bottom >= frame.y1 - 0.5 * cs;
    if (!tooLarge && surrounds) {
      plan.bubble = region;
      return plan;
    }
  }

  let outside = 0;
  let paperLike = 0;
  for (let row = ring.y0; row <= ring.y1; row += 1) {
    for (let column = ring.x0; column <= ring.x1; column += 1) {
      if (row >= frame.y0 && row <= frame.y1 && column >= frame.x0 && column <= frame.x1) continue;
      outside += 1;
      if (isPaper(row * W + column)) paperLike += 1;
    }
  }
  plan.paperShare = outside > 0 ? paperLike / outside : 0;
  plan.plain = plan.paperShare > 0.85;
  return plan;
}

/**
 * Divides a bubble between the blocks that share it: each bubble plan gets
 * `limits` halfway towards every other block whose centre lies in its bubble.
 * @param {object[]} plans
 * @param {boolean[]} skip plans that are neither erased nor lettered
 */
export function limitNeighbours(plans, skip) {
  plans.forEach((plan, index) => {
    if (!plan.bubble || skip[index]) return;
    const limits = unboundedLimits();
    const a = plan.frame;
    plans.forEach((other, otherIndex) => {
      if (otherIndex === index || skip[otherIndex]) return;
      const c = other.frame;
      const span = plan.bubble.rows.get(Math.round((c.y0 + c.y1) / 2));
      const middle = (c.x0 + c.x1) / 2;
      if (!span || middle < span[0] || middle > span[1]) return;
      const vertical = Math.max(c.y0 - a.y1, a.y0 - c.y1);
      const horizontal = Math.max(c.x0 - a.x1, a.x0 - c.x1);
      if (vertical < 0 && horizontal < 0) return;
      if (vertical >= horizontal) {
        if (c.y0 >= a.y1) limits.bottom = Math.min(limits.bottom, (a.y1 + c.y0) / 2);
        else limits.top = Math.max(limits.top, (c.y1 + a.y0) / 2);
      } else if (c.x0 >= a.x1) {
        limits.right = Math.min(limits.right, (a.x1 + c.x0) / 2);
      } else {
        limits.left = Math.max(limits.left, (c.x1 + a.x0) / 2);
      }
    });
    plan.limits = limits;
  });
}

/**
 * Paints the block's text over with the paper colour: inside a bubble only
 * the bubble's inside near the text (so its outline stays), elsewhere a
 * rectangle around the text, rounded unless the block sits on plain paper.
 * @param {{context: CanvasRenderingContext2D}} page
 * @param {object} plan
 */
export function eraseText(page, plan) {
  const { context } = page;
  const { x0, y0, x1, y1 } = plan.frame;
  const { cs } = plan;
  context.fillStyle = cssColor(plan.paper);
  if (plan.bubble) {
    const reach = 0.8 * cs;
    for (let row = Math.floor(y0 - reach); row <= Math.ceil(y1 + reach); row += 1) {
      const span = plan.bubble.rows.get(row);
      if (!span) continue;
      const start = Math.max(span[0], x0 - reach);
      const end = Math.min(span[1], x1 + reach);
      const width = end - start + 1;
      if (width > 0) context.fillRect(start, row, width, 1);
    }
    return;
  }
  const r = Math.max(2, 0.18 * cs);
  const rect = [x0 - r, y0 - r, x1 - x0 + 2 * r, y1 - y0 + 2 * r];
  if (plan.plain) {
    context.fillRect(...rect);
  } else {
    context.beginPath();
    context.roundRect(...rect, 0.35 * cs);
    context.fill();
  }
}
