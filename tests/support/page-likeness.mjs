// How alike the reader's drawing of a page is to poppler's, for the drawing
// tests in node, Chromium and the real window. Poppler draws the page with
// pdftoppm at the size and place the reader's page image gives it inside the
// book page. Both pictures become two maps, each blurred slightly so that
// edges drawn a pixel apart by two rasterisers still meet: their ink per
// colour channel (how far each channel is from white), and their edges (how
// much that ink changes from one pixel to the next). The likeness of two maps
// is the share they hold in common (the sum of the smaller over the sum of
// the larger), and the likeness of the pictures the smaller of the two. A
// blank page or one missing a layer loses ink; a page drawn a few pixels off
// keeps most of its ink, but its edges no longer meet.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { canvasSize, fitRect } from '../../web/src/pdf/page-geometry.js';

/**
 * The least likeness of a right drawing. The node test of this measure holds
 * it between drawings known to be right and drawings known to be wrong.
 */
export const likenessThreshold = 0.66;

/** Blur radius in pixels, at the 600-pixel page images the tests compare. */
const blurRadius = 2;

/**
 * Sizes of a PDF's pages as shown (rotation applied), from pdfinfo.
 * @param {string} file
 * @returns {{width: number, height: number}[]}
 */
export function shownPageSizes(file) {
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '100000', file], { encoding: 'utf8' });
  const sizes = [];
  for (const [, number, width, height] of info.matchAll(/^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+)/gm)) {
    sizes[Number(number) - 1] = { width: Number(width), height: Number(height) };
  }
  for (const [, number, rotation] of info.matchAll(/^Page\s+(\d+) rot:\s+(\d+)/gm)) {
    const size = sizes[Number(number) - 1];
    if (Number(rotation) % 180 === 90) sizes[Number(number) - 1] = { width: size.height, height: size.width };
  }
  return sizes;
}

/**
 * Where the reader draws a page in its page image: the image's size and the
 * page's rectangle in it, in pixels.
 * @param {{width: number, height: number}} page the page as shown
 * @param {{width: number, height: number}} bookPage
 * @param {number} longSide
 */
export function pagePlace(page, bookPage, longSide) {
  const image = canvasSize(bookPage, longSide);
  const place = fitRect(page, bookPage);
  return {
    image,
    page,
    x: place.x * image.width,
    y: place.y * image.height,
    width: place.width * image.width,
    height: place.height * image.height,
  };
}

/**
 * RGBA pixels of an encoded picture (PNG or JPEG), drawn on white.
 * @param {Uint8Array | Buffer} bytes
 * @returns {Promise<{width: number, height: number, data: Uint8ClampedArray}>}
 */
export async function picturePixels(bytes) {
  const image = await loadImage(Buffer.from(bytes));
  const canvas = createCanvas(image.width, image.height);
  const context = canvas.getContext('2d');
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, image.width, image.height);
  context.drawImage(image, 0, 0);
  return { width: image.width, height: image.height, data: context.getImageData(0, 0, image.width, image.height).data };
}

/**
 * Poppler's drawing of one page placed as the reader places it: the page
 * drawn by pdftoppm at its fitted size, on white, in a picture of the page
 * image's size.
 * @param {string} file
 * @param {number} index 0-based page
 * @param {ReturnType<typeof pagePlace>} place
 * @param {string[]} [options] more pdftoppm options
 */
export async function popplerPage(file, index, place, options = []) {
  const folder = mkdtempSync(join(tmpdir(), 'pagora-poppler-'));
  try {
    const root = join(folder, 'page');
    // The resolution that gives the page its fitted size (pdftoppm's sizes
    // in pixels would be taken before the page's rotation).
    const resolution = (place.width / place.page.width) * 72;
    execFileSync('pdftoppm', ['-f', String(index + 1), '-l', String(index + 1), '-singlefile', '-png',
      '-r', resolution.toFixed(4), ...options, file, root], { stdio: ['ignore', 'ignore', 'ignore'] });
    const drawn = await loadImage(readFileSync(`${root}.png`));
    const canvas = createCanvas(place.image.width, place.image.height);
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(drawn, Math.round(place.x), Math.round(place.y));
    return { width: canvas.width, height: canvas.height, data: context.getImageData(0, 0, canvas.width, canvas.height).data };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** Ink of each channel. */
function inkOf({ data }) {
  const ink = new Float32Array((data.length / 4) * 3);
  for (let at = 0, to = 0; at < data.length; at += 4, to += 3) {
    for (let channel = 0; channel < 3; channel += 1) ink[to + channel] = 255 - data[at + channel];
  }
  return ink;
}

/**
 * Changes of ink smaller than this are left out of the edges: the ripples
 * that JPEG coding leaves around sharp edges and in smooth shades.
 */
const edgeFloor = 32;

/** How much the ink of each channel changes towards the next pixel right and below. */
function edgesOf(ink, width, height) {
  const edges = new Float32Array(ink.length);
  for (let y = 0; y < height - 1; y += 1) {
    for (let x = 0; x < width - 1; x += 1) {
      for (let channel = 0; channel < 3; channel += 1) {
        const at = (y * width + x) * 3 + channel;
        const change = Math.abs(ink[at + 3] - ink[at]) + Math.abs(ink[at + width * 3] - ink[at]);
        edges[at] = change < edgeFloor ? 0 : change;
      }
    }
  }
  return edges;
}

/** A map blurred by a box of `blurRadius` on both axes. */
function blurred(map, width, height) {
  const pass = (source, along, across, step, stride) => {
    const out = new Float32Array(source.length);
    for (let line = 0; line < across; line += 1) {
      for (let channel = 0; channel < 3; channel += 1) {
        for (let i = 0; i < along; i += 1) {
          let sum = 0;
          let count = 0;
          for (let k = Math.max(0, i - blurRadius); k <= Math.min(along - 1, i + blurRadius); k += 1) {
            sum += source[(line * stride + k * step) * 3 + channel];
            count += 1;
          }
          out[(line * stride + i * step) * 3 + channel] = sum / count;
        }
      }
    }
    return out;
  };
  return pass(pass(map, width, height, 1, width), height, width, width, 1);
}

/** The share two maps hold in common; two empty maps are alike. */
function shared(a, b) {
  let common = 0;
  let either = 0;
  for (let i = 0; i < a.length; i += 1) {
    common += Math.min(a[i], b[i]);
    either += Math.max(a[i], b[i]);
  }
  return either === 0 ? 1 : common / either;
}

/**
 * The likeness of two pictures of one size: 1 when their blurred ink and
 * edges are the same, towards 0 as ink or edges of one find none in the
 * other. Two blank pictures are alike.
 * @param {{width: number, height: number, data: Uint8ClampedArray}} a
 * @param {{width: number, height: number, data: Uint8ClampedArray}} b
 */
export function likeness(a, b) {
  if (a.width !== b.width || a.height !== b.height) throw new Error(`sizes differ: ${a.width}×${a.height} and ${b.width}×${b.height}`);
  const { width, height } = a;
  const [inkA, inkB] = [inkOf(a), inkOf(b)];
  const ink = shared(blurred(inkA, width, height), blurred(inkB, width, height));
  const edges = shared(blurred(edgesOf(inkA, width, height), width, height), blurred(edgesOf(inkB, width, height), width, height));
  return Math.min(ink, edges);
}

/**
 * Words of a page as pdftotext reads them with -bbox-layout, as boxes
 * [x, y, w, h, text] in fractions of the book page, placed as the reader
 * places the page.
 * @param {string} file
 * @param {number} index 0-based page
 * @param {{width: number, height: number}} page the page as shown
 * @param {{width: number, height: number}} bookPage
 */
export function popplerWords(file, index, page, bookPage) {
  const xhtml = execFileSync('pdftotext', ['-f', String(index + 1), '-l', String(index + 1), '-bbox-layout', '-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
  const place = fitRect(page, bookPage);
  const decode = (text) => text.replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'");
  const words = [];
  for (const [, x0, y0, x1, y1, text] of xhtml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)) {
    const [left, top] = [place.x + (Number(x0) / page.width) * place.width, place.y + (Number(y0) / page.height) * place.height];
    words.push([left, top, ((Number(x1) - Number(x0)) / page.width) * place.width, ((Number(y1) - Number(y0)) / page.height) * place.height, decode(text)]);
  }
  return words;
}

/**
 * Poppler's words that the reader has at the same place: the same text whose
 * middle lies within `tolerance` (a fraction of the book page) on both axes,
 * and whose two ends along the line do too. Across the line the boxes differ
 * by design: the reader's take a fixed share of the font size above and below
 * the baseline, poppler's the font's own. A word of several letters whose box
 * is taller than wide lies on a line that runs up or down the page; a word
 * of one letter is held by its middle alone.
 * @param {Array<[number, number, number, number, string]>} reference
 * @param {Array<[number, number, number, number, string, ...unknown[]]>} words
 * @returns {{held: number, missed: string[]}}
 */
export function wordsHeld(reference, words, tolerance = 0.01) {
  const missed = [];
  const near = (a, b) => Math.abs(a - b) <= tolerance;
  for (const [x, y, w, h, text] of reference) {
    const [single, upright] = [[...text].length === 1, h > w];
    const found = words.some(([wx, wy, ww, wh, wt]) => {
      if (wt !== text || !near(wx + ww / 2, x + w / 2) || !near(wy + wh / 2, y + h / 2)) return false;
      if (single) return true;
      return upright ? near(wy, y) && near(wy + wh, y + h) : near(wx, x) && near(wx + ww, x + w);
    });
    if (!found) missed.push(text);
  }
  return { held: reference.length - missed.length, missed };
}
