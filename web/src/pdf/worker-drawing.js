// What PDF.js needs to draw inside a worker, where there is no document: its
// scratch canvases made as OffscreenCanvas, its font files and character maps
// fetched here and fonts registered in the worker's own font set. PDF.js
// applies soft masks through SVG filters of the document; here its scratch
// contexts turn a mask's luminosity (or its alpha through a transfer
// function) into alpha themselves when the mask is drawn onto its layer.
// Transfer functions of the page colours are left out.

/** Mask conversions asked by PDF.js, by the filter name handed back to it. */
const maskFilters = new Map();
/** Filter names by kind and transfer table: PDF.js asks again for every mask. */
const maskNames = new Map();

function maskFilter(key, convert) {
  let name = maskNames.get(key);
  if (!name) {
    name = `pagora-mask-${maskNames.size}`;
    maskNames.set(key, name);
    maskFilters.set(name, convert);
  }
  return name;
}

const luminosityOf = (data, at) => 0.3 * data[at] + 0.59 * data[at + 1] + 0.11 * data[at + 2];

/** The region of an image as a canvas whose alpha is the conversion's. */
function convertedMask(image, convert, sx, sy, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(image, sx, sy, width, height, 0, 0, width, height);
  const pixels = context.getImageData(0, 0, width, height);
  convert(pixels.data);
  context.putImageData(pixels, 0, 0);
  return canvas;
}

/**
 * Lets a scratch context take the mask filters: while one is set, an image
 * drawn onto it is converted first. The filter belongs to the drawing state,
 * so it follows save and restore.
 */
function takeMaskFilters(context) {
  const proto = Object.getPrototypeOf(context);
  const filter = Object.getOwnPropertyDescriptor(proto, 'filter');
  const [save, restore, drawImage] = [proto.save, proto.restore, proto.drawImage];
  let current = null;
  const saved = [];
  Object.defineProperty(context, 'filter', {
    get: () => current ?? filter.get.call(context),
    set(value) {
      current = maskFilters.get(value) ? value : null;
      filter.set.call(context, current ? 'none' : value);
    },
  });
  context.save = () => {
    saved.push(current);
    save.call(context);
  };
  context.restore = () => {
    current = saved.pop() ?? null;
    restore.call(context);
  };
  context.drawImage = (image, ...place) => {
    if (!current || place.length !== 8) return drawImage.call(context, image, ...place);
    const [sx, sy, sw, sh, ...target] = place;
    const mask = convertedMask(image, maskFilters.get(current), sx, sy, Math.max(1, Math.ceil(sw)), Math.max(1, Math.ceil(sh)));
    return drawImage.call(context, mask, 0, 0, sw, sh, ...target);
  };
  return context;
}

class OffscreenCanvasFactory {
  create(width, height) {
    if (width <= 0 || height <= 0) throw new Error('Invalid canvas size');
    const canvas = new OffscreenCanvas(width, height);
    return { canvas, context: takeMaskFilters(canvas.getContext('2d', { willReadFrequently: true })) };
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

class NoFilterFactory {
  addFilter() {
    return 'none';
  }

  addHCMFilter() {
    return 'none';
  }

  addAlphaFilter(map) {
    return maskFilter(`alpha ${Array.from(map).join()}`, (data) => {
      for (let at = 3; at < data.length; at += 4) data[at] = map[data[at]];
    });
  }

  addLuminosityFilter(map) {
    return maskFilter(`luminosity ${map ? Array.from(map).join() : ''}`, (data) => {
      for (let at = 0; at < data.length; at += 4) {
        const alpha = Math.round(luminosityOf(data, at));
        data[at + 3] = map ? map[alpha] : alpha;
      }
    });
  }

  addHighlightHCMFilter() {
    return 'none';
  }

  destroy() {}
}

const dataKinds = Object.freeze({ cMapUrl: 'CMap', standardFontDataUrl: 'font', wasmUrl: 'wasm' });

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
 * font set, fonts are loaded into it and drawn as text as in the page;
 * otherwise glyphs are drawn as paths.
 * @returns {object}
 */
export function workerDocumentOptions() {
  const fonts = globalThis.fonts;
  const fontOptions = fonts ? { ownerDocument: { fonts } } : { disableFontFace: true, useSystemFonts: false };
  return {
    ...fontOptions,
    CanvasFactory: OffscreenCanvasFactory,
    FilterFactory: NoFilterFactory,
    BinaryDataFactory: FetchedDataFactory,
    useWorkerFetch: false,
  };
}
