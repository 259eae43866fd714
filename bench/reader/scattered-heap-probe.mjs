// Probe: a heap of many scattered freed pieces, then one release; mappings of the web process over time.
import { readFileSync } from 'node:fs';
import { freshHome, launchApp } from '../../tests/e2e/support/app.mjs';
import { descendantsOf, programPidOf } from '../../tests/e2e/support/processes.mjs';
import { sleep } from '../support/drive.mjs';
const program = process.argv[2];
const count = Number(process.argv[3] ?? 20000);
const size = Number(process.argv[4] ?? 16384);
const app = await launchApp({ home: freshHome(), program });
const pid = programPidOf(app.driverProcess.pid, program);
const web = descendantsOf(pid).find((p) => readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces'));
const maps = () => readFileSync(`/proc/${web}/maps`, 'utf8').split('\n').length - 1;
const rss = () => Math.round(Number(readFileSync(`/proc/${web}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) / 1024);
try {
  console.log('start', maps(), rss());
  await app.driver.executeScript(`const kept = []; let dropped = [];
    for (let i = 0; i < ${count}; i++) { const a = new Uint8Array(${size}); a.fill(i & 255); (i % 2 ? kept : dropped).push(a); }
    dropped = null; window.__kept = kept;`);
  console.log('filled', maps(), rss());
  await sleep(3000);
  console.log('settled', maps(), rss());
  const t = Date.now();
  await app.driver.executeScript(`window.__PAGORA_MEMORY__.release()`);
  for (let i = 0; i < 30; i++) {
    await sleep(1000);
    const a = Date.now();
    await app.driver.executeScript('return 1');
    console.log(`${(Date.now() - t) / 1000}s`, maps(), rss(), `answer ${Date.now() - a}ms`);
  }
} finally {
  await app.quit();
}
