// The shared pieces in Chromium: menus at the window's edges, the toast's
// timing, Escape closing only the open popup, the theme, the preview back end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { repoRoot, startPreview } from './support/harness.mjs';
import { limit } from '../support/time-limits.mjs';

let preview;
before(async () => {
  // The modules are also served unbundled, so a test can import one directly.
  preview = await startPreview({ mounts: { '/src/': join(repoRoot, 'web', 'src') } });
});
after(() => preview?.close());

async function blankPage(options) {
  const opened = await preview.openPage('/index.html', options);
  await opened.page.evaluate(async () => {
    window.ui = await import('/src/core/ui.js');
    document.getElementById('app').innerHTML = '';
  });
  return opened;
}

test('menus stay inside the window and open above when they would pass the bottom', async () => {
  const { page, errors } = await blankPage({ viewport: { width: 800, height: 600 } });
  const place = (anchor) =>
    page.evaluate((anchor) => {
      const items = [{ label: 'One' }, 'separator', { header: 'Head' }, { label: 'Two', indent: true }, null, false, { label: 'Three' }];
      let target = anchor;
      if (anchor.button) {
        const button = document.createElement('button');
        Object.assign(button.style, { position: 'fixed', ...anchor.button, width: '40px', height: '20px' });
        document.body.append(button);
        target = button;
      }
      const menu = window.ui.showMenu(items, target);
      // The placed box without the opening animation's scale.
      const left = parseFloat(menu.style.left);
      const top = parseFloat(menu.style.top);
      const r = { left, top, right: left + menu.offsetWidth, bottom: top + menu.offsetHeight, height: menu.offsetHeight };
      const b = target instanceof Element ? target.getBoundingClientRect() : null;
      return {
        left: r.left, top: r.top, right: r.right, bottom: r.bottom, height: r.height,
        anchor: b && { left: b.left, top: b.top, bottom: b.bottom, right: b.right },
        rows: menu.children.length,
        menus: document.querySelectorAll('.menu').length,
      };
    }, anchor);

  const leftEdge = await place({ button: { left: '10px', top: '100px' } });
  assert.equal(leftEdge.left, leftEdge.anchor.left, 'starts at the narrow button’s left edge');
  assert.equal(leftEdge.top, leftEdge.anchor.bottom + 4);
  assert.equal(leftEdge.rows, 5, 'falsy entries are skipped');

  const rightAligned = await place({ button: { left: '500px', top: '100px' } });
  assert.equal(rightAligned.right, rightAligned.anchor.right);
  assert.equal(rightAligned.menus, 1, 'a second menu replaces the first');

  const bottom = await place({ button: { left: '500px', top: '570px' } });
  assert.equal(bottom.bottom, bottom.anchor.top - 4, 'opens above its anchor');

  const point = await place({ x: 790, y: 50 });
  assert.equal(point.right, 800 - 8, 'moved left until 8 inside the window');
  assert.equal(point.top, 50);
  assert.deepEqual(errors, []);
});

test('a menu taller than the window scrolls inside it', async () => {
  const { page } = await blankPage({ viewport: { width: 800, height: 300 } });
  const box = await page.evaluate(() => {
    const items = Array.from({ length: 40 }, (_, i) => ({ label: `Row ${i}` }));
    const menu = window.ui.showMenu(items, { x: 20, y: 20 });
    const top = parseFloat(menu.style.top);
    return { top, bottom: top + menu.offsetHeight };
  });
  assert.ok(box.top >= 8 && box.bottom <= 300 - 8, JSON.stringify(box));
});

test('picking a row closes the menu and then runs its action; disabled rows do nothing', async () => {
  const { page } = await blankPage();
  await page.evaluate(() => {
    window.picked = [];
    window.ui.showMenu(
      [
        { label: 'Go', action: () => window.picked.push(document.querySelectorAll('.menu').length) },
        { label: 'Off', disabled: true, action: () => window.picked.push('off') },
        { label: 'Delete', destructive: true, checked: true, swatch: '#FFE066' },
      ],
      { x: 100, y: 100 },
    );
  });
  const deleteRow = page.locator('.menu-item.destructive');
  assert.equal(await deleteRow.locator('.menu-check').textContent(), '✓');
  assert.equal(await deleteRow.locator('.swatch').count(), 1);
  await page.locator('.menu-item', { hasText: 'Off' }).click({ force: true });
  assert.equal(await page.locator('.menu').count(), 1);
  await page.locator('.menu-item', { hasText: 'Go' }).click();
  assert.deepEqual(await page.evaluate(() => window.picked), [0]);
  assert.equal(await page.locator('.menu').count(), 0);
});

test('Escape closes only the open popup and reaches no other handler', async () => {
  const { page } = await blankPage();
  await page.evaluate(() => {
    window.keys = [];
    document.addEventListener('keydown', (e) => window.keys.push(e.key));
    window.ui.openSheet({ title: 'Sheet', bodyHTML: '<button id="inner">Inner</button>' });
  });
  await page.waitForTimeout(20);
  await page.evaluate(() => window.ui.showMenu([{ label: 'A' }], document.getElementById('inner')));
  await page.waitForTimeout(20);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.menu').count(), 0);
  assert.equal(await page.locator('.sheet').count(), 1, 'the sheet behind the menu stays');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.sheet-backdrop').count(), 0);
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => window.keys), ['Escape'], 'only the last Escape found nothing to close');
});

test('a popover sits centred under its anchor and closes on a press outside', async () => {
  const { page } = await blankPage();
  const box = await page.evaluate(() => {
    const anchor = document.createElement('button');
    Object.assign(anchor.style, { position: 'fixed', left: '300px', top: '40px', width: '100px', height: '30px' });
    document.body.append(anchor);
    const content = document.createElement('div');
    content.style.width = '120px';
    content.textContent = 'Hello';
    window.closePopover = window.ui.showPopover(content, anchor);
    const popover = document.querySelector('.popover');
    return { centre: parseFloat(popover.style.left) + popover.offsetWidth / 2, top: parseFloat(popover.style.top) };
  });
  assert.equal(box.centre, 350);
  assert.equal(box.top, 40 + 30 + 6);
  await page.waitForTimeout(20);
  await page.mouse.click(700, 500);
  assert.equal(await page.locator('.popover').count(), 0);
});

test('the sheet frame closes on its button and on the backdrop; one sheet at a time', async () => {
  const { page } = await blankPage();
  await page.evaluate(() => {
    window.ui.openSheet({ title: 'First' });
    window.ui.openSheet({ title: 'Second', searchPlaceholder: 'Search' });
  });
  assert.equal(await page.locator('.sheet-backdrop').count(), 1);
  assert.equal(await page.locator('.sheet [role=dialog], .sheet[role=dialog]').count(), 1);
  assert.equal(await page.locator('.sheet-search').count(), 1);
  assert.equal(await page.getAttribute('[data-close]', 'title'), 'Close');
  await page.click('[data-close]');
  assert.equal(await page.locator('.sheet-backdrop').count(), 0);
  await page.evaluate(() => window.ui.openSheet({ title: 'Third' }));
  await page.mouse.click(5, 5);
  assert.equal(await page.locator('.sheet-backdrop').count(), 0);
});

test('the toast stays 2.6 s after the last call', async () => {
  const { page } = await preview.openPage('/index.html', { clock: true });
  await page.evaluate(async () => {
    window.ui = await import('/src/core/ui.js');
  });
  // Only runFor moves the clock from here: on a busy machine the real time
  // between two steps would otherwise count too.
  await page.clock.pauseAt(new Date(Date.now() + 1000));
  await page.evaluate(() => window.ui.showToast('First'));
  await page.clock.runFor(1000);
  await page.evaluate(() => window.ui.showToast('Second'));
  // Read in the page: locator polling would run on the fake clock too.
  const toast = () => page.evaluate(() => {
    const element = document.getElementById('app-toast');
    return `${element.textContent} ${element.className}`;
  });
  assert.equal(await toast(), 'Second toast visible');
  await page.clock.runFor(2500);
  assert.equal(await toast(), 'Second toast visible');
  await page.clock.runFor(200);
  assert.equal(await toast(), 'Second toast');
});

test('the theme follows the system colour scheme', async () => {
  const { page, errors } = await preview.openPage('/index.html', { colorScheme: 'dark' });
  const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
  const bg = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(await theme(), 'dark');
  assert.equal(await bg(), 'rgb(30, 30, 32)');
  await page.emulateMedia({ colorScheme: 'light' });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light', null, { timeout: limit(2000) });
  assert.equal(await bg(), 'rgb(255, 255, 255)');
  const tokens = await page.evaluate(() => {
    document.documentElement.dataset.theme = 'dark';
    const style = getComputedStyle(document.documentElement);
    return ['--action', '--danger', '--menu'].map((name) => style.getPropertyValue(name).trim());
  });
  assert.deepEqual(tokens, ['#2b6ce1', '#ff6961', 'rgba(44, 44, 47, .98)']);
  assert.deepEqual(errors, []);
});

test('the stacking order puts the toast above menus, the drop overlay and sheets', async () => {
  const { page } = await blankPage();
  const order = await page.evaluate(() => {
    window.ui.openSheet({ title: 'S' });
    window.ui.showMenu([{ label: 'M' }], { x: 1, y: 1 });
    window.ui.showToast('T');
    const overlay = document.createElement('div');
    overlay.className = 'drop-overlay';
    document.body.append(overlay);
    return ['.sheet-backdrop', '.drop-overlay', '.menu', '.toast'].map((s) => Number(getComputedStyle(document.querySelector(s)).zIndex));
  });
  assert.deepEqual(order, [900, 999, 1000, 1001]);
});

test('the preview back end rejects the app-only features in the browser too', async () => {
  const { page } = await preview.openPage('/index.html');
  const texts = await page.evaluate(async () => {
    const bridge = await import('/src/core/bridge.js');
    const reason = (p) => p.then(() => 'resolved', (e) => `${e.command}: ${e.message}`);
    return {
      desktop: bridge.isDesktop,
      voices: await reason(bridge.piperLoad('x')),
      translation: await reason(bridge.translateTexts('m', ['a'], null)),
      manga: await reason(bridge.mangaDetect(new Uint8Array(1), 1, 1)),
      missing: await reason(bridge.readFile('/nowhere/Gone.pdf')),
      exists: await bridge.filesExist(['/samples/a.pdf', '/x.pdf']),
    };
  });
  assert.deepEqual(texts, {
    desktop: false,
    voices: 'piper_load: Natural voices are available in the Pagora app.',
    translation: 'translate_texts: Translation is available in the Pagora app.',
    manga: 'manga_detect: Manga translation is available in the Pagora app.',
    missing: 'read_file: “Gone.pdf” could not be read.',
    exists: [true, false],
  });
});

test('files picked in the preview become pseudo paths the bridge can read', async () => {
  const { page } = await preview.openPage('/index.html');
  await page.evaluate(async () => {
    window.bridge = await import('/src/core/bridge.js');
  });
  const [chooser] = await Promise.all([
    page.waitForEvent('filechooser'),
    page.evaluate(() => {
      window.picked = window.bridge.chooseFiles({ multiple: true, extensions: ['pdf', 'epub'], title: 'Open Book' });
    }),
  ]);
  assert.equal(chooser.isMultiple(), true);
  assert.equal(await chooser.element().getAttribute('accept'), '.pdf,.epub');
  await chooser.setFiles([
    { name: 'One.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1') },
    { name: 'Two.epub', mimeType: 'application/epub+zip', buffer: Buffer.from('PK') },
  ]);
  const result = await page.evaluate(async () => {
    const paths = await window.picked;
    const bytes = new Uint8Array(await window.bridge.readFile(paths[0]));
    return { paths, first: String.fromCharCode(...bytes), exist: await window.bridge.filesExist(paths), inputs: document.querySelectorAll('input[type=file]').length };
  });
  assert.match(result.paths[0], /^\/browser\/[0-9a-f-]{36}\/One\.pdf$/);
  assert.match(result.paths[1], /^\/browser\/[0-9a-f-]{36}\/Two\.epub$/);
  assert.equal(result.first, '%PDF-1');
  assert.deepEqual(result.exist, [true, true]);
  assert.equal(result.inputs, 0, 'the hidden input is gone');
});
