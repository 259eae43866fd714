// Entry of the start page: applies the theme and shows the library until the
// application controller takes over from here.
import { setWindowTheme } from './core/bridge.js';

const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');

function applyTheme() {
  document.documentElement.dataset.theme = darkScheme.matches ? 'dark' : 'light';
}

applyTheme();
darkScheme.addEventListener('change', applyTheme);
setWindowTheme(null);
document.getElementById('app').textContent = '';
