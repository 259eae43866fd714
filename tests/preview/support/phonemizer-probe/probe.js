// Puts the page side of the phonemiser on the window, built by Vite exactly
// as the interface builds it, so that a test can call it.
import { requestPhonemes } from '../../../../web/src/tts/phonemizer.js';

window.requestPhonemes = requestPhonemes;
window.probeReady = true;
