#!/usr/bin/env node
// Checks the direction of the tree's dependencies: every native #include and
// every web import goes to the same folder or to a lower layer, and no web
// module reaches itself again through its imports. Prints each fault and
// exits 1 when there is one.
//
//   node scripts/check-layers.mjs

import fs from 'node:fs';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');

// Lower numbers are lower layers. Folders of one number are peers and may
// not include each other.
const nativeLayers = {
  common: 0,
  platform: 1,
  storage: 2,
  commands: 3,
  files: 4,
  inference: 4,
  translate: 5,
  manga: 5,
  tts: 5,
  app: 6,
};
const webLayers = {
  core: 0,
  text: 1,
  pdf: 2,
  library: 3,
  create: 3,
  translate: 4,
  tts: 4,
  manga: 5,
  reader: 6,
  settings: 6,
  app: 7,
  '(top)': 8,
};

function filesUnder(folder, endings) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (endings.some((ending) => entry.name.endsWith(ending))) found.push(full);
    }
  };
  walk(folder);
  return found.sort();
}

const faults = [];

function checkNative() {
  const src = path.join(root, 'src');
  for (const file of filesUnder(src, ['.cpp', '.h'])) {
    const from = path.relative(src, file).split(path.sep)[0];
    const rank = nativeLayers[from];
    if (rank === undefined) {
      faults.push(`src/${from}: a folder with no layer (add it to nativeLayers)`);
      continue;
    }
    const text = fs.readFileSync(file, 'utf8');
    for (const match of text.matchAll(/^\s*#\s*include\s+"([a-z_]+)\/[^"]+"/gm)) {
      const to = match[1];
      if (to === from) continue;
      const target = nativeLayers[to];
      if (target === undefined || target >= rank) {
        faults.push(`${path.relative(root, file)}: includes ${to}/ from ${from}/ ("${match[0].trim()}")`);
      }
    }
  }
}

// Comments go first, so that JSDoc types such as import('../x.js').X are not
// taken for imports.
function stripComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`\\])\/\/.*$/gm, '$1');
}

function webImports(file) {
  const text = stripComments(fs.readFileSync(file, 'utf8'));
  const specifiers = [];
  const patterns = [
    /\bimport\s+[^'"]*?\bfrom\s+['"]([^'"]+)['"]/g,
    /\bexport\s+[^'"]*?\bfrom\s+['"]([^'"]+)['"]/g,
    /\bimport\s+['"]([^'"]+)['"]/g,
    /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g,
    /\bnew\s+URL\(\s*['"](\.[^'"]+\.js)['"]\s*,\s*import\.meta\.url/g,
  ];
  for (const pattern of patterns) {
    for (const match of text.matchAll(pattern)) specifiers.push(match[1]);
  }
  return specifiers.filter((specifier) => specifier.startsWith('.')).map((specifier) => path.resolve(path.dirname(file), specifier));
}

function checkWeb() {
  const web = path.join(root, 'web', 'src');
  const areaOf = (file) => {
    const parts = path.relative(web, file).split(path.sep);
    return parts.length > 1 ? parts[0] : '(top)';
  };
  const graph = new Map();
  for (const file of filesUnder(web, ['.js', '.mjs'])) {
    const from = areaOf(file);
    const rank = webLayers[from];
    if (rank === undefined) faults.push(`web/src/${from}: a folder with no layer (add it to webLayers)`);
    const targets = webImports(file).filter((target) => target.startsWith(web + path.sep));
    graph.set(file, targets);
    for (const target of targets) {
      const to = areaOf(target);
      if (to === from) continue;
      if (webLayers[to] === undefined || webLayers[to] >= rank) {
        faults.push(`${path.relative(root, file)}: imports ${path.relative(web, target)} from ${from}/`);
      }
    }
  }
  // Cycles: Tarjan's strongly connected components over the module graph.
  let index = 0;
  const order = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const visit = (file) => {
    order.set(file, index);
    low.set(file, index);
    index += 1;
    stack.push(file);
    onStack.add(file);
    for (const target of graph.get(file) ?? []) {
      if (!graph.has(target)) continue;
      if (!order.has(target)) {
        visit(target);
        low.set(file, Math.min(low.get(file), low.get(target)));
      } else if (onStack.has(target)) {
        low.set(file, Math.min(low.get(file), order.get(target)));
      }
    }
    if (low.get(file) === order.get(file)) {
      const component = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        component.push(member);
      } while (member !== file);
      if (component.length > 1) {
        faults.push(`import cycle: ${component.map((member) => path.relative(web, member)).sort().join(' <-> ')}`);
      }
    }
  };
  for (const file of graph.keys()) if (!order.has(file)) visit(file);
}

checkNative();
checkWeb();
if (faults.length) {
  for (const fault of faults) console.log(fault);
  console.log(`${faults.length} layer fault${faults.length === 1 ? '' : 's'}`);
  process.exit(1);
}
console.log('layers: every include and import goes down, no import cycle');
