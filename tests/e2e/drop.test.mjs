// Files dragged onto the window from another program: the page hears "over",
// "drop" and "leave" with the paths, and the view stays on the app's page.
// The drag is made with xdotool from a small GTK window at the screen's corner.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp } from './support/app.mjs';
import { dragFromCorner, startDragSource } from './support/window-actions.mjs';

describe('files dropped on the window', () => {
  let app;
  let source;
  const paths = ['/tmp/Mon livre.pdf', '/tmp/été.epub'];
  before(async () => {
    app = await launchApp();
    await app.driver.executeScript(
      "window.__drops = []; window.__PAGORA__.listen('file-drop', (e) => window.__drops.push(e));",
    );
    source = await startDragSource(paths);
  });
  after(async () => {
    source?.kill();
    await app?.quit();
  });

  const takeDrops = () => app.driver.executeScript('const d = window.__drops; window.__drops = []; return d;');

  test('reports the paths while dragging and on the drop, and never navigates', async () => {
    // The window is centred at (50, 20): screen (650, 420) is (600, 400) in the view.
    await dragFromCorner([[100, 100], [300, 250], [500, 350], [650, 420]]);
    const drops = await takeDrops();
    const last = drops.at(-1);
    assert.equal(last.type, 'drop');
    assert.deepEqual(last.paths, paths);
    assert.deepEqual(last.position, { x: 600, y: 400 });
    const before = drops.slice(0, -1);
    assert.ok(before.length > 0 && before.every((e) => e.type === 'over'), JSON.stringify(before));
    assert.deepEqual(before.at(-1).paths, paths);
    assert.equal(drops.filter((e) => e.type === 'leave').length, 0);
    assert.equal(await app.driver.getCurrentUrl(), 'pagora://localhost/index.html');
    await app.screenshot('after-drop');
  });

  test('reports a leave when the drag goes back out', async () => {
    await dragFromCorner([[300, 250], [500, 350], [300, 250], [20, 20]]);
    const drops = await takeDrops();
    assert.ok(drops.some((e) => e.type === 'over'));
    assert.deepEqual(drops.at(-1), { type: 'leave', paths: [], position: drops.at(-1).position });
    assert.equal(drops.filter((e) => e.type === 'drop').length, 0);
  });
});
