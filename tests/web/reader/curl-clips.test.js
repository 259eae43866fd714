import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { clipCurlPagesByFrames, framesFor, polygonOnPage } from '../../../web/src/reader/curl-clips.js';
import { invert } from '../../../web/src/reader/curl-shadow.js';
import { PageShelves } from '../../../web/src/reader/page-shelves.js';

const apply = (m, p) => ({ x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] });

/** Whether a point lies inside a convex polygon (either winding). */
function inPolygon(polygon, p) {
  let sign = 0;
  for (let i = 0; i < polygon.length; i++) {
    const a = polygon[i];
    const b = polygon[(i + 1) % polygon.length];
    const cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (Math.abs(cross) < 1e-9) continue;
    if (sign === 0) sign = Math.sign(cross);
    else if (Math.sign(cross) !== sign) return false;
  }
  return true;
}

/** Whether the page's box and the frames leave a point of the page showing. */
function shown(frames, width, height, p) {
  if (p.x < 0 || p.x > width || p.y < 0 || p.y > height) return false;
  return frames.every((frame) => {
    const q = apply(invert(frame.onPage), p);
    return q.x >= 0 && q.x <= frame.width && q.y >= 0 && q.y <= frame.height;
  });
}

const [width, height] = [500, 700];

// Polygons of the kinds a soft turn clips its pages to, in the page's own coordinates.
const polygons = [
  { name: 'page under the turn, fold from top to bottom', points: [{ x: 300, y: 0 }, { x: 500, y: 0 }, { x: 500, y: 700 }, { x: 400, y: 700 }], frames: 1 },
  { name: 'page under the turn, fold from top to side, corner cut', points: [{ x: 380, y: 0 }, { x: 500, y: 0 }, { x: 500, y: 240 }, { x: 470, y: 700 }, { x: 420, y: 700 }], frames: 2 },
  { name: 'turning page near its start, a thin triangle', points: [{ x: 0, y: 0 }, { x: 40, y: 0 }, { x: 0, y: 90 }], frames: 1 },
  { name: 'turning page, pentagon', points: [{ x: 0, y: 0 }, { x: 260, y: 0 }, { x: 330, y: 350 }, { x: 280, y: 700 }, { x: 0, y: 700 }], frames: 2 },
  { name: 'the whole page', points: [{ x: 0, y: 0 }, { x: 500, y: 0 }, { x: 500, y: 700 }, { x: 0, y: 700 }], frames: 0 },
];

test('frames cut each turn polygon out of its page exactly: a point shows where the polygon holds it', () => {
  for (const { name, points, frames: count } of polygons) {
    for (const order of [points, [...points].reverse()]) {
      const frames = framesFor(order, width, height);
      assert.ok(frames, name);
      assert.equal(frames.length, count, `${name}: frames`);
      for (let x = -10; x <= width + 10; x += 7) {
        for (let y = -10; y <= height + 10; y += 7) {
          const p = { x: x + 0.31, y: y + 0.17 };
          const inside = p.x >= 0 && p.x <= width && p.y >= 0 && p.y <= height && inPolygon(order, p);
          assert.equal(shown(frames, width, height, p), inside, `${name} at ${p.x}, ${p.y}`);
        }
      }
    }
  }
});

test('polygons frames cannot cut are left to the flip book: too few points, or not convex', () => {
  assert.equal(framesFor([{ x: 0, y: 0 }, { x: 10, y: 0 }], width, height), null);
  assert.equal(framesFor([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 0.001 }], width, height), null);
  const notConvex = [{ x: 100, y: 0 }, { x: 400, y: 0 }, { x: 250, y: 300 }, { x: 400, y: 700 }, { x: 100, y: 700 }];
  assert.equal(framesFor(notConvex, width, height), null);
});

test('the clip polygon in page coordinates is the one the flip book writes', () => {
  // The flip book's own rule: relative to the position, mirrored for a turn
  // backwards, turned by the page's angle.
  const area = [{ x: 120, y: 30 }, null, { x: 300, y: 500 }];
  const position = { x: 100, y: 10 };
  const angle = 0.4;
  const rotate = (g) => ({ x: g.x * Math.cos(angle) + g.y * Math.sin(angle), y: g.y * Math.cos(angle) - g.x * Math.sin(angle) });
  const forward = polygonOnPage(area, position, angle, false);
  const backward = polygonOnPage(area, position, angle, true);
  const near = (a, b) => a.every((p, i) => Math.abs(p.x - b[i].x) < 1e-9 && Math.abs(p.y - b[i].y) < 1e-9);
  assert.ok(near(forward, [rotate({ x: 20, y: 20 }), rotate({ x: 200, y: 490 })]));
  assert.ok(near(backward, [rotate({ x: -20, y: 20 }), rotate({ x: -200, y: 490 })]));
});

/** A flip book renderer and page class of the HTML renderer's shape, over shelves of real elements. */
function fakeBook() {
  const { document } = new JSDOM('<div id="block"></div>').window;
  const block = document.getElementById('block');
  const blank = document.createElement('div');
  blank.className = 'page';
  const shelves = new PageShelves(6, blank);
  const elements = Array.from({ length: 6 }, (_, page) => shelves.element(page));
  shelves.placeInto(block);
  const kind = {
    drawSoft() {
      this.getElement().style.cssText = 'clip-path: polygon(0 0)';
    },
    draw() {
      this.drawSoft(this.render.convertToGlobal(this.state.position), 'display: block; ');
    },
    getElement() {
      return this.element;
    },
  };
  const render = {
    element: block,
    soft: [],
    getRect: () => ({ pageWidth: width, height }),
    getDirection: () => 0,
    convertToGlobal: (p) => ({ x: p.x + 500, y: p.y }),
    drawFrame() {
      for (const page of this.soft) page.draw();
    },
  };
  const pages = elements.map((element) => Object.assign(Object.create(kind), { element, render, state: { position: { x: 0, y: 0 }, angle: 0, area: [] } }));
  render.app = { getPageCollection: () => ({ getPages: () => pages }) };
  return { block, shelves, elements, pages, render };
}

test('a page drawn in the curl is lent to frames and given back to its place in the first frame that draws it at rest', () => {
  const { block, shelves, elements, pages, render } = fakeBook();
  assert.equal(
    clipCurlPagesByFrames(render, { lend: (e) => shelves.lend(e), giveBack: (e) => shelves.giveBack(e), forget: (e) => shelves.forget(e) }),
    true,
  );
  pages[2].state.area = [{ x: 300, y: 0 }, { x: 500, y: 0 }, { x: 500, y: 700 }, { x: 400, y: 700 }];
  render.soft = [pages[2]];
  for (let frame = 0; frame < 2; frame++) {
    render.drawFrame();
    assert.ok(elements[2].parentElement.classList.contains('curl-clip'), 'the page sits in a frame');
    assert.equal(block.querySelectorAll(':scope > .curl-clip').length, 1, 'one chain of frames, kept from frame to frame');
    assert.doesNotMatch(elements[2].style.cssText, /clip-path/);
    assert.match(elements[2].style.transform, /^matrix\(/);
    assert.equal(shelves.element(2), elements[2], 'the page is still found by its index');
    assert.equal(shelves.element(3), elements[3], 'the pages after it keep theirs');
  }
  render.soft = [];
  render.drawFrame();
  assert.equal(elements[2].parentElement.children[2], elements[2], 'back in its place in its shelf');
  assert.equal(elements[2].parentElement.children.length, 6);
  assert.equal(block.querySelector('.curl-clip').style.display, 'none');

  // A polygon the frames cannot cut is drawn as the flip book draws it.
  pages[3].state.area = [{ x: 0, y: 0 }, { x: 10, y: 0 }];
  render.soft = [pages[3]];
  render.drawFrame();
  assert.equal(elements[3].parentElement.children[3], elements[3]);
  assert.match(elements[3].style.cssText, /clip-path/);

  // A copy of a page made for the curl and put away while lent leaves no stand-in behind.
  const copy = elements[4].cloneNode(true);
  elements[4].parentElement.append(copy);
  const copyPage = Object.assign(Object.create(Object.getPrototypeOf(pages[4])), { element: copy, render, state: { ...pages[2].state } });
  render.soft = [copyPage];
  render.drawFrame();
  assert.ok(copy.parentElement.classList.contains('curl-clip'));
  copy.remove();
  render.soft = [];
  render.drawFrame();
  assert.equal(elements[4].parentElement.children.length, 6, 'the shelf holds its pages only');
  assert.deepEqual(
    Array.from({ length: 6 }, (_, page) => shelves.element(page)),
    elements,
  );
});
