// What the conversions that lay out text with pdfmake share: html-to-pdfmake,
// loaded on first use and kept, handed the page's window so that it parses the
// markup with the page's own (inert) HTML parser.

let loading = null;

/**
 * html-to-pdfmake's converter; a second request waits for the same load.
 * The returned function takes (html, options) like html-to-pdfmake itself and
 * fills in `window` when the options name none.
 * @returns {Promise<(html: string, options?: object) => any>}
 */
export function loadHtmlToPdfmake() {
  if (!loading) {
    loading = import('html-to-pdfmake').then((module) => {
      const convert = module.default ?? module;
      return (html, options = {}) => convert(html, { window: globalThis.window, ...options });
    });
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}
