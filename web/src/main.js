// Entry of the start page: the application controller takes the window.
import { App } from './app/app.js';
import { setSettingsPage } from './library/library-view.js';
import { renderSettings } from './settings/settings-page.js';

setSettingsPage((body, view) => renderSettings(body, view.app));

export const app = new App(document.getElementById('app'));
app.start().catch(() => {
  // The controller has already shown why it could not start.
});
