// A 1 MB raw command round trip through the page API of the real window:
// the bytes up as a raw body (cover_write with its x-id header), then back as
// a raw answer (cover_read), timed in the page; median of 10 runs.
//
// usage (from the checkout, after scripts/build.sh):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/round_trip.mjs
import { launchApp } from '../tests/e2e/support/app.mjs';

const runs = 10;
const app = await launchApp();
try {
  const results = await app.driver.executeAsyncScript(
    `const [runs, done] = arguments;
     (async () => {
       const api = window.__PAGORA__;
       const bytes = new Uint8Array(1 << 20);
       for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 31) & 255;
       const up = [], down = [], both = [];
       for (let run = 0; run < runs; run += 1) {
         const t0 = performance.now();
         await api.invoke('cover_write', bytes, { 'x-id': 'bench' });
         const t1 = performance.now();
         const back = await api.invoke('cover_read', { id: 'bench' });
         const t2 = performance.now();
         if (back.byteLength !== bytes.length) throw new Error('short answer');
         up.push(t1 - t0); down.push(t2 - t1); both.push(t2 - t0);
       }
       return { up, down, both };
     })().then(done, (e) => done({ error: String(e) }));`,
    runs,
  );
  if (results.error) throw new Error(results.error);
  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
  };
  console.log(`1 MB raw round trip (up and back): median ${median(results.both).toFixed(1)} ms over ${runs} runs`);
  console.log(`  up (raw body, cover_write): median ${median(results.up).toFixed(1)} ms`);
  console.log(`  back (raw answer, cover_read): median ${median(results.down).toFixed(1)} ms`);
} finally {
  await app.quit();
}
