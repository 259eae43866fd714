// Popup menus and popovers. Only one of them is open at a time; it closes on a
// pointer press outside it, on Escape (which goes no further) and, for a menu,
// when the window loses focus.

import { escapeHTML } from './html.js';

/**
 * @typedef {'separator'|{header: string}|{label: string, action?: Function,
 *   checked?: boolean, swatch?: string, destructive?: boolean, indent?: boolean,
 *   disabled?: boolean}|false|null|undefined} MenuItem
 * Falsy entries are skipped, so a condition and an item can share one place.
 */

const margin = 8;

/** @type {{element: HTMLElement, detach: () => void} | null} */
let open = null;

/** Closes the open menu or popover, if any, and removes its listeners. */
export function closeMenu() {
  if (!open) return;
  const { element, detach } = open;
  open = null;
  detach();
  element.remove();
}

/** Whether a menu or popover is open. */
export function isMenuOpen() {
  return open !== null;
}

function watch(element, { closeOnBlur }) {
  let attached = false;
  const onPointer = (event) => {
    if (!element.contains(event.target)) closeMenu();
  };
  const onKey = (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    closeMenu();
  };
  const onBlur = () => closeMenu();
  // Listen from the next turn, so the press that opened it does not close it.
  const timer = setTimeout(() => {
    attached = true;
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('keydown', onKey, true);
    if (closeOnBlur) window.addEventListener('blur', onBlur);
  }, 0);
  open = {
    element,
    detach() {
      clearTimeout(timer);
      if (!attached) return;
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('keydown', onKey, true);
      if (closeOnBlur) window.removeEventListener('blur', onBlur);
    },
  };
}

function rowFor(item) {
  if (item === 'separator') {
    const line = document.createElement('div');
    line.className = 'menu-separator';
    line.setAttribute('role', 'separator');
    return line;
  }
  if ('header' in item) {
    const header = document.createElement('div');
    header.className = 'menu-header';
    header.textContent = item.header;
    return header;
  }
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'menu-item';
  if (item.destructive) button.classList.add('destructive');
  if (item.indent) button.classList.add('indent');
  button.setAttribute('role', 'menuitem');
  button.disabled = Boolean(item.disabled);
  const swatch = item.swatch ? `<span class="swatch" style="background:${escapeHTML(item.swatch)}"></span>` : '';
  button.innerHTML =
    `<span class="menu-check">${item.checked ? '✓' : ''}</span>${swatch}` +
    `<span class="menu-label">${escapeHTML(item.label)}</span>`;
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    if (button.disabled) return;
    closeMenu();
    item.action?.();
  });
  return button;
}

/**
 * Opens a menu below an element (right-aligned to it) or at a point in window
 * coordinates, moved inside the window and above the anchor when it would pass
 * the bottom.
 * @param {MenuItem[]} items
 * @param {Element|{x: number, y: number}} anchor
 * @returns {HTMLElement} the menu element
 */
export function showMenu(items, anchor) {
  closeMenu();
  const menu = document.createElement('div');
  menu.className = 'menu';
  menu.setAttribute('role', 'menu');
  for (const item of items) {
    if (item) menu.append(rowFor(item));
  }
  menu.style.left = '0px';
  menu.style.top = '0px';
  document.body.append(menu);
  // Layout sizes: the opening animation scales the menu, its box would be smaller.
  const width = menu.offsetWidth;
  const height = menu.offsetHeight;
  const viewWidth = window.innerWidth;
  const viewHeight = window.innerHeight;

  let x;
  let y;
  let above;
  if (anchor instanceof Element) {
    const rect = anchor.getBoundingClientRect();
    x = rect.right - width;
    if (x < margin) x = rect.left;
    y = rect.bottom + 4;
    above = rect.top - 4;
  } else {
    x = anchor.x;
    y = anchor.y;
    above = anchor.y;
  }
  x = Math.max(margin, Math.min(x, viewWidth - width - margin));
  if (y + height > viewHeight - margin) y = Math.max(margin, above - height);
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;
  watch(menu, { closeOnBlur: true });
  return menu;
}

/**
 * Shows an element in a popover centred under an anchor element.
 * @param {HTMLElement} content
 * @param {Element} anchor
 * @returns {() => void} the function that closes it
 */
export function showPopover(content, anchor) {
  closeMenu();
  const popover = document.createElement('div');
  popover.className = 'menu popover';
  popover.append(content);
  popover.style.left = '0px';
  popover.style.top = '0px';
  document.body.append(popover);
  const width = popover.offsetWidth;
  const rect = anchor.getBoundingClientRect();
  const centre = rect.left + rect.width / 2;
  const left = Math.max(margin, Math.min(centre - width / 2, window.innerWidth - width - margin));
  popover.style.left = `${left}px`;
  popover.style.top = `${rect.bottom + 6}px`;
  watch(popover, { closeOnBlur: false });
  return () => {
    if (open?.element === popover) closeMenu();
  };
}
