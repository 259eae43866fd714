// Copies the third-party files that the interface serves as they are into
// web/public: the PDF.js character maps, standard fonts, WebAssembly decoders
// and colour profile, the page-curl library and the lettering font.
import { cpSync, mkdirSync, copyFileSync, existsSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'node_modules');
const pub = join(root, 'web', 'public');

function copyDir(from, to) {
  rmSync(to, { recursive: true, force: true });
  mkdirSync(dirname(to), { recursive: true });
  cpSync(from, to, { recursive: true });
}

function copyFile(from, to) {
  if (!existsSync(from)) throw new Error(`missing ${from}: run npm ci first`);
  mkdirSync(dirname(to), { recursive: true });
  copyFileSync(from, to);
}

copyDir(join(modules, 'pdfjs-dist', 'cmaps'), join(pub, 'pdfjs', 'cmaps'));
copyDir(join(modules, 'pdfjs-dist', 'standard_fonts'), join(pub, 'pdfjs', 'standard_fonts'));
copyDir(join(modules, 'pdfjs-dist', 'wasm'), join(pub, 'pdfjs', 'wasm'));
copyDir(join(modules, 'pdfjs-dist', 'iccs'), join(pub, 'pdfjs', 'iccs'));
copyFile(join(modules, 'page-flip', 'dist', 'js', 'page-flip.browser.js'), join(pub, 'page-flip.browser.js'));
const comic = join(modules, '@expo-google-fonts', 'comic-neue');
copyFile(join(comic, '700Bold', 'ComicNeue_700Bold.ttf'), join(pub, 'fonts', 'ComicNeue-Bold.ttf'));
copyFile(join(comic, 'LICENSE_FONT'), join(pub, 'fonts', 'ComicNeue-OFL.txt'));
