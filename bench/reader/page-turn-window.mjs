// Page turns in the real window (WebKitGTK, driven by WebKitWebDriver); see
// page-turns.mjs.
//
// usage (from the checkout, after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/reader/page-turn-window.mjs
// BENCH_ENV="NAME=value,..." adds variables to the program's environment.
import { main } from './page-turns.mjs';

await main(['window']);
