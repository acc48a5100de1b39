// The launcher in Chromium, served by the real quorvex-server: it fills the
// window without scrolling at the desktop, narrow-desktop and phone sizes,
// shows the pill, the four cards and the install hint, and each card leads to
// its tool with "from=app".
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('./helpers/server');
const { LAUNCHER_CARDS } = require('./helpers/launcher-cards');
const { launchBrowser, openPage, saveScreenshot } = require('./helpers/browser');

const VIEWPORTS = [
  { width: 1280, height: 800, columns: 4 },
  { width: 1100, height: 800, columns: 2 },
  { width: 390, height: 844, columns: 1 },
  { width: 960, height: 600, columns: 2 }, // the desktop window's minimum size
];

const CARDS = LAUNCHER_CARDS;

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

// Everything the layout must hold, measured in the page.
function measureLauncher() {
  const box = (element) => element.getBoundingClientRect().toJSON();
  const hero = document.querySelector('.app-launcher-hero');
  const cards = Array.from(document.querySelectorAll('.app-launcher-card'));
  const tip = document.getElementById('quorvex-pwa-tip');
  return {
    viewport: { width: innerWidth, height: innerHeight },
    scroll: {
      width: document.scrollingElement.scrollWidth,
      height: document.scrollingElement.scrollHeight,
    },
    heroLoaded: hero.complete && hero.naturalWidth === 1586 && hero.naturalHeight === 992,
    hero: box(hero),
    header: box(document.querySelector('.app-launcher-header')),
    headerText: document.querySelector('.app-launcher-header h1').textContent,
    headerIconLoaded: document.querySelector('.app-launcher-header img').naturalWidth > 0,
    tagline: box(document.querySelector('.app-launcher-tagline')),
    cards: cards.map((card) => ({ box: box(card), text: card.innerText })),
    tip: tip ? { box: box(tip), text: tip.innerText } : null,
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

for (const viewport of VIEWPORTS) {
  test(`launcher at ${viewport.width}x${viewport.height}: artwork, pill, four cards, hint, no scrolling`, async () => {
    const page = await openPage(browser, server.origin + '/pages/app.html', viewport);
    try {
      await page.waitForSelector('#quorvex-pwa-tip');
      await page.evaluate(() => document.fonts.ready);
      const m = await page.evaluate(measureLauncher);
      const screen = { left: 0, top: 0, right: m.viewport.width, bottom: m.viewport.height };

      assert.equal(m.scroll.width, m.viewport.width, 'no horizontal scrolling');
      assert.equal(m.scroll.height, m.viewport.height, 'no vertical scrolling');
      assert.ok(m.heroLoaded, 'the artwork loads at its own 1586x992 size');
      assert.ok(
        m.hero.left <= 0 && m.hero.top <= 0 && m.hero.right >= screen.right && m.hero.bottom >= screen.bottom,
        'the artwork covers the window',
      );

      assert.equal(m.headerText, 'Quorvex');
      assert.ok(m.headerIconLoaded, 'the assistant icon loads');
      assert.ok(Math.abs((m.header.left + m.header.right) / 2 - screen.right / 2) < 1, 'the pill is centred');

      assert.equal(m.cards.length, 4);
      CARDS.forEach((card, i) =>
        assert.ok(m.cards[i].text.includes(card.title), `card ${i + 1} shows "${card.title}"`),
      );
      for (const card of m.cards) assert.ok(inside(card.box, screen), 'every card lies inside the window');
      const columns = new Set(m.cards.map((card) => Math.round(card.box.left))).size;
      assert.equal(columns, viewport.columns, `${viewport.columns} card column(s)`);
      for (let i = 0; i < m.cards.length; i++) {
        for (let j = i + 1; j < m.cards.length; j++)
          assert.ok(!overlaps(m.cards[i].box, m.cards[j].box), 'cards do not overlap');
      }
      assert.ok(
        m.cards.every((card) => !overlaps(card.box, m.header)),
        'the pill stays clear of the cards',
      );

      assert.ok(m.tip, 'the install hint is shown');
      assert.match(m.tip.text, /可安装 Quorvex/);
      assert.ok(inside(m.tip.box, screen));
      assert.ok(
        m.cards.every((card) => !overlaps(card.box, m.tip.box)),
        'the hint does not cover a card',
      );

      assert.deepEqual(page.pageErrors, []);
      await saveScreenshot(page, `launcher-chromium-${viewport.width}x${viewport.height}`);
    } finally {
      await page.close();
    }
  });
}

test("each card opens its tool's address with from=app and keeps app mode for the tab", async () => {
  for (const card of CARDS) {
    const page = await openPage(browser, server.origin + '/pages/app.html', { width: 1280, height: 800 });
    try {
      // The tool page itself may move on (its log-in gate), so the navigation request is what counts.
      const [request] = await Promise.all([
        page.waitForRequest((r) => r.isNavigationRequest() && r.frame() === page.mainFrame()),
        page.click(card.selector),
      ]);
      const url = new URL(request.url());
      assert.equal(url.origin, server.origin);
      assert.equal(url.pathname, card.path);
      assert.equal(url.searchParams.get('from'), 'app', `${card.title} carries from=app`);
      const flag = await page.evaluate(() => sessionStorage.getItem('kavel_app_tool'));
      assert.equal(flag, '1');
    } finally {
      await page.close();
    }
  }
});

test('a hovered card lifts by 3 px onto white glass with dark blue text', async () => {
  const page = await openPage(browser, server.origin + '/pages/app.html', { width: 1280, height: 800 });
  try {
    const card = page.locator('.app-launcher-card--pq');
    const resting = await card.evaluate((el) => ({
      top: el.getBoundingClientRect().top,
      color: getComputedStyle(el).color,
    }));
    assert.equal(resting.color, 'rgb(255, 255, 255)');
    await card.hover();
    // Wait for the end of the 0.2 s transition.
    const hovered = await page.waitForFunction((restingTop) => {
      const el = document.querySelector('.app-launcher-card--pq');
      const style = getComputedStyle(el);
      const lift = restingTop - el.getBoundingClientRect().top;
      return (
        style.color === 'rgb(26, 51, 88)' &&
        Math.abs(lift - 3) < 0.01 && { lift, background: style.backgroundColor, border: style.borderTopColor }
      );
    }, resting.top);
    const { background, border } = await hovered.jsonValue();
    assert.match(background, /^rgba\(255, 255, 255, 0\.8/);
    assert.notEqual(border, 'rgba(255, 255, 255, 0.24)', "the border takes the card's hue");
    await saveScreenshot(page, 'launcher-chromium-hover');
  } finally {
    await page.close();
  }
});

test('closing the install hint removes it and remembers that for the tab', async () => {
  const page = await openPage(browser, server.origin + '/pages/app.html', { width: 1280, height: 800 });
  try {
    await page.click("#quorvex-pwa-tip button[aria-label='关闭']");
    assert.equal(await page.locator('#quorvex-pwa-tip').count(), 0);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('quorvex_pwa_tip_dismissed')), '1');
  } finally {
    await page.close();
  }
});
