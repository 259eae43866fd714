// What PDF.js needs to draw inside a worker, where there is no document: its
// scratch canvases made as OffscreenCanvas, its font files, character maps
// and WebAssembly decoders fetched here, and fonts registered in the worker's
// own font set.
//
// PDF.js applies soft masks and transfer functions through SVG filters of the
// document, named in the context's `filter`. A worker has no document, and
// WebKit's 2D contexts have no `filter` at all, so every context PDF.js draws
// on here takes these filters by name and applies them itself: an image drawn
// while one is set is converted pixel by pixel first, and a plain colour
// filled or stroked while a transfer function is set goes through its tables.

import { offscreenCanvasKit } from './canvas-kit.js';

/**
 * A filter of our own: `pixels` converts RGBA pixels in place; `color`, when
 * present, converts one plain colour [r, g, b] (transfer functions).
 * @typedef {{pixels: (data: Uint8ClampedArray) => void, color?: (rgb: number[]) => number[]}} OwnFilter
 */

/** @type {Map<string, OwnFilter>} filters handed to PDF.js, by the name it sets */
const ownFilters = new Map();
/** @type {Map<string, string>} names by kind and tables: PDF.js asks again for every mask */
const ownNames = new Map();

function ownFilter(key, make) {
  let name = ownNames.get(key);
  if (!name) {
    name = `pagora-filter-${ownNames.size}`;
    ownNames.set(key, name);
    ownFilters.set(name, make());
  }
  return name;
}

const tableKey = (map) => (map ? Array.from(map).join() : '');
const luminosityOf = (data, at) => 0.3 * data[at] + 0.59 * data[at + 1] + 0.11 * data[at + 2];

/** A filter that puts each colour channel through its own table (null: unchanged). */
function transferFilter(red, green, blue) {
  const tables = [red, green, blue];
  return {
    pixels(data) {
      for (let at = 0; at < data.length; at += 4) {
        for (let channel = 0; channel < 3; channel += 1) {
          const table = tables[channel];
          if (table) data[at + channel] = table[data[at + channel]];
        }
      }
    },
    color: (rgb) => rgb.map((value, channel) => (tables[channel] ? tables[channel][value] : value)),
  };
}

/**
 * Filter names PDF.js asks for while drawing. Colours of high contrast are
 * never asked (no page colours are set), so those answer "none".
 */
export class OwnFilterFactory {
  addFilter(maps) {
    if (!maps || maps.every((map) => !map)) return 'none';
    const [red, green = red, blue = red] = maps;
    return ownFilter(`transfer ${maps.map(tableKey).join(' ')}`, () => transferFilter(red, green, blue));
  }

  addHCMFilter() {
    return 'none';
  }

  addAlphaFilter(map) {
    return ownFilter(`alpha ${tableKey(map)}`, () => ({
      pixels(data) {
        for (let at = 3; at < data.length; at += 4) data[at] = map[data[at]];
      },
    }));
  }

  addLuminosityFilter(map) {
    return ownFilter(`luminosity ${tableKey(map)}`, () => ({
      pixels(data) {
        for (let at = 0; at < data.length; at += 4) {
          const alpha = Math.round(luminosityOf(data, at));
          data[at + 3] = map ? map[alpha] : alpha;
        }
      },
    }));
  }

  addHighlightHCMFilter() {
    return 'none';
  }

  destroy() {}
}

/** The region of an image as a canvas of its own, converted by the filter. */
function convertedRegion(image, filter, sx, sy, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(image, sx, sy, width, height, 0, 0, width, height);
  const pixels = context.getImageData(0, 0, width, height);
  filter.pixels(pixels.data);
  context.putImageData(pixels, 0, 0);
  return canvas;
}

const hexColor = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;
const rgbaColor = /^rgba?\(\s*(\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\s*\)$/;

/** A plain colour through a transfer function; gradients and patterns pass unchanged. */
function convertedColor(style, filter) {
  if (typeof style !== 'string') return style;
  const hex = hexColor.exec(style);
  const rgba = hex ? null : rgbaColor.exec(style);
  if (!hex && !rgba) return style;
  const rgb = hex ? hex.slice(1, 4).map((part) => parseInt(part, 16)) : rgba.slice(1, 4).map(Number);
  const [r, g, b] = filter.color(rgb);
  return rgba?.[4] === undefined ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${rgba[4]})`;
}

const paintCalls = ['fill', 'stroke', 'fillRect', 'strokeRect', 'fillText', 'strokeText'];
const withFilters = new WeakSet();

/**
 * Lets a 2D context take the filters of `OwnFilterFactory`. A filter belongs
 * to the drawing state, so it follows save and restore; names of other
 * filters go to the context's own `filter` where it has one.
 * @template T
 * @param {T} context
 * @returns {T}
 */
export function takeOwnFilters(context) {
  if (withFilters.has(context)) return context;
  withFilters.add(context);
  const proto = Object.getPrototypeOf(context);
  const native = Object.getOwnPropertyDescriptor(proto, 'filter');
  const { save, restore, drawImage } = proto;
  let current = null;
  let plain = 'none';
  const saved = [];
  Object.defineProperty(context, 'filter', {
    configurable: true,
    get: () => current ?? (native ? native.get.call(context) : plain),
    set(value) {
      current = ownFilters.has(value) ? value : null;
      const rest = current ? 'none' : value;
      if (native) native.set.call(context, rest);
      else plain = rest;
    },
  });
  context.save = () => {
    saved.push([current, plain]);
    save.call(context);
  };
  context.restore = () => {
    [current, plain] = saved.pop() ?? [null, 'none'];
    restore.call(context);
  };
  context.drawImage = (image, ...place) => {
    const filter = current && ownFilters.get(current);
    if (!filter) return drawImage.call(context, image, ...place);
    const [sx, sy, sw, sh, ...target] = place.length === 8 ? place : [0, 0, image.width, image.height, ...place];
    if (target.length === 2) target.push(sw, sh);
    const region = convertedRegion(image, filter, sx, sy, Math.max(1, Math.ceil(sw)), Math.max(1, Math.ceil(sh)));
    return drawImage.call(context, region, 0, 0, sw, sh, ...target);
  };
  for (const call of paintCalls) {
    const paint = proto[call];
    context[call] = (...args) => {
      const filter = current && ownFilters.get(current);
      if (!filter?.color) return paint.apply(context, args);
      const [fill, stroke] = [context.fillStyle, context.strokeStyle];
      context.fillStyle = convertedColor(fill, filter);
      context.strokeStyle = convertedColor(stroke, filter);
      try {
        return paint.apply(context, args);
      } finally {
        context.fillStyle = fill;
        context.strokeStyle = stroke;
      }
    };
  }
  return context;
}

/**
 * The worker's canvases, whose page context takes the same filters as the
 * scratch ones: PDF.js sets a transfer function on whichever it draws on.
 * @returns {import('./canvas-kit.js').CanvasKit}
 */
export function workerCanvasKit() {
  return Object.freeze({
    ...offscreenCanvasKit(),
    drawingContext: (canvas) => takeOwnFilters(canvas.getContext('2d', { alpha: false })),
  });
}

class OffscreenCanvasFactory {
  create(width, height) {
    if (width <= 0 || height <= 0) throw new Error('Invalid canvas size');
    const canvas = new OffscreenCanvas(width, height);
    return { canvas, context: takeOwnFilters(canvas.getContext('2d', { willReadFrequently: true })) };
  }

  reset(entry, width, height) {
    if (!entry.canvas) throw new Error('Canvas is not specified');
    if (width <= 0 || height <= 0) throw new Error('Invalid canvas size');
    entry.canvas.width = width;
    entry.canvas.height = height;
  }

  destroy(entry) {
    if (!entry.canvas) throw new Error('Canvas is not specified');
    entry.canvas.width = 0;
    entry.canvas.height = 0;
    entry.canvas = null;
    entry.context = null;
  }
}

const dataKinds = Object.freeze({ cMapUrl: 'CMap', standardFontDataUrl: 'font', wasmUrl: 'wasm' });

/** Answers PDF.js's requests for its data files from the application's assets. */
class FetchedDataFactory {
  constructor({ cMapUrl = null, standardFontDataUrl = null, wasmUrl = null }) {
    this.cMapUrl = cMapUrl;
    this.standardFontDataUrl = standardFontDataUrl;
    this.wasmUrl = wasmUrl;
  }

  async fetch({ kind, filename }) {
    if (!(kind in dataKinds)) throw new Error(`Not implemented: ${kind}`);
    const base = this[kind];
    if (!base) throw new Error(`Ensure that the \`${kind}\` API parameter is provided.`);
    const url = `${base}${filename}`;
    try {
      const response = await fetch(new URL(url, globalThis.location.href));
      if (!response.ok) throw new Error(response.statusText);
      return new Uint8Array(await response.arrayBuffer());
    } catch {
      throw new Error(`Unable to load ${dataKinds[kind]} data at: ${url}`);
    }
  }
}

/**
 * Document options for PDF.js running in a worker. Where the worker has a
 * font set, fonts are loaded into it and drawn as text as on the page's
 * thread; otherwise glyphs are drawn as paths.
 * @returns {object}
 */
export function workerDocumentOptions() {
  const fonts = globalThis.fonts;
  return {
    ...(fonts ? { ownerDocument: { fonts } } : { disableFontFace: true, useSystemFonts: false }),
    CanvasFactory: OffscreenCanvasFactory,
    FilterFactory: OwnFilterFactory,
    BinaryDataFactory: FetchedDataFactory,
    useWorkerFetch: false,
  };
}
