import { defineConfig } from 'vite';
import { resolve } from 'node:path';

// The interface is served from the executable's embedded asset table; every
// script is a file (no inline scripts), so the security policy can list the
// hash of each one.
export default defineConfig({
  root: 'web',
  base: '/',
  publicDir: 'public',
  build: {
    outDir: resolve(import.meta.dirname, 'dist'),
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      input: {
        index: resolve(import.meta.dirname, 'web/index.html'),
        reader: resolve(import.meta.dirname, 'web/reader.html'),
      },
    },
  },
  worker: { format: 'es' },
  server: { port: 5173, strictPort: true },
  preview: { port: 4173, strictPort: true },
});
