// The application's own keys, held with the primary modifier (Ctrl, or ⌘ on
// macOS) and without Alt; they work inside text fields too.
const commands = {
  KeyO: 'open',
  KeyN: 'newBook',
  KeyY: 'history',
  Comma: 'settings',
  BracketLeft: 'library',
};

/**
 * @param {{code: string, ctrlKey: boolean, metaKey: boolean, altKey: boolean, shiftKey: boolean}} event
 * @param {boolean} mac
 * @returns {'open'|'newBook'|'history'|'settings'|'library'|null}
 */
export function globalCommandFor(event, mac) {
  const primary = mac ? event.metaKey : event.ctrlKey;
  if (!primary || event.altKey) return null;
  const command = commands[event.code] ?? null;
  if (event.shiftKey && command !== 'newBook') return null;
  return command;
}
