// A drawing context that forwards everything to the real one except its two
// text operations, so that a page rendered through it keeps its shapes and
// pictures but loses the text it draws as text.

const droppedCalls = new Set(['fillText', 'strokeText']);
const ignore = () => {};

/**
 * Wraps a 2D context.
 * @param {CanvasRenderingContext2D} context
 * @returns {CanvasRenderingContext2D}
 */
export function textlessContext(context) {
  return new Proxy(context, {
    get(target, property) {
      if (droppedCalls.has(property)) return ignore;
      const value = Reflect.get(target, property, target);
      return typeof value === 'function' ? value.bind(target) : value;
    },
    set(target, property, value) {
      return Reflect.set(target, property, value, target);
    },
  });
}
