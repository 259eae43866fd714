// The book page's keys and wheel: every key goes to the application, and
// the wheel turns the flip book's pages, one turn per pause at most.
import { wheelPause, wheelTurn } from './book-geometry.js';

export class FlipKeysAndWheel {
  #wheelLockedUntil = 0;

  /**
   * Starts listening on `window`.
   * @param {object} options
   * @param {Window} options.window the book page's window
   * @param {(event: KeyboardEvent) => boolean} options.keydown the application's key handling; true cancels the key's default action
   * @param {{flipNext: () => void, flipPrev: () => void}} options.flip the flip book
   * @param {() => boolean} options.toolOn whether the highlighter or the eraser is on (the wheel then never turns)
   */
  constructor({ window, keydown, flip, toolOn }) {
    window.addEventListener('keydown', (event) => {
      if (keydown(event) === true) event.preventDefault();
    });
    window.addEventListener(
      'wheel',
      (event) => {
        const now = performance.now();
        const direction = wheelTurn(event, { toolOn: toolOn(), now, lockedUntil: this.#wheelLockedUntil });
        if (direction === 0) return;
        this.#wheelLockedUntil = now + wheelPause;
        if (direction > 0) flip.flipNext();
        else flip.flipPrev();
      },
      { passive: true },
    );
  }
}
