// Writes what the program takes from web/src/core: page_names.h, the names
// the page and the program share (page-names.js), and page_api_script.h, the
// page API (page-api.js) bundled into one script that the program runs with
// the launch's settings. A header is written only when its text changes.
//
// usage: node scripts/page-api-script.mjs <out-dir>
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { pageGlobals, pageMessages, requestNames } from '../web/src/core/page-names.js';

const [outArg] = process.argv.slice(2);
if (!outArg) {
  console.error('usage: page-api-script.mjs <out-dir>');
  process.exit(2);
}
const out = resolve(outArg);
const core = join(dirname(fileURLToPath(import.meta.url)), '..', 'web', 'src', 'core');
mkdirSync(out, { recursive: true });

function writeChanged(name, text) {
  const path = join(out, name);
  let before = null;
  try {
    before = readFileSync(path, 'utf8');
  } catch {}
  if (before !== text) writeFileSync(path, text);
}

// kEvents from events, kFileReceiver from fileReceiver.
const constantName = (key) => `k${key[0].toUpperCase()}${key.slice(1)}`;
const constants = (names) =>
  Object.entries(names)
    .map(([key, value]) => `inline constexpr const char* ${constantName(key)} = ${JSON.stringify(value)};`)
    .join('\n');

writeChanged(
  'page_names.h',
  `#pragma once
// Written by scripts/page-api-script.mjs from web/src/core/page-names.js.

namespace pagora::page_names {

${constants(pageGlobals)}
${constants(requestNames)}

}  // namespace pagora::page_names

namespace pagora::page_messages {

${constants(pageMessages)}

}  // namespace pagora::page_messages
`,
);

// The bundle calls installPageApi with pageSettings, a name the program's
// wrapper gives it (page_script.cpp).
const bundled = await build({
  stdin: {
    contents: "import { installPageApi } from './page-api.js';\ninstallPageApi(window, pageSettings);\n",
    resolveDir: core,
    sourcefile: 'page-api-start.js',
  },
  bundle: true,
  format: 'iife',
  target: 'es2022',
  charset: 'utf8',
  legalComments: 'none',
  write: false,
});
const script = bundled.outputFiles[0].text;
const delimiter = 'PAGEJS';
if (script.includes(`)${delimiter}"`)) throw new Error('the page API script holds its own delimiter');

writeChanged(
  'page_api_script.h',
  `#pragma once
// Written by scripts/page-api-script.mjs from web/src/core/page-api.js.

#include <string_view>

namespace pagora {

// The page API's start-up script; it expects the launch's settings as
// pageSettings.
inline constexpr std::string_view kPageApiScript = R"${delimiter}(${script})${delimiter}";

}  // namespace pagora
`,
);
