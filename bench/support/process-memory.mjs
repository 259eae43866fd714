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
