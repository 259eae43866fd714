// Entry of the start page. Until the application controller takes over, a
// small start: the theme follows the system, and the library is loaded, shown
// and saved when the page goes away.
import { setWindowTheme } from './core/bridge.js';
import { libraryStore } from './library/library-store.js';
import { LibraryView } from './library/library-view.js';

const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
const appRoot = document.getElementById('app');

function applyTheme() {
  document.documentElement.dataset.theme = darkScheme.matches ? 'dark' : 'light';
}

applyTheme();
darkScheme.addEventListener('change', applyTheme);
setWindowTheme(null);

const app = {
  creating: null,
  notice: null,
  libraryView: null,
  openEntry() {},
  openPanel() {},
  chooseAndCreate() {},
};

window.addEventListener('focus', () => libraryStore.refreshAvailability());
window.addEventListener('beforeunload', () => libraryStore.flush());
// The shell asks for the last save itself when the window closes.
window.__pagoraBeforeClose = () => libraryStore.flush();

libraryStore.load().then(
  () => {
    app.libraryView = new LibraryView(app);
    app.libraryView.mount(appRoot);
  },
  (error) => {
    console.error('Pagora could not start:', error);
    appRoot.textContent = `Pagora could not start: ${error?.message ?? error}`;
  },
);
