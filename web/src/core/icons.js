// Line icons on a 24 × 24 grid, stroked in the current text colour; the few
// filled shapes say so themselves.

const filled = 'fill="currentColor" stroke="none"';

const starShape = 'M12 3.6l2.6 5.3 5.8.85-4.2 4.1 1 5.8L12 16.9l-5.2 2.75 1-5.8-4.2-4.1 5.8-.85z';
const bookmarkShape = 'M7.2 3.5h9.6c.7 0 1.2.5 1.2 1.2v15.8l-6-4.3-6 4.3V4.7c0-.7.5-1.2 1.2-1.2z';
const highlighterBody = 'M15.3 3.8l4.9 4.9-8.3 8.3-4.9-4.9z';
const highlighterTip = '<path d="M7 12.1l-2.6 5.6 1.9 1.9 5.6-2.6"/><path d="M3.5 21h6"/>';
const eraserBody = 'M8.6 19.5L4 14.9a1.5 1.5 0 0 1 0-2.1l8.9-8.9a1.5 1.5 0 0 1 2.1 0l5.1 5.1a1.5 1.5 0 0 1 0 2.1l-8.4 8.4z';
const eraserBase = '<path d="M8.6 19.5H20"/><path d="M8.4 8.4l7.2 7.2"/>';

/** Icon name -> the SVG shapes of that icon. */
export const icons = Object.freeze({
  chevronLeft: '<path d="M15 5l-7 7 7 7"/>',
  chevronRight: '<path d="M9 5l7 7-7 7"/>',
  books:
    '<rect x="3.5" y="4" width="4.5" height="16" rx="1"/><rect x="9" y="6" width="4.5" height="14" rx="1"/>' +
    '<path d="M14.6 7.4l3.6-1 3.6 13.1-3.6 1z"/>',
  star: `<path d="${starShape}"/>`,
  starFill: `<path d="${starShape}" fill="currentColor"/>`,
  bookmark: `<path d="${bookmarkShape}"/>`,
  bookmarkFill: `<path d="${bookmarkShape}" fill="currentColor"/>`,
  highlighter: `<path d="${highlighterBody}"/>${highlighterTip}`,
  highlighterFill: `<path d="${highlighterBody}" fill="currentColor"/>${highlighterTip}`,
  eraser: `<path d="${eraserBody}"/>${eraserBase}`,
  eraserFill: `<path d="${eraserBody}" fill="currentColor"/><path d="M8.6 19.5H20"/>`,
  plus: '<path d="M12 5v14M5 12h14"/>',
  list: '<path d="M5 7h14M5 12h14M5 17h14"/>',
  history: '<path d="M4 12a8 8 0 1 0 2.35-5.65"/><path d="M4 4.5v3.8h3.8"/><path d="M12 8v4.4l3 1.8"/>',
  folder:
    '<path d="M3.5 6.5A1.5 1.5 0 0 1 5 5h4.6l2 2.3H19a1.5 1.5 0 0 1 1.5 1.5V18a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 18z"/>' +
    '<path d="M3.5 10h17"/>',
  ellipsis:
    `<circle cx="6" cy="12" r="1.6" ${filled}/><circle cx="12" cy="12" r="1.6" ${filled}/>` +
    `<circle cx="18" cy="12" r="1.6" ${filled}/>`,
  search: '<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5 5"/>',
  sidebar: '<rect x="3.5" y="5" width="17" height="14" rx="2.5"/><path d="M9.5 5v14"/>',
  x: '<path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/>',
  check: '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
  doc:
    '<path d="M6.5 3.5H14l4.5 4.5v11.5a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1v-15a1 1 0 0 1 1-1z"/>' +
    '<path d="M14 3.5V8h4.5"/><path d="M8.5 12.5h7M8.5 16h7"/>',
  trash:
    '<path d="M4.5 6.5h15"/><path d="M9.5 6.5V4.5h5v2"/><path d="M6.5 6.5l1 13h9l1-13"/>' +
    '<path d="M10.3 10.5v5.5M13.7 10.5v5.5"/>',
  restore: '<circle cx="12" cy="12" r="8.5"/><path d="M8 12a4 4 0 1 0 1.2-2.85"/><path d="M8.6 6.7v2.8h2.8"/>',
  info: `<circle cx="12" cy="12" r="8.5"/><path d="M12 11v5.5"/><circle cx="12" cy="7.9" r="1" ${filled}/>`,
  expand: '<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/>',
  play: `<path d="M8 5.2v13.6l10.6-6.8z" ${filled}/>`,
  pause: `<rect x="6.5" y="5" width="4" height="14" rx="1" ${filled}/><rect x="13.5" y="5" width="4" height="14" rx="1" ${filled}/>`,
  stop: `<rect x="6" y="6" width="12" height="12" rx="2.5" ${filled}/>`,
  speaker: '<path d="M4 9.5v5h3.5l4.5 4v-13l-4.5 4z"/><path d="M15.5 9a4.2 4.2 0 0 1 0 6"/><path d="M18 6.5a7.8 7.8 0 0 1 0 11"/>',
  translate:
    '<path d="M3 5.5h8M7 3.5v2M9.5 5.5c-.8 3.4-3 6.1-6 7.4M5.4 8.4c1 2 2.8 3.6 5.1 4.4"/>' +
    '<path d="M12.5 20.5l4-10 4 10M14 17h5"/>',
  gear:
    '<circle cx="12" cy="12" r="4.2"/>' +
    '<path d="M12 3v2.6M12 18.4V21M3 12h2.6M18.4 12H21M5.64 5.64l1.84 1.84M16.52 16.52l1.84 1.84' +
    'M18.36 5.64l-1.84 1.84M7.48 16.52l-1.84 1.84"/>',
});

/**
 * The SVG markup of a named icon: a 24 × 24 view box drawn `size` pixels
 * square, stroked in the current colour; an unknown name draws nothing.
 * @param {string} name
 * @param {{size?: number, className?: string}} [options]
 * @returns {string}
 */
export function icon(name, { size = 18, className = '' } = {}) {
  const shapes = Object.hasOwn(icons, name) ? icons[name] : '';
  const classes = className ? `icon ${className}` : 'icon';
  return (
    `<svg class="${classes}" width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" ` +
    `stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round" ` +
    `aria-hidden="true" focusable="false">${shapes}</svg>`
  );
}
