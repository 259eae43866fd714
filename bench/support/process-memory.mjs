// Resident memory of the processes a benchmark starts, read from /proc: the
// web process of the real window and the renderers of Chromium.
import { readFileSync, readdirSync } from 'node:fs';

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return '';
  }
}

/** Every process below `root`, found through their parents. */
export function descendants(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = read(`/proc/${name}/stat`);
    // The command name sits in parentheses and may itself hold spaces.
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
  }
  const found = [];
  const queue = [root];
  while (queue.length > 0) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

/** Resident memory of one process in bytes (0 once it is gone). */
export function residentBytes(pid) {
  const line = read(`/proc/${pid}/status`).match(/^VmRSS:\s+(\d+) kB/m);
  return line ? Number(line[1]) * 1024 : 0;
}

// Chromium rewrites its command line into one string: split at both.
const command = (pid) => read(`/proc/${pid}/cmdline`).split(/[\0 ]/);
const shortName = (pid) => read(`/proc/${pid}/comm`).trim();

/** Resident memory of the WebKitGTK web processes below `root`. */
export function webProcessBytes(root) {
  return descendants(root)
    .filter((pid) => shortName(pid).startsWith('WebKitWebProces'))
    .reduce((sum, pid) => sum + residentBytes(pid), 0);
}

/**
 * Resident memory of the largest of Chromium's renderer processes below
 * `root`: the one of the page (its frame shares it); the others are spares.
 */
export function rendererBytes(root) {
  return descendants(root)
    .filter((pid) => command(pid).includes('--type=renderer'))
    .reduce((largest, pid) => Math.max(largest, residentBytes(pid)), 0);
}

export const megabytes = (bytes) => bytes / 1048576;

/**
 * Where a process's memory mappings lie, from /proc/PID/smaps: runs of
 * neighbouring anonymous mappings (an allocator's reserved region, split
 * wherever it changed the advice or protection of some pages), the largest
 * first, each with its count of mappings, its size, its resident part and how
 * many of its mappings are kept out of core dumps (the `dd` flag an allocator
 * sets on the pages it gave back); then the named files by count.
 */
export function mappingRuns(pid, top = 6) {
  const text = read(`/proc/${pid}/smaps`);
  const maps = [];
  let current = null;
  for (const line of text.split('\n')) {
    const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      current = { start: parseInt(head[1], 16), end: parseInt(head[2], 16), perms: head[3], name: head[4], rss: 0, dd: false };
      maps.push(current);
    } else if (current && line.startsWith('Rss:')) {
      current.rss = Number(line.split(/\s+/)[1]) * 1024;
    } else if (current && line.startsWith('VmFlags:')) {
      current.dd = / dd/.test(line);
    }
  }
  const runs = [];
  const files = new Map();
  let run = null;
  for (const map of maps) {
    if (map.name) {
      files.set(map.name, (files.get(map.name) ?? 0) + 1);
      run = null;
      continue;
    }
    if (!run || run.end !== map.start) {
      run = { start: map.start, end: map.end, count: 0, bytes: 0, rss: 0, dd: 0, perms: new Map() };
      runs.push(run);
    }
    run.end = map.end;
    run.count += 1;
    run.bytes += map.end - map.start;
    run.rss += map.rss;
    if (map.dd) run.dd += 1;
    run.perms.set(map.perms, (run.perms.get(map.perms) ?? 0) + 1);
  }
  const mb = (bytes) => `${(bytes / 1048576).toFixed(0)}M`;
  const anonymous = runs.reduce((sum, r) => sum + r.count, 0);
  const largest = runs
    .sort((a, b) => b.count - a.count)
    .slice(0, top)
    .map((r) => `${r.count}@${r.start.toString(16)}(${mb(r.bytes)},rss ${mb(r.rss)},dd ${r.dd},${[...r.perms].map(([p, n]) => `${p}:${n}`).join('/')})`);
  const named = [...files].sort((a, b) => b[1] - a[1]).slice(0, 3).map(([name, n]) => `${n} ${name.split('/').pop()}`);
  return `${maps.length} maps, ${anonymous} anonymous in ${runs.length} runs; largest ${largest.join(' ')}; files ${named.join(', ')}`;
}
