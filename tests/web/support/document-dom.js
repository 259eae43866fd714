// The page facilities the document conversions use, for node: jsdom's parser
// and window. pdfmake is loaded first, while there is no window, so that it
// takes its node paths.
import { JSDOM } from 'jsdom';
import { loadPdfMake } from '../../../web/src/create/libraries.js';

await loadPdfMake();
const dom = new JSDOM('<!doctype html><html><body></body></html>');
globalThis.window = dom.window;
globalThis.DOMParser = dom.window.DOMParser;
