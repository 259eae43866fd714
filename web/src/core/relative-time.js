// English relative-time texts ("yesterday", "3 days ago", "in 2 hours").

const units = [
  ['year', 31_536_000],
  ['month', 2_592_000],
  ['week', 604_800],
  ['day', 86_400],
  ['hour', 3_600],
  ['minute', 60],
  ['second', 1],
];

let formatter = null;

/**
 * The relative-time text of an ISO date-time, measured from `now`.
 * @param {string} iso
 * @param {number} [now] milliseconds since the epoch
 * @returns {string}
 */
export function relativeTime(iso, now = Date.now()) {
  formatter ??= new Intl.RelativeTimeFormat('en', { numeric: 'auto' });
  const seconds = (Date.parse(iso) - now) / 1000;
  if (!Number.isFinite(seconds)) return '';
  const magnitude = Math.abs(seconds);
  const [unit, length] = units.find(([, len]) => len <= magnitude) ?? units[units.length - 1];
  // Nearest integer with halves going upwards: -1.5 gives -1.
  const value = Math.floor(seconds / length + 0.5) || 0;
  return formatter.format(value, unit);
}
