// Entry of the start page: the application controller takes the window.
import { App } from './app/app.js';
import { renderSettings } from './settings/settings-page.js';

export const app = new App(document.getElementById('app'), { settingsPage: renderSettings });
app.start().catch(() => {
  // The controller has already shown why it could not start.
});
