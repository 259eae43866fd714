// Starts the real program under WebKitWebDriver for end-to-end tests.
//
// Each launch gets its own driver on a free port and a fresh home with its own
// XDG data, state, cache and config folders, so tests never see each other's
// files. The page API is reached through execute scripts against
// window.__PAGORA__.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import webdriver from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';
import { freePort, repoRoot } from '../../support/local-server.mjs';
import { limit } from '../../support/time-limits.mjs';

const { WebDriver, Capabilities } = webdriver;

export { repoRoot };
export const programPath = join(repoRoot, 'build', 'pagora');
export const screenshotDir = join(repoRoot, 'build', 'e2e-screenshots');

async function waitForDriver(url, driverProcess) {
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline) {
    if (driverProcess.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driverProcess.exitCode}`);
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

/**
 * Makes a fresh home for one launch: {root, home, data, state, cache, config, runtime}.
 * @returns {Record<string, string>}
 */
export function freshHome() {
  const root = mkdtempSync(join(tmpdir(), 'pagora-e2e-'));
  const dirs = { root, home: join(root, 'home') };
  dirs.data = join(dirs.home, '.local', 'share');
  dirs.state = join(dirs.home, '.local', 'state');
  dirs.cache = join(dirs.home, '.cache');
  dirs.config = join(dirs.home, '.config');
  // The single-instance lock lives in the runtime folder: one per launch, so
  // launches of other tests (or a reader the user runs) never meet this one.
  dirs.runtime = join(root, 'runtime');
  for (const dir of [dirs.data, dirs.state, dirs.cache, dirs.config]) mkdirSync(dir, { recursive: true });
  mkdirSync(dirs.runtime, { mode: 0o700 });
  return dirs;
}

/**
 * Removes a home made by freshHome. The web view's helper processes may still
 * be writing their caches for a moment after the program ends.
 * @param {Record<string, string>} home
 */
export function removeHome(home) {
  try {
    rmSync(home.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch {
    // left for the system's cleaning of temporary files
  }
}

/**
 * The environment of a process that lives in `home`.
 * @param {Record<string, string>} home
 */
export function homeEnvironment(home) {
  return {
    ...process.env,
    HOME: home.home,
    XDG_DATA_HOME: home.data,
    XDG_STATE_HOME: home.state,
    XDG_CACHE_HOME: home.cache,
    XDG_CONFIG_HOME: home.config,
    XDG_RUNTIME_DIR: home.runtime,
  };
}

/**
 * Launches build/pagora (or `program`) with ["--automation", ...args] in a
 * fresh home (or the given one) and waits for its start page and page API.
 * @param {{args?: string[], home?: Record<string, string>, env?: Record<string, string>, program?: string}} [options]
 */
export async function launchApp({ args = [], home = freshHome(), env = {}, program = programPath } = {}) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...homeEnvironment(home), ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  driverProcess.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  try {
    await waitForDriver(url, driverProcess);
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] },
    });
    const executor = new http.Executor(new http.HttpClient(url));
    const driver = WebDriver.createSession(executor, capabilities);
    await driver.getSession();
    const app = new LaunchedApp(driver, driverProcess, home, () => stderr);
    await app.waitForPage();
    return app;
  } catch (error) {
    driverProcess.kill();
    throw new Error(`${error.message}\n${stderr}`);
  }
}

export class LaunchedApp {
  constructor(driver, driverProcess, home, stderr) {
    this.driver = driver;
    this.home = home;
    this.driverProcess = driverProcess;
    this.stderr = stderr;
  }

  /** Waits until the app's page has loaded and its page API exists. */
  async waitForPage(timeout = limit(15000)) {
    await this.driver.wait(
      () =>
        this.driver.executeScript(
          'return document.readyState === "complete" && location.protocol === "pagora:" && !!window.__PAGORA__',
        ),
      timeout,
    );
  }

  /**
   * Calls window.__PAGORA__.invoke in the page. Raw arguments are passed as
   * arrays of byte values (sent as a Uint8Array); raw answers come back the
   * same way. Resolves {ok: true, value} or {ok: false, error}.
   */
  invoke(command, args, headers, { raw = false } = {}) {
    return this.driver.executeAsyncScript(
      `const [command, args, headers, raw, done] = arguments;
       const body = raw ? new Uint8Array(args) : args;
       window.__PAGORA__.invoke(command, body, headers).then(
         (value) => done({ ok: true, value: value instanceof ArrayBuffer ? Array.from(new Uint8Array(value)) : value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      command,
      args,
      headers,
      raw,
    );
  }

  /** Calls window.__PAGORA__.shell in the page; resolves {ok, value} or {ok: false, error}. */
  shell(operation, args) {
    return this.driver.executeAsyncScript(
      `const [operation, args, done] = arguments;
       window.__PAGORA__.shell(operation, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      operation,
      args,
    );
  }

  /**
   * Starts the program again in the same home, as a later launch would, and
   * answers {code, stderr} once it exits.
   */
  launchAgain(args, { cwd = repoRoot } = {}) {
    return new Promise((done) => {
      const later = spawn(programPath, args, { cwd, env: homeEnvironment(this.home), stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      later.stderr.on('data', (chunk) => {
        stderr += chunk;
      });
      later.on('exit', (code) => done({ code, stderr }));
    });
  }

  /** Saves a screenshot as build/e2e-screenshots/<name>.png and answers its path. */
  async screenshot(name) {
    mkdirSync(screenshotDir, { recursive: true });
    const file = join(screenshotDir, `${name}.png`);
    writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    return file;
  }

  /** Ends the session (which ends the program), the driver and the home. */
  async quit() {
    try {
      // The window asks its page for a last save before it goes, so the
      // driver may find it already gone when it looks again.
      await this.driver.quit().catch((error) => {
        if (error?.name !== 'NoSuchWindowError') throw error;
      });
    } finally {
      this.driverProcess.kill();
      removeHome(this.home);
    }
  }
}
