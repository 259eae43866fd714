// The processes of a launch as /proc shows them: the program under its driver
// and the web view's helper processes under the program.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { programPath } from './app.mjs';

/** The direct children of a process (none once it is gone). */
export function childrenOf(pid) {
  const found = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const list = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (list) found.push(...list.split(/\s+/).map(Number));
    }
  } catch {
    // gone already
  }
  return found;
}

/** Every process below `pid`, nearest first. */
export function descendantsOf(pid) {
  const all = [];
  const queue = childrenOf(pid);
  while (queue.length) {
    const child = queue.shift();
    all.push(child);
    queue.push(...childrenOf(child));
  }
  return all;
}

/** The process below `parentPid` that runs `program` (build/pagora by default). */
export function programPidOf(parentPid, program = programPath) {
  for (const pid of descendantsOf(parentPid)) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === program) return pid;
    } catch {
      // ended meanwhile
    }
  }
  throw new Error('the program is not running');
}

/** True while the process exists and has not ended (a zombie has). */
export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z/.test(stat);
  } catch {
    return false;
  }
}
