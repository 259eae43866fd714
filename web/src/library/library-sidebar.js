// The library view's sidebar: the rows of the library's sections and of the
// user's collections, renaming a collection in place, the collection menu,
// and the Settings card in the footer.

import { escapeHTML } from '../core/html.js';
import { icon } from '../core/icons.js';
import { showMenu } from '../core/menu.js';
import { sidebarRowHTML } from './library-markup.js';

export const collectionPrefix = 'collection:';

export class LibrarySidebar {
  #view;
  #store;
  #bridge;
  #list;
  #footer;
  /** the collection name field while a name is edited, kept across renders */
  #nameField = null;
  /** true while the name field is moved into a redrawn sidebar (its blur is no commit) */
  #movingNameField = false;

  /**
   * @param {object} options
   * @param {import('./library-view.js').LibraryView} options.view whose selection and edited collection it shows
   * @param {import('./library-store.js').LibraryStore} options.store
   * @param {object} options.bridge `confirmDialog`
   * @param {HTMLElement} options.list the scrolling list of rows
   * @param {HTMLElement} options.footer
   */
  constructor({ view, store, bridge, list, footer }) {
    this.#view = view;
    this.#store = store;
    this.#bridge = bridge;
    this.#list = list;
    this.#footer = footer;
    list.addEventListener('click', (event) => this.#clicked(event));
    list.addEventListener('contextmenu', (event) => this.#menu(event));
    footer.addEventListener('click', (event) => {
      if (event.target.closest('[data-section]')) view.select('settings');
    });
  }

  /** Draws the rows and the footer; a name being edited keeps its field and focus. */
  render() {
    const field = this.#nameField;
    const hadFocus = Boolean(field) && document.activeElement === field;
    this.#movingNameField = true;
    try {
      this.#drawRows();
    } finally {
      this.#movingNameField = false;
    }
    if (hadFocus && this.#nameField === field && field.isConnected) field.focus();
    this.#drawFooter();
  }

  /** Edits the name of a collection in its row. */
  startEditing(collection) {
    this.#view.editingCollectionID = collection.id;
    this.#nameField = null;
    this.#view.render();
  }

  #drawRows() {
    const view = this.#view;
    const row = (section, title, iconName) => sidebarRowHTML({ section, title, iconName, selected: view.selection === section });
    const collections = this.#store.collections
      .map((c) =>
        c.id === view.editingCollectionID
          ? `<div class="sidebar-row-edit" data-editing="${escapeHTML(c.id)}"></div>`
          : sidebarRowHTML({
              section: collectionPrefix + c.id,
              title: c.name,
              iconName: 'list',
              selected: view.selection === collectionPrefix + c.id,
              collectionID: c.id,
            }),
      )
      .join('');
    this.#list.innerHTML =
      `<div class="sidebar-group"><div class="sidebar-group-title">Library</div>` +
      row('history', 'All', 'books') +
      row('favorites', 'Favorites', 'star') +
      row('bookmarks', 'Bookmarks', 'bookmark') +
      row('myWords', 'My Words', 'highlighter') +
      `</div><div class="sidebar-group"><div class="sidebar-group-title">My Collections</div>${collections}` +
      sidebarRowHTML({ title: 'New Collection', iconName: 'plus', secondary: true, newCollection: true }) +
      `</div>`;
    const slot = this.#list.querySelector('[data-editing]');
    if (slot) this.#placeNameField(slot);
    else this.#nameField = null;
  }

  #placeNameField(slot) {
    const collection = this.#store.collection(this.#view.editingCollectionID);
    if (this.#nameField?.dataset.collection !== collection.id) this.#nameField = this.#makeNameField(collection);
    slot.replaceWith(this.#nameField);
  }

  #makeNameField(collection) {
    const field = document.createElement('input');
    field.type = 'text';
    field.className = 'sidebar-row-field';
    field.value = collection.name;
    field.spellcheck = false;
    field.dataset.collection = collection.id;
    field.setAttribute('aria-label', 'Collection Name');
    let done = false;
    const finish = (commit) => {
      if (done) return;
      done = true;
      this.#view.editingCollectionID = null;
      this.#nameField = null;
      const name = field.value.trim();
      const current = this.#store.collection(collection.id);
      if (commit && current && name !== '' && name !== current.name) this.#store.renameCollection(current, name);
      else this.#view.render();
    };
    field.addEventListener('keydown', (event) => {
      // Keys typed in the field belong to it: no shortcut fires.
      event.stopPropagation();
      if (event.key === 'Enter') finish(true);
      else if (event.key === 'Escape') {
        event.preventDefault();
        finish(false);
      }
    });
    field.addEventListener('blur', () => {
      if (!this.#movingNameField) finish(true);
    });
    requestAnimationFrame(() => {
      if (!field.isConnected) return;
      field.focus();
      field.select();
    });
    return field;
  }

  #clicked(event) {
    const row = event.target.closest('button');
    if (!row) return;
    if (row.hasAttribute('data-new-collection')) this.#view.requestNewCollection(null);
    else if (row.dataset.section) this.#view.select(row.dataset.section);
  }

  #menu(event) {
    const row = event.target.closest('[data-collection]');
    if (!row) return;
    event.preventDefault();
    const collection = this.#store.collection(row.dataset.collection);
    if (!collection) return;
    showMenu(
      [
        { label: 'Rename', action: () => this.startEditing(collection) },
        { label: 'Delete Collection…', destructive: true, action: () => this.#askDelete(collection) },
      ],
      { x: event.clientX, y: event.clientY },
    );
  }

  async #askDelete(collection) {
    const yes = await this.#bridge.confirmDialog(`Delete “${collection.name}”?`, {
      detail: 'The books stay in your library.',
      okLabel: 'Delete Collection',
    });
    if (!yes) return;
    if (this.#view.selection === collectionPrefix + collection.id) this.#view.selection = 'history';
    this.#store.deleteCollection(collection);
  }

  #drawFooter() {
    const selected = this.#view.selection === 'settings' ? ' selected' : '';
    this.#footer.innerHTML =
      `<button type="button" class="footer-card${selected}" data-section="settings">` +
      `<span class="footer-badge">${icon('gear', { size: 20 })}</span>` +
      `<span class="footer-text"><span class="footer-title">Settings</span>` +
      `<span class="footer-subtitle">Preferences</span></span></button>`;
  }
}
