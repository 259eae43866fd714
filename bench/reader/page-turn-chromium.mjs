// Page turns in headless Chromium (preview mode); see page-turns.mjs.
//
// usage (from the checkout, after npm run build):
//   node bench/reader/page-turn-chromium.mjs
import { main } from './page-turns.mjs';

await main(['chromium']);
