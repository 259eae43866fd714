// The "System" theme in the real window follows the desktop's colour scheme
// as the settings portal tells it, and its changes, on a session bus of the
// test's own with a stand-in portal; a theme the page chose wins over it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp } from './support/app.mjs';

let folder;
let bus;
let portal;
let app;

// Answers the first line a child process writes, once it has written it.
function firstLine(child) {
  return new Promise((done, failed) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done(text.split('\n')[0]);
    });
    child.once('exit', (code) => failed(new Error(`${child.spawnfile} ended with ${code}`)));
  });
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'pagora-bus-'));
  const config = join(folder, 'bus.conf');
  // A session bus that starts none of the machine's services.
  writeFileSync(
    config,
    "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth><policy context='default'>" +
      "<allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/><allow own='*'/></policy></busconfig>",
  );
  bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await firstLine(bus);
  portal = spawn('/usr/bin/python3', [join(import.meta.dirname, 'support', 'settings_portal.py'), address, '1'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  assert.equal(await firstLine(portal), 'ready');
  app = await launchApp({ env: { DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: '1' } });
});

after(async () => {
  await app?.quit();
  portal?.kill();
  bus?.kill();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const pageTheme = () =>
  app.driver.executeScript(
    'return [document.documentElement.dataset.theme, matchMedia("(prefers-color-scheme: dark)").matches]',
  );
const themeBecomes = (theme, what, limit = 5000) =>
  app.driver.wait(async () => (await pageTheme())[0] === theme, limit, what).then(pageTheme);
const desktopScheme = (value) => portal.stdin.write(`${value}\n`);

// Answers once a child process has written `line` on a line of its own.
function lineFrom(child, line) {
  return new Promise((done) => {
    let text = '';
    const listen = (chunk) => {
      text += chunk;
      if (text.split('\n').includes(line)) {
        child.stdout.off('data', listen);
        done();
      }
    };
    child.stdout.on('data', listen);
  });
}

test('the System theme starts with the desktop\'s dark scheme and follows it to light and back', async () => {
  assert.deepEqual(await themeBecomes('dark', 'the desktop prefers dark'), ['dark', true]);
  await app.screenshot('desktop-theme-dark');
  desktopScheme(2);
  assert.deepEqual(await themeBecomes('light', 'the desktop turned light'), ['light', false]);
  desktopScheme(1);
  assert.deepEqual(await themeBecomes('dark', 'the desktop turned dark again'), ['dark', true]);
});

test('a theme the page chose is kept whatever the desktop says, until it follows the system again', async () => {
  assert.deepEqual(await app.shell('window.set_theme', { theme: 'light' }), { ok: true, value: null });
  const prefersDark = () => app.driver.executeScript('return matchMedia("(prefers-color-scheme: dark)").matches');
  await app.driver.wait(async () => (await prefersDark()) === false, 5000, 'the chosen light theme');
  desktopScheme(1);
  await new Promise((done) => setTimeout(done, 500));
  assert.equal(await prefersDark(), false);
  assert.deepEqual(await app.shell('window.set_theme', { theme: null }), { ok: true, value: null });
  await app.driver.wait(async () => (await prefersDark()) === true, 5000, 'the desktop\'s dark scheme again');
});

test('a storm of a thousand scheme changes leaves the window answering at once, in the last scheme', async () => {
  await themeBecomes('dark', 'the desktop prefers dark before the storm');
  const sent = lineFrom(portal, 'sent');
  portal.stdin.write('storm 1000 2\n');
  await sent;
  // The old window applied every change in turn and stayed busy for half a
  // minute and more; a window that applies only the latest one answers
  // within seconds even on a loaded machine.
  const limit = 10000;
  const started = Date.now();
  assert.equal(await app.driver.executeScript('return 1 + 1'), 2);
  assert.deepEqual(await themeBecomes('light', 'the last scheme of the storm', limit), ['light', false]);
  const answered = Date.now() - started;
  assert.ok(answered < limit, `the window answered after ${answered} ms`);
  console.log(`the window answered ${answered} ms after the storm`);
  await app.screenshot('desktop-theme-after-storm');
  desktopScheme(1);
  assert.deepEqual(await themeBecomes('dark', 'the desktop turned dark after the storm'), ['dark', true]);
});
