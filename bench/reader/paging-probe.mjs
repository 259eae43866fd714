// What the web process holds while a long book is paged in the real window:
// at the opening, after 50 pages and after all, the resident memory split by
// mapping (smaps_rollup, and smaps grouped: libraries, anonymous, shared
// memory, the heap), the elements, images and canvases of the page and its
// frame, and the object URLs made and revoked since the book was ready. With
// PROBE_RELEASE=1 each sample is followed by a release (as after a close) and
// sampled again, which tells garbage from what is live; the anonymous
// mappings after it are written to /tmp/pagora-maps-<sample>.json, to be
// compared. PROBE_SIDEBAR=false hides the thumbnails first.
//
// usage (after scripts/build.sh; PROBE_PROGRAM names another build's program):
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/reader/paging-probe.mjs [pages]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome } from '../../tests/e2e/support/app.mjs';
import { driveWindow, sleep } from '../support/drive.mjs';
import { descendants } from '../support/process-memory.mjs';
import { repoRoot } from '../support/sides.mjs';
import { writePagingBook } from './book-fixture.mjs';

const pageCount = Number(process.argv[2] ?? 500);
const program = process.env.PROBE_PROGRAM ?? join(repoRoot, 'build', 'pagora');
const release = process.env.PROBE_RELEASE === '1';
const sidebar = process.env.PROBE_SIDEBAR ?? 'true';
const home = freshHome();
const path = join(home.root, 'Book.pdf');
await writePagingBook(path, pageCount);

function smaps(pid) {
  const text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  const groups = {};
  let name = '';
  for (const l of text.split('\n')) {
    const head = l.match(/^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ (\d+)\s*(.*)$/);
    if (head) {
      const n = head[3] || '[anon]';
      name = n.startsWith('/memfd:') ? 'memfd:' + n.slice(7).split(' ')[0] : n.startsWith('/dev/shm') ? '/dev/shm' : n.startsWith('/SYSV') ? 'SYSV' : n.startsWith('[') ? n : n.includes('.so') ? 'libs' : n;
      continue;
    }
    const rss = l.match(/^Rss:\s+(\d+) kB/);
    if (rss) groups[name] = (groups[name] ?? 0) + Number(rss[1]);
  }
  return Object.fromEntries(Object.entries(groups).filter(([, v]) => v > 2048).sort((a, b) => b[1] - a[1]).map(([k, v]) => [k, Math.round(v / 1024)]));
}
function anonMaps(pid, name) {
  const text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  const rows = [];
  let cur = null;
  for (const l of text.split('\n')) {
    const head = l.match(/^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ (\d+)\s*(.*)$/);
    if (head) { cur = { start: head[1], size: Math.round((parseInt(head[2], 16) - parseInt(head[1], 16)) / 1024), perms: head[3], name: head[5] }; rows.push(cur); continue; }
    const rss = l.match(/^Rss:\s+(\d+) kB/);
    if (rss && cur) cur.rss = Number(rss[1]);
  }
  writeFileSync(`/tmp/pagora-maps-${name}.json`, JSON.stringify(rows));
}
function rollup(pid) {
  const t = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const get = (k) => Math.round(Number(t.match(new RegExp(`^${k}:\\s+(\\d+)`, 'm'))?.[1] ?? 0) / 1024);
  return { Rss: get('Rss'), Anon: get('Anonymous'), Shmem: get('Shared_Clean') + get('Shared_Dirty'), Private_Dirty: get('Private_Dirty') };
}

const count = `(() => {
  const f = document.querySelector('.book-frame')?.contentWindow;
  const d = f?.document;
  const c = window.__probe ?? {};
  return {
    top: document.getElementsByTagName('*').length,
    topImg: document.getElementsByTagName('img').length,
    topImgSrc: [...document.getElementsByTagName('img')].filter((i) => i.src).length,
    frame: d?.getElementsByTagName('*').length,
    frameImg: d?.getElementsByTagName('img').length,
    frameImgSrc: d ? [...d.getElementsByTagName('img')].filter((i) => i.getAttribute('src')).length : 0,
    canvases: (d?.getElementsByTagName('canvas').length ?? 0) + document.getElementsByTagName('canvas').length,
    urls: c.created + ' created / ' + c.revoked + ' revoked (top), ' + (f?.__probe?.created) + ' / ' + (f?.__probe?.revoked) + ' (frame)',
    jsHeap: (performance.memory?.usedJSHeapSize),
  };
})()`;
const patch = (w) => `(() => { const w = ${w}; if (!w || w.__probe) return; const p = w.__probe = { created: 0, revoked: 0 };
  const c = w.URL.createObjectURL.bind(w.URL), r = w.URL.revokeObjectURL.bind(w.URL);
  w.URL.createObjectURL = (b) => { p.created++; return c(b); }; w.URL.revokeObjectURL = (u) => { p.revoked++; return r(u); }; })()`;

const driven = await driveWindow({ program }, { args: [path], home, env: {} });
const web = () => descendants(driven.app.driverProcess.pid).filter((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'));
async function sample(name) {
  await sleep(3000);
  for (const pid of web()) console.log(name, pid, JSON.stringify(rollup(pid)), JSON.stringify(smaps(pid)));
  console.log(name, JSON.stringify(await driven.evaluate(count)));
  if (release) {
    await driven.evaluate(`window.__PAGORA_MEMORY__.release()`);
    await sleep(13000);
    for (const pid of web()) anonMaps(pid, name);
    for (const pid of web()) console.log(name + '+release', pid, JSON.stringify(rollup(pid)), JSON.stringify(smaps(pid)));
  }
}
try {
  await driven.waitFor(`document.querySelector('.reader.ready')`, 60000);
  if (sidebar === 'false') await driven.evaluate(`document.querySelector('.reader-toolbar [data-action="sidebar"]').click()`);
  await driven.evaluate(patch('window'));
  await driven.evaluate(patch(`document.querySelector('.book-frame').contentWindow`));
  await sample('opened');
  const label = `document.querySelector('.reader-toolbar [data-action="goto"]')?.textContent`;
  let page = 0;
  let early = false;
  while (page < pageCount - 1) {
    const before = await driven.evaluate(label);
    await driven.evaluate(`document.querySelector('.book-frame').contentWindow.book.next()`);
    await driven.waitFor(`${label} !== ${JSON.stringify(before)}`, 15000);
    page = page === 0 ? 1 : page + 2;
    await sleep(150);
    if (page >= 50 && !early) { early = true; await sample('early'); }
  }
  await sample('all');
} finally {
  await driven.close();
}
