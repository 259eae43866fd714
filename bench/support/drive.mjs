// One way for the reader benchmarks to drive either host: headless Chromium
// over a build's dist/ (preview mode) or the real window of a build's program
// (WebKitGTK under WebKitWebDriver). Scripts are expression strings evaluated
// in the top page; an expression may be a promise.
import { startPreview } from '../../tests/preview/support/harness.mjs';
import { launchApp } from '../../tests/e2e/support/app.mjs';
import { rendererBytes, webProcessBytes } from './process-memory.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * @typedef {object} Driven
 * @property {(expression: string) => Promise<any>} evaluate
 * @property {(expression: string, timeout?: number) => Promise<void>} waitFor until the expression is truthy
 * @property {(key: string) => Promise<void>} press a key (Playwright's name)
 * @property {() => number} memory resident bytes of the web content processes
 * @property {() => Promise<void>} close
 */

async function waitLoop(evaluate, expression, timeout) {
  const deadline = Date.now() + timeout;
  while (!(await evaluate(expression))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
    await sleep(100);
  }
}

/**
 * Opens `path` of a build's interface in headless Chromium.
 * @param {import('./sides.mjs').BenchSide} side
 * @param {{path?: string, mounts?: Record<string, string>, storage?: Record<string, string>, viewport?: {width: number, height: number}}} options
 * @returns {Promise<Driven>}
 */
export async function driveChromium(side, { path = '/index.html', mounts = {}, storage, viewport = { width: 1280, height: 800 } } = {}) {
  const preview = await startPreview({ mounts, dist: side.dist });
  const { page } = await preview.openPage(path, { viewport, storage });
  const evaluate = (expression) => page.evaluate(`(async () => (${expression}))()`);
  return {
    page,
    evaluate,
    waitFor: (expression, timeout = 30000) => waitLoop(evaluate, expression, timeout),
    press: (key) => page.keyboard.press(key),
    // Chromium is started by this process; its renderers are below it.
    memory: () => rendererBytes(process.pid),
    close: () => preview.close(),
  };
}

const webdriverKeys = { ArrowRight: '\uE014', ArrowLeft: '\uE012' };

/**
 * Starts a build's program in the real window.
 * @param {import('./sides.mjs').BenchSide} side
 * @param {{args?: string[], home?: Record<string, string>, env?: Record<string, string>}} options
 * @returns {Promise<Driven>}
 */
export async function driveWindow(side, { args = [], home, env = {} } = {}) {
  const app = await launchApp({ args, home, env, program: side.program });
  await app.driver.manage().setTimeouts({ script: 120000 });
  const evaluate = (expression) =>
    app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => (${expression}))().then(done, (error) => done({ scriptError: String(error) }));`,
    );
  return {
    app,
    evaluate,
    waitFor: (expression, timeout = 30000) => waitLoop(evaluate, expression, timeout),
    press: async (key) => {
      await app.driver.actions().keyDown(webdriverKeys[key] ?? key).keyUp(webdriverKeys[key] ?? key).perform();
    },
    memory: () => webProcessBytes(app.driverProcess.pid),
    close: () => app.quit(),
  };
}

export { sleep };
