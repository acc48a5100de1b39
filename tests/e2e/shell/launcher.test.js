// The launcher in the real shell window (WebKitGTK, the engine the desktop
// client uses), driven through WebKitWebDriver: it is the start page, shows the
// pill and the four cards at the window's 1280x800 and no install hint (the
// website's launcher has one; in the desktop app there is nothing to install),
// and each card leads to its tool's address with "from=app".
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell, START_URL } = require('../helpers/webkit');
const { LAUNCHER_CARDS } = require('../helpers/launcher-cards');

// Here a card's page is its asset key without the leading "/", as the store's answers name it.
const CARDS = LAUNCHER_CARDS.map((card) => ({ ...card, page: card.path.slice(1) }));
// The website's launcher shows its install hint this long after DOMContentLoaded.
const INSTALL_HINT_DELAY_MS = 600;
const GATE_ALERT = '您需要登录才能访问此功能。';
const LOGIN_PAGE = 'quorvex://localhost/pages/login.html';

let shell;

before(async () => {
  shell = await openShell();
});

after(async () => {
  if (shell) await shell.close();
});

// The launcher with its artwork decoded, its fonts in, and past the time the
// website's launcher shows its install hint.
async function launcherReady() {
  await shell.waitFor('the launcher to finish', () =>
    shell.probe(`
    const hero = document.querySelector(".app-launcher-hero");
    const loaded = performance.getEntriesByType("navigation")[0];
    return document.readyState === "complete" && document.fonts.status === "loaded" &&
      !!hero && hero.complete && hero.naturalWidth > 0 &&
      performance.now() > loaded.domContentLoadedEventEnd + 2 * ${INSTALL_HINT_DELAY_MS};`),
  );
  // The artwork decodes off the main thread: wait until it is decoded and two frames have been drawn.
  const painted = await shell.executeAsync(`
    const done = arguments[arguments.length - 1];
    document.querySelector(".app-launcher-hero").decode().then(
      () => requestAnimationFrame(() => requestAnimationFrame(() => done(true))),
      (error) => done(String(error)));`);
  assert.equal(painted, true, 'the artwork decodes');
}

function measureLauncher() {
  const box = (element) => element.getBoundingClientRect().toJSON();
  const hero = document.querySelector('.app-launcher-hero');
  const header = document.querySelector('.app-launcher-header');
  const icon = header.querySelector('img');
  const install = document.querySelector('.app-launcher-tagline .app-launcher-install');
  const tip = document.getElementById('quorvex-pwa-tip');
  return {
    viewport: { width: innerWidth, height: innerHeight },
    scroll: { width: document.scrollingElement.scrollWidth, height: document.scrollingElement.scrollHeight },
    hero: { box: box(hero), width: hero.naturalWidth, height: hero.naturalHeight },
    header: { box: box(header), text: header.querySelector('h1').textContent, iconLoaded: icon.naturalWidth > 0 },
    install: { text: install.textContent, href: install.getAttribute('href') },
    cards: Array.from(document.querySelectorAll('.app-launcher-card'), (card) => ({
      box: box(card),
      title: card.querySelector('.app-launcher-card__title').textContent,
      href: card.getAttribute('href'),
    })),
    tip: tip && { box: box(tip), text: tip.querySelector('span').textContent, role: tip.getAttribute('role') },
  };
}

function inside(inner, outer) {
  return (
    inner.left >= outer.left - 0.5 &&
    inner.top >= outer.top - 0.5 &&
    inner.right <= outer.right + 0.5 &&
    inner.bottom <= outer.bottom + 0.5
  );
}

function overlaps(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// How many colours a picture holds (sampled every 4th pixel) and the share of the commonest one.
function colourSpread({ width, height, pixels }, top = 0) {
  const counts = new Map();
  let samples = 0;
  for (let y = top; y < height; y += 4) {
    for (let x = 0; x < width; x += 4) {
      const at = (y * width + x) * 3;
      const colour = (pixels[at] << 16) | (pixels[at + 1] << 8) | pixels[at + 2];
      counts.set(colour, (counts.get(colour) ?? 0) + 1);
      samples++;
    }
  }
  return { colours: counts.size, commonest: Math.max(...counts.values()) / samples };
}

// Average difference per sample between the picture's bottom rows and a picture of that size.
function meanDifference(window, view) {
  const offset = (window.height - view.height) * window.width * 3;
  let total = 0;
  for (let i = 0; i < view.pixels.length; i++) total += Math.abs(window.pixels[offset + i] - view.pixels[i]);
  return total / view.pixels.length;
}

// Neither blank nor only the gradient behind the artwork: that gradient with the
// cards on it samples to about a thousand colours, the painted artwork to several thousand.
function assertArtworkShown(shot, what, top) {
  const spread = colourSpread(shot, top);
  assert.ok(
    spread.colours > 3000 && spread.commonest < 0.2,
    `${what} shows the artwork (${spread.colours} colours, commonest ${(spread.commonest * 100).toFixed(1)} %): ${shot.file}`,
  );
}

// Where a click on a card took the window. A gated tool alerts a visitor
// without a session and then opens the log-in page with its own address in
// "redirect"; that address is where the click landed.
async function followCard(card) {
  await shell.click(await shell.find(card.selector));
  const alerts = [];
  const page = await shell.waitFor(`the page behind "${card.title}"`, async () => {
    const state = await shell.probePage(
      `return {
      url: location.href, ready: document.readyState, app: sessionStorage.getItem("kavel_app_tool"),
      text: document.body ? document.body.innerText.trim().slice(0, 200) : "" };`,
      alerts,
    );
    if (state === null) return null; // a dialog accepted, or a page that went away under the script
    if (state.ready !== 'complete' || state.url === START_URL) return null;
    if (alerts.length > 0 && !state.url.startsWith(LOGIN_PAGE + '?')) return null;
    return state;
  });
  const landed = alerts.length > 0 ? new URL(page.url).searchParams.get('redirect') : page.url;
  return { ...page, alerts, landed };
}

test('the window starts on the launcher', async () => {
  assert.equal(shell.capabilities.browserName, 'Quorvex', 'the session drives the shell, not another browser');
  assert.equal(await shell.url(), START_URL);
  assert.equal(await shell.title(), 'Quorvex');
});

test('the launcher shows the pill, four cards and no install hint at 1280x800 without scrolling', async () => {
  await launcherReady();
  const m = await shell.execute(`return (${measureLauncher})();`);
  const screen = { left: 0, top: 0, right: m.viewport.width, bottom: m.viewport.height };

  assert.deepEqual(m.viewport, { width: 1280, height: 800 });
  assert.deepEqual(m.scroll, m.viewport, 'no scrolling');
  assert.deepEqual([m.hero.width, m.hero.height], [1586, 992], 'the artwork loads at its own size');
  assert.ok(inside(screen, m.hero.box), 'the artwork covers the window');

  assert.equal(m.header.text, 'Quorvex');
  assert.ok(m.header.iconLoaded, "the pill's icon loads");
  assert.ok(Math.abs((m.header.box.left + m.header.box.right) / 2 - screen.right / 2) < 1, 'the pill is centred');
  assert.deepEqual(m.install, { text: '安装到手机', href: 'download.html' });

  assert.deepEqual(
    m.cards.map((card) => card.title),
    CARDS.map((card) => card.title),
  );
  assert.deepEqual(
    m.cards.map((card) => card.href),
    CARDS.map((card) => card.page.replace('pages/', '') + '?from=app'),
  );
  assert.equal(new Set(m.cards.map((card) => Math.round(card.box.top))).size, 1, 'the cards stand in one row');
  for (const card of m.cards) {
    assert.ok(inside(card.box, screen), `"${card.title}" lies inside the window`);
    assert.ok(!overlaps(card.box, m.header.box), `"${card.title}" stays clear of the pill`);
  }
  for (let i = 1; i < m.cards.length; i++)
    assert.ok(m.cards[i - 1].box.right <= m.cards[i].box.left, 'cards do not overlap');

  assert.equal(m.tip, null, 'no install hint: the desktop app is installed already');

  // What WebDriver reads as text is what is rendered.
  const titles = await Promise.all((await shell.findAll('.app-launcher-card__title')).map(shell.text));
  assert.deepEqual(
    titles,
    CARDS.map((card) => card.title),
  );
});

test('screenshots of the launcher in the shell window at 1280x800 show the page', async () => {
  await launcherReady();
  const view = await shell.screenshot('launcher-webkit-1280x800');
  const window = await shell.windowScreenshot('launcher-shell-window-1280x800');

  assert.deepEqual([view.width, view.height], [1280, 800], 'the web view is 1280x800');
  assertArtworkShown(view, 'the web view');
  assert.equal(window.width, 1280);
  assert.ok(window.height > 800, 'the menu bar sits above the web view');
  const menuBar = window.height - view.height;
  assertArtworkShown(window, 'the window below its menu bar', menuBar);
  // The X server's picture of the window is the page WebDriver sees, below the menu bar.
  const difference = meanDifference(window, view);
  assert.ok(difference < 8, `the window shows the web view's picture (mean difference ${difference.toFixed(1)})`);
});

test("each card lands on its tool's address with from=app, in app mode", async () => {
  for (const card of CARDS) {
    await shell.navigate(START_URL);
    await shell.waitFor("the launcher's cards", () =>
      shell.probe(
        `return document.readyState === "complete" && document.querySelectorAll(".app-launcher-card").length === 4;`,
      ),
    );

    const page = await followCard(card);
    await shell.screenshot(`launcher-click-${card.selector.split('--')[1]}`);
    const expected = `quorvex://localhost/${card.page}?from=app`;
    assert.equal(page.landed, expected, `"${card.title}" leads to ${expected} (ended on ${page.url})`);
    assert.equal(page.app, '1', `"${card.title}": the tab stays in app mode`);
    for (const alert of page.alerts) assert.equal(alert, GATE_ALERT, "the only dialog is the log-in gate's");
    if (page.text.startsWith('asset not found: ')) {
      // A tool not built yet: the page set's own answer for that address.
      assert.equal(page.text, `asset not found: ${card.page}`);
    }
  }
});
