// The shared interface pieces in one place.

export { icon, icons } from './icons.js';
export { escapeHTML, elementFrom } from './html.js';
export { showMenu, closeMenu, isMenuOpen, showPopover } from './menu.js';
export { showToast } from './toast.js';
export { openSheet, closeSheet } from './sheet.js';
export { relativeTime } from './relative-time.js';
