import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { drawCurlShadowsSteadily, multiply } from '../../../web/src/reader/curl-shadow.js';

const forward = 0;
const back = 1;
const book = { left: 40, top: 20, width: 1000, height: 700, pageWidth: 500 };

/** A renderer of the flip book's shape, with its coordinate rules, over a jsdom book. */
function fakeRender(direction, shadow, pageRect) {
  const { document } = new JSDOM('<div id="block"><div class="outer"></div><div class="inner"></div></div>').window;
  const convertToGlobal = (pos) => ({
    x: direction === forward ? pos.x + book.left + book.width / 2 : book.width / 2 - pos.x + book.left,
    y: pos.y + book.top,
  });
  return {
    document,
    outerShadow: document.querySelector('.outer'),
    innerShadow: document.querySelector('.inner'),
    shadow,
    pageRect,
    drawOuterShadow() {},
    drawInnerShadow() {},
    getRect: () => book,
    getDirection: () => direction,
    getSettings: () => ({ startZIndex: 1 }),
    convertToGlobal,
    convertRectToGlobal: (rect) => Object.fromEntries(Object.entries(rect).map(([corner, point]) => [corner, convertToGlobal(point)])),
  };
}

const matrixOf = (element) => element.style.transform.match(/matrix\((.*)\)/)[1].split(',').map(Number);
const apply = (m, [x, y]) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];

/** Where the flip book's own drawing puts a point of a strip `width` wide with its pivot at `pivotX`. */
function ownPlace(start, angle, pivotX, [x, y]) {
  const [dx, dy] = [x - pivotX, y - 100];
  return [start.x + dx * Math.cos(angle) - dy * Math.sin(angle), start.y + dx * Math.sin(angle) + dy * Math.cos(angle)];
}

const near = (actual, expected, tolerance, what) =>
  assert.ok(Math.hypot(actual[0] - expected[0], actual[1] - expected[1]) <= tolerance, `${what}: ${actual} is not near ${expected}`);

const cases = [
  { name: 'forward, early', direction: forward, progress: 15, angle: 0.3 },
  { name: 'forward, late', direction: forward, progress: 80, angle: -0.2 },
  { name: 'back, early', direction: back, progress: 20, angle: 0.25 },
  { name: 'back, late', direction: back, progress: 90, angle: -0.35 },
];

test('the steady shadows fall where the flip book drew them, in every direction and stage of a turn', () => {
  for (const { name, direction, progress, angle } of cases) {
    const width = (book.pageWidth * 3 * progress) / 4 / 100;
    const shadow = { pos: { x: 180, y: 0 }, angle, width, opacity: 0.3, direction, progress: progress * 2 };
    const pageRect = { topLeft: { x: 150, y: -30 }, topRight: { x: 640, y: 60 }, bottomLeft: { x: 24, y: 658 }, bottomRight: { x: 514, y: 748 } };
    const render = fakeRender(direction, shadow, pageRect);
    assert.equal(drawCurlShadowsSteadily(render, 0.45), true);
    render.drawOuterShadow();
    render.drawInnerShadow();
    const start = render.convertToGlobal(shadow.pos);
    const turned = angle + (3 * Math.PI) / 2;
    const full = (book.pageWidth * 3) / 4;
    const strips = [
      { what: 'outer', element: render.outerShadow, own: width, pivot: direction === back ? width : 0, box: full },
      { what: 'inner', element: render.innerShadow, own: (width * 3) / 4, pivot: direction === back ? 0 : (width * 3) / 4, box: (full * 3) / 4 },
    ];
    for (const { what, element, own, pivot, box } of strips) {
      const place = multiply(matrixOf(element.parentElement), matrixOf(element));
      for (const [x, y] of [[0, 0], [own, 0], [0, book.height * 2], [own, book.height * 2]]) {
        // Both strips reach half a pixel over the fold, so that no seam shows.
        near(apply(place, [(x * box) / own, y]), ownPlace(start, turned, pivot, [x, y]), 0.51, `${name}, ${what} (${x}, ${y})`);
      }
      assert.equal(element.style.opacity, '0.3');
    }
    // The fallen shadow is clipped to the page under the turning one, the
    // other to the turning page.
    const outerFrame = matrixOf(render.outerShadow.parentElement);
    near(apply(outerFrame, [0, 0]), [direction === forward ? 540 : 40, 20], 1e-6, `${name}, outer frame`);
    const innerFrame = matrixOf(render.innerShadow.parentElement);
    for (const [corner, point] of [['topLeft', [0, 0]], ['topRight', [500, 0]], ['bottomLeft', [0, 700]], ['bottomRight', [500, 700]]]) {
      const g = render.convertToGlobal(pageRect[corner]);
      near(apply(innerFrame, point), [g.x, g.y], 1e-6, `${name}, inner frame ${corner}`);
    }
  }
});

test('a turn changes only where the shadows are and how strong, never their size or gradient', () => {
  const pageRect = { topLeft: { x: 0, y: 0 }, topRight: { x: 500, y: 0 }, bottomLeft: { x: 0, y: 700 }, bottomRight: { x: 500, y: 700 } };
  const render = fakeRender(forward, null, pageRect);
  drawCurlShadowsSteadily(render, 0.45);
  const looks = new Set();
  for (const progress of [5, 30, 60, 95]) {
    render.shadow = { pos: { x: 400 - progress * 3, y: 0 }, angle: progress / 200, width: (375 * progress) / 100, opacity: 0.45 * (1 - progress / 100), direction: forward, progress: progress * 2 };
    render.drawOuterShadow();
    render.drawInnerShadow();
    for (const element of [render.outerShadow, render.innerShadow]) {
      looks.add(`${element.className} ${element.style.width} ${element.style.height} ${element.style.background}`);
    }
  }
  assert.equal(looks.size, 2);
  // The flip book hides the shadows between turns by writing their style;
  // the next turn draws them whole again.
  render.outerShadow.style.cssText = 'display: none';
  render.drawOuterShadow();
  assert.equal(render.outerShadow.style.display, 'block');
  assert.match(render.outerShadow.style.background, /linear-gradient/);
  render.shadow = { ...render.shadow, width: 0 };
  render.drawOuterShadow();
  assert.equal(render.outerShadow.style.display, 'none');
});
