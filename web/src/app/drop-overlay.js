// The overlay shown while files are dragged over the window.
let overlay = null;

export const dropOverlay = {
  show() {
    if (overlay) return;
    overlay = document.createElement('div');
    overlay.className = 'drop-overlay';
    const card = document.createElement('div');
    card.className = 'drop-card';
    const first = document.createElement('div');
    first.textContent = 'Drop a PDF, EPUB or CBZ to read it,';
    const second = document.createElement('div');
    second.textContent = 'or files to create a book';
    card.append(first, second);
    overlay.append(card);
    document.body.append(overlay);
  },
  hide() {
    overlay?.remove();
    overlay = null;
  },
};
