// The toast: one short message at the bottom of the window.

const toastDuration = 2600;
let timer = null;

/**
 * Shows a message for 2.6 seconds after the last call.
 * @param {string} text
 */
export function showToast(text) {
  let toast = document.getElementById('app-toast');
  if (!toast) {
    toast = document.createElement('div');
    toast.id = 'app-toast';
    toast.className = 'toast';
    toast.setAttribute('role', 'status');
    document.body.append(toast);
  }
  toast.textContent = text;
  toast.classList.add('visible');
  clearTimeout(timer);
  timer = setTimeout(() => toast.classList.remove('visible'), toastDuration);
}
