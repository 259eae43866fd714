// What the interface tests in Chromium and the window tests share: the
// repository's root, a free loopback port, and small HTTP servers on
// 127.0.0.1 that stand in for the interface's files or a model hub.
import { createServer } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { resolve } from 'node:path';

export const repoRoot = resolve(import.meta.dirname, '..', '..');

/** A port on 127.0.0.1 that nothing listens on, for a process that wants one named. */
export function freePort() {
  return new Promise((done, failed) => {
    const probe = createNetServer();
    probe.once('error', failed);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

/**
 * Serves `handler` on 127.0.0.1 at a free port. `base` is the origin with a
 * trailing slash, as the program takes a hub address; `close` also ends
 * answers still being sent.
 * @param {import('node:http').RequestListener} handler
 * @returns {Promise<{server: import('node:http').Server, origin: string, base: string, close: () => Promise<void>}>}
 */
export async function serveLocal(handler) {
  const server = createServer(handler);
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    server,
    origin,
    base: `${origin}/`,
    close() {
      const closed = new Promise((done) => server.close(() => done()));
      server.closeAllConnections();
      return closed;
    },
  };
}
