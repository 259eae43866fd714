// The conversion libraries, each loaded on first use and kept for the run; a
// second request waits for the same load.
const loads = new Map();

function once(name, load) {
  if (!loads.has(name)) {
    const promise = load();
    loads.set(name, promise);
    promise.catch(() => loads.delete(name));
  }
  return loads.get(name);
}

export const loadPdfLib = () => once('pdf-lib', () => import('pdf-lib'));
export const loadJSZip = () => once('jszip', () => import('jszip').then((m) => m.default ?? m));
export const loadPdfMake = () =>
  once('pdfmake', async () => {
    const [{ default: pdfMake }, { default: fonts }] = await Promise.all([
      import('pdfmake/build/pdfmake.js'),
      import('pdfmake/build/vfs_fonts.js'),
    ]);
    const make = pdfMake ?? globalThis.pdfMake;
    make.addVirtualFileSystem(fonts ?? globalThis.pdfMake?.vfs);
    // Definitions are made from files from outside: nothing they name is fetched.
    make.setUrlAccessPolicy(() => false);
    return make;
  });
export const loadMammoth = () =>
  once('mammoth', () => import('mammoth/mammoth.browser.js').then((m) => m.default ?? m));

/** Gives the interface a turn (a zero-delay timer) during a long conversion. */
export const yieldToInterface = () => new Promise((resolve) => setTimeout(resolve, 0));
