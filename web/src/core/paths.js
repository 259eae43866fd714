// Path texts exactly as the shell gives them: split, named and compared, never
// normalised.

/**
 * Reads the platform from the browser's platform string, or from the user
 * agent when that string is empty.
 * @param {{platform?: string, userAgent?: string}|undefined} nav
 * @returns {'macos'|'windows'|'linux'}
 */
export function detectPlatform(nav) {
  const text = nav?.platform || nav?.userAgent || '';
  if (text.includes('Mac')) return 'macos';
  if (text.includes('Win')) return 'windows';
  return 'linux';
}

/**
 * The name of the system's file manager, as shown in "Show in <name>".
 * @param {'macos'|'windows'|'linux'} platform
 */
export function fileManagerNameFor(platform) {
  if (platform === 'macos') return 'Finder';
  if (platform === 'windows') return 'File Explorer';
  return 'Files';
}

/**
 * The last segment of a path split at forward and backward slashes; the whole
 * path when that segment is empty (C:\Books\ stays C:\Books\).
 * @param {string} path
 */
export function fileName(path) {
  const text = String(path ?? '');
  const segments = text.split(/[\\/]/);
  const last = segments[segments.length - 1];
  return last === '' ? text : last;
}

/**
 * `fileName` less its last dot and the non-dot characters after it, when the
 * name ends so: Report.final.pdf gives Report.final, .pdf gives the empty text,
 * a name ending in a dot stays unchanged.
 * @param {string} path
 */
export function baseName(path) {
  const name = fileName(path);
  return name.replace(/\.[^.]+$/, '');
}

/**
 * The characters after the last dot of `fileName`, in lower case; empty when
 * there is no dot, when the last dot is the name's first character, or when
 * nothing follows it.
 * @param {string} path
 */
export function extension(path) {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return '';
  return name.slice(dot + 1).toLowerCase();
}

/**
 * Compares two paths: never equal when either is empty; without regard to
 * letter case on Windows, exactly elsewhere.
 * @param {string} a
 * @param {string} b
 * @param {'macos'|'windows'|'linux'} platform
 */
export function samePathOn(a, b, platform) {
  if (!a || !b) return false;
  if (platform === 'windows') return a.toLowerCase() === b.toLowerCase();
  return a === b;
}
